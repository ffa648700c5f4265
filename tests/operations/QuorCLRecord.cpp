/*
 * Fills the parameter record field by field and hands it to the host's operation runner. A setter
 * marks its flag as encountered, stores the value unchecked and marks the parameter as set, then
 * returns the object so that calls can be chained. Setters don't clear one another, so sourceText
 * and sourceBinary can both be present; without takes a flag out again. Text handles belong to
 * this object, wave handles stay the caller's.
 */
#include "QuorCLRecord.h"

#include <quorhost/HostServices.h>

#include <cstring>
#include <stdexcept>

namespace ops {

QuorCLRecord::QuorCLRecord(quorhost::Host& host) : host(host), record(host.newRecord("QuorCL")) {}

// Frees every text handle made, including those a later setter call replaced in the record, so the
// record must not be used afterwards.
QuorCLRecord::~QuorCLRecord() {
    for (Handle h : texts) DisposeHandle(h);
}

// std::nullopt gives a null handle, while an empty string gives a real handle of size 0. The bytes
// go in without a terminator: "add" makes a handle of 3 bytes.
Handle QuorCLRecord::text(const Text& value) {
    if (!value) return nullptr;
    Handle h = NewHandle(static_cast<QIndex>(value->size()));
    if (h == nullptr) throw std::runtime_error("no memory for a text handle");
    if (!value->empty()) std::memcpy(*h, value->data(), value->size());
    texts.push_back(h);
    return h;
}

QuorCLRecord& QuorCLRecord::platform(double value) {
    record.setInt("PLTMFlagEncountered", 1);
    record.setDouble("platform", value);
    record.setInt("PLTMFlagParamsSet", 1);
    return *this;
}

QuorCLRecord& QuorCLRecord::device(double value) {
    record.setInt("DEVFlagEncountered", 1);
    record.setDouble("device", value);
    record.setInt("DEVFlagParamsSet", 1);
    return *this;
}

QuorCLRecord& QuorCLRecord::deviceType(const Text& type) {
    record.setInt("DTYPFlagEncountered", 1);
    record.setHandle("deviceType", text(type));
    record.setInt("DTYPFlagParamsSet", 1);
    return *this;
}

QuorCLRecord& QuorCLRecord::sourceText(const Text& source) {
    record.setInt("SRCTFlagEncountered", 1);
    record.setHandle("sourceText", text(source));
    record.setInt("SRCTFlagParamsSet", 1);
    return *this;
}

// The wave handle is stored as given and not added to texts, so the destructor leaves it alone.
QuorCLRecord& QuorCLRecord::sourceBinary(Handle wave) {
    record.setInt("SRCBFlagEncountered", 1);
    record.setHandle("sourceBinary", wave);
    record.setInt("SRCBFlagParamsSet", 1);
    return *this;
}

QuorCLRecord& QuorCLRecord::kernelName(const Text& name) {
    record.setInt("KERNFlagEncountered", 1);
    record.setHandle("kernelName", text(name));
    record.setInt("KERNFlagParamsSet", 1);
    return *this;
}

QuorCLRecord& QuorCLRecord::globalSize(double s0, double s1, double s2) {
    record.setInt("GSZEFlagEncountered", 1);
    record.setDouble("globalSize0", s0);
    record.setDouble("globalSize1", s1);
    record.setDouble("globalSize2", s2);
    // Each of the three sizes has its own set mark, as if the user had written all of them.
    for (int i = 0; i < 3; ++i) record.setInt("GSZEFlagParamsSet", 1, i);
    return *this;
}

QuorCLRecord& QuorCLRecord::workGroup(double s0, double s1, double s2) {
    record.setInt("WGRPFlagEncountered", 1);
    record.setDouble("wgSize0", s0);
    record.setDouble("wgSize1", s1);
    record.setDouble("wgSize2", s2);
    for (int i = 0; i < 3; ++i) record.setInt("WGRPFlagParamsSet", 1, i);
    return *this;
}

QuorCLRecord& QuorCLRecord::memoryFlags(Handle wave) {
    record.setInt("MFLGFlagEncountered", 1);
    record.setHandle("memoryFlagsWave", wave);
    record.setInt("MFLGFlagParamsSet", 1);
    return *this;
}

// The flag is encountered but its parameter is not set. A value stored by an earlier quiet(value)
// stays in the record, only unmarked.
QuorCLRecord& QuorCLRecord::quiet() {
    record.setInt("ZFlagEncountered", 1);
    record.setInt("ZFlagParamsSet", 0);
    return *this;
}

QuorCLRecord& QuorCLRecord::quiet(double value) {
    record.setInt("ZFlagEncountered", 1);
    record.setDouble("quiet", value);
    record.setInt("ZFlagParamsSet", 1);
    return *this;
}

// A null entry still counts as a given parameter, which differs from a slot left out. An empty
// list leaves the whole group not encountered.
QuorCLRecord& QuorCLRecord::dataWaves(const std::vector<Handle>& waves) {
    if (waves.size() > 12) throw std::invalid_argument("at most 12 data waves");
    // Clears all 12 slots first, so that going from three waves to one leaves no stale handles in
    // slots 1 and 2.
    without("dataWaves");
    record.setInt("dataWavesEncountered", waves.empty() ? 0 : 1);
    for (std::size_t i = 0; i < waves.size(); ++i) {
        record.setHandle("dataWaves", waves[i], static_cast<int>(i));
        record.setInt("dataWavesParamsSet", 1, static_cast<int>(i));
    }
    return *this;
}

// Only the marks of a flag are cleared and its stored values remain, whereas data waves also get
// their handles nulled.
QuorCLRecord& QuorCLRecord::without(const std::string& flag) {
    if (flag == "dataWaves") {
        record.setInt("dataWavesEncountered", 0);
        for (int i = 0; i < 12; ++i) {
            record.setHandle("dataWaves", nullptr, i);
            record.setInt("dataWavesParamsSet", 0, i);
        }
        return *this;
    }
    record.setInt(flag + "FlagEncountered", 0);
    // The layout tells how many set marks the flag has, so one loop serves flags with one
    // parameter and flags with several, such as GSZE.
    const quorhost::RecordField& set = record.layout().field(flag + "FlagParamsSet");
    for (int i = 0; i < set.count; ++i) record.setInt(flag + "FlagParamsSet", 0, i);
    return *this;
}

// Text handles must still be alive here, so run before this object is destroyed.
int QuorCLRecord::run() { return host.runOperation("QuorCL", record.data()); }

}  // namespace ops
