// A QuorCL runtime-parameter record filled by hand, for what a command line
// cannot say (null handles, NaN, values beyond any range). Starts empty: no
// flag, no data wave. Text handles it makes are its own and go with it.
#pragma once

#include <quorhost/Host.h>

#include <optional>
#include <string>
#include <vector>

namespace ops {

class QuorCLRecord {
public:
    explicit QuorCLRecord(quorhost::Host& host);
    ~QuorCLRecord();
    QuorCLRecord(const QuorCLRecord&) = delete;
    QuorCLRecord& operator=(const QuorCLRecord&) = delete;

    // A text of std::nullopt puts a null handle into the record.
    using Text = std::optional<std::string>;

    QuorCLRecord& platform(double value);
    QuorCLRecord& device(double value);
    QuorCLRecord& deviceType(const Text& type);
    QuorCLRecord& sourceText(const Text& source);
    QuorCLRecord& sourceBinary(Handle wave);
    QuorCLRecord& kernelName(const Text& name);
    QuorCLRecord& globalSize(double s0, double s1, double s2);
    QuorCLRecord& workGroup(double s0, double s1, double s2);
    QuorCLRecord& memoryFlags(Handle wave);
    QuorCLRecord& quiet();              // /Z
    QuorCLRecord& quiet(double value);  // /Z=value
    QuorCLRecord& dataWaves(const std::vector<Handle>& waves);  // null entries allowed
    // Clears a flag again ("PLTM", "KERN", ...) or the data waves ("dataWaves").
    QuorCLRecord& without(const std::string& flag);

    // Calls ExecuteQuorCL through the host on the calling thread.
    int run();
    quorhost::ParamRecord& raw() { return record; }

private:
    Handle text(const Text& value);

    quorhost::Host& host;
    quorhost::ParamRecord record;
    std::vector<Handle> texts;
};

}  // namespace ops
