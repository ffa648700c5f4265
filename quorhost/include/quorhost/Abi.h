// The binary protocol between the host and a loaded module, as the host lays it out.
// Everything that differs between a 64-bit and a 32-bit build is chosen here, once.
#pragma once

#include <cstddef>
#include <cstdint>

// Host index integer: element counts, dimension sizes and indices.
#if INTPTR_MAX == INT64_MAX
typedef int64_t QIndex;
#define QUORHOST_64BIT 1
#else
typedef int32_t QIndex;
#define QUORHOST_64BIT 0
#endif
typedef char** Handle;
typedef char* Ptr;

namespace quorhost::abi {

constexpr std::size_t kSlot = sizeof(void*);  // one callback argument
static_assert(sizeof(QIndex) == kSlot, "the host index integer is pointer-sized");

// Host record (2-byte packed). Offsets of the fields the module uses.
struct HostRecordLayout {
    std::size_t result, resultWidth, callBackProc, entryProc, hostInfo, message, numItems, items;
};
#if QUORHOST_64BIT
constexpr HostRecordLayout kHostRecord{6, 8, 18, 26, 34, 50, 58, 60};
#else
constexpr HostRecordLayout kHostRecord{6, 4, 14, 18, 22, 30, 38, 40};
#endif
constexpr int kHostRecordItemCapacity = 16;
constexpr std::size_t kHostRecordSize = kHostRecord.items + kSlot * kHostRecordItemCapacity;

// Per-call record of the thread-safe callback method (2-byte packed).
struct ThreadSafeRecordLayout {
    std::size_t recordVersion, hostRecord, message, numItems, itemsPtr, reserved, result, size;
};
#if QUORHOST_64BIT
constexpr ThreadSafeRecordLayout kThreadSafeRecord{0, 4, 12, 16, 20, 28, 60, 68};
#else
constexpr ThreadSafeRecordLayout kThreadSafeRecord{0, 4, 8, 12, 16, 20, 36, 40};
#endif
constexpr int32_t kThreadSafeRecordVersion = 1000;
constexpr int kThreadSafeReservedWords = 4;
static_assert(kThreadSafeRecord.result == kThreadSafeRecord.reserved + kThreadSafeReservedWords * kSlot);
static_assert(kThreadSafeRecord.size == kThreadSafeRecord.result + kSlot);

// Wave record, as a module reads it directly when the layout marker is 1.
struct WaveRecordLayout {
    std::size_t elementCount, type, marker, dimSizes, data;
};
#if QUORHOST_64BIT
constexpr WaveRecordLayout kWaveRecord{16, 24, 34, 80, 400};
#else
constexpr WaveRecordLayout kWaveRecord{12, 16, 26, 68, 320};
#endif
constexpr int16_t kDirectLayoutMarker = 1;
constexpr int kMaxDimensions = 4;
constexpr int kDimensionArrayEntries = 11;  // callback 78 fills this many sizes
constexpr std::size_t kWaveNameBytes = 256;  // callback 36 fills at most this many bytes
constexpr std::size_t kWaveDataAlignment = 128;
static_assert(kWaveRecord.dimSizes + kMaxDimensions * sizeof(QIndex) <= kWaveRecord.data);

// Number type codes of waves.
namespace type {
constexpr int kText = 0;
constexpr int kComplex = 0x01;
constexpr int kFloat32 = 0x02;
constexpr int kFloat64 = 0x04;
constexpr int kInt8 = 0x08;
constexpr int kInt16 = 0x10;
constexpr int kInt32 = 0x20;
constexpr int kUnsigned = 0x40;
constexpr int kUInt8 = 0x48;
constexpr int kUInt16 = 0x50;
constexpr int kUInt32 = 0x60;
constexpr int kKind256 = 0x100;    // wave kind without numeric data
constexpr int kKind16384 = 0x4000; // wave kind without numeric data
}  // namespace type

// Callback numbers the host serves.
namespace cb {
constexpr int kZEBNotice = 8;
constexpr int kWaveType = 34;
constexpr int kWavePoints = 35;
constexpr int kWaveName = 36;  // fills a buffer of kWaveNameBytes: the name and a zero byte
constexpr int kWaveData = 37;
constexpr int kMDMakeWave = 77;
constexpr int kMDGetWaveDimensions = 78;
constexpr int kMDSetDimensionLabel = 85;
constexpr int kMDGetNumericWavePointValue = 87;
constexpr int kMDGetDPDataFromNumericWave = 89;
constexpr int kMDSetTextWavePointValue = 92;
constexpr int kRegisterOperation = 187;
constexpr int kSetOperationNumVar = 188;
constexpr int kSetOperationStrVar = 189;
constexpr int kThreadSafeCallbacks = 221;
}  // namespace cb

// Message numbers the host sends to the module's handler.
namespace msg {
constexpr int kCleanup = 12;
}

// Module resources: type names and the ID the module's own resources carry.
constexpr uint32_t kResourceID = 1100;
constexpr const char* kResourceSection = ".quor_resources";
constexpr int kModuleErrorBase = 10000;  // module error n is 10000 + n, text n of STR#

// C signatures of the entry points exchanged with a module.
typedef intptr_t (*CallBackProc)(void* arg);
typedef void (*EntryProc)(void);
typedef int (*ExecuteProc)(void* record);
typedef int (*ZEBMainProc)(Handle hostRecord);

}  // namespace quorhost::abi
