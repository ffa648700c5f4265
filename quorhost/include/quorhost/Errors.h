// Error codes of the host. The wave and text codes are the application's own numbers
// (the module passes them on); the 9000s are this stand-in's own.
#pragma once

namespace quorhost::err {

constexpr int kNone = 0;
constexpr int kNullText = 185;          // null text handle
constexpr int kUnknownNumberType = 190; // numeric read of an unknown number type
constexpr int kNoWave = 330;            // null wave handle
constexpr int kTextWaveNumeric = 412;   // numeric read of a text wave
constexpr int kIndexOutOfRange = 414;   // element index outside its dimension
constexpr int kNonNumericKind = 1252;   // numeric read of a wave of kind 256 or 16384

constexpr int kBadRecordSize = 9001;      // registered record size differs from the template's layout
constexpr int kBadTemplate = 9002;        // command template cannot be parsed
constexpr int kOperationExists = 9003;    // an operation of that name is registered already
constexpr int kUnknownCallback = 9004;    // callback number the host does not serve
constexpr int kBadHandle = 9005;          // a handle that is not a wave or data folder of this host
constexpr int kNotMainThread = 9006;      // main-thread-only request from another thread
constexpr int kSyntax = 9010;             // command line does not match
constexpr int kUnknownName = 9011;        // no such command, operation, wave, folder or variable
constexpr int kNameExists = 9012;         // wave exists and overwriting was not asked for
constexpr int kBadName = 9013;            // empty, too long or otherwise unusable name
constexpr int kBadDimensions = 9014;      // negative sizes, more than four dimensions
constexpr int kBadType = 9015;            // number type code the host does not make, or wrong wave type
constexpr int kFileError = 9016;          // file cannot be read or written, or has the wrong size
constexpr int kNotLoaded = 9017;          // no module loaded, or no message handler installed
constexpr int kNotOutputVariable = 9018;  // not an output variable of the running operation
constexpr int kNotInOperation = 9019;     // output variable set outside an operation's execution
constexpr int kOutOfMemory = 9020;        // the memory manager refused

}  // namespace quorhost::err
