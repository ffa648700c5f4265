#include "operations/QuorCLArgumentRemarks.h"

#include <string>
#include <string_view>
#include <utility>

#include "zeb/ZEBWaveAccess.h"
#include "zeb/ZEBWaveTypes.h"
#include "operations/QuorCLExplanations.h"
#include "operations/QuorCLMemoryFlags.h"
#include "operations/QuorCLMessages.h"
#include "operations/QuorCLWaveTypeFit.h"

namespace {

// Remark keys on an argument (QuorCLKnownKernel::firstRemark): a mismatch
// by the wave's type code (below 128); a wave given again, by the position of
// the last argument that brings it back, and whether one is over its memory.
constexpr unsigned kSameWaveKey = 128;
constexpr unsigned kOverWaveKey = 64;

int WordOf(const std::vector<int>& words, std::size_t i) { return i < words.size() ? words[i] : 0; }

QuorCLMemoryUse UseOf(const std::vector<int>& words, std::size_t i) {
    return MemoryUseOfWord(WordOf(words, i));
}

// Copied back, or over the wave's own memory and mapped after the run.
bool BringsBackIntoTheWave(const QuorCLMemoryUse& use) { return use.copiedBack || use.mapped; }

// The scalar or vector a pointer parameter points to, or a value's type:
// "float4*" reads as "float4".
std::string_view ReadAs(std::string_view typeName) {
    while (!typeName.empty() && (typeName.back() == '*' || typeName.back() == ' '))
        typeName.remove_suffix(1);
    return typeName;
}

std::string Capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string ListOfPositions(std::size_t first, const std::vector<std::size_t>& more) {
    std::string list = std::to_string(first);
    for (std::size_t i = 0; i < more.size(); ++i)
        list += (i + 1 == more.size() ? " and " : ", ") + std::to_string(more[i]);
    return list;
}

}  // namespace

QuorCLArgumentRemarks QuorCLArgumentRemarks::Find(std::shared_ptr<QuorCLKnownKernels> program,
                                                  QuorCLKnownKernel& kernel,
                                                  const std::vector<waveHndl>& waves,
                                                  const std::vector<int>& words) {
    // The run has succeeded: nothing here may fail it (the words were
    // checked before the run, and a remark without memory is left out).
    try {
        return FindAll(std::move(program), kernel, waves, words);
    } catch (...) {
        return {};
    }
}

QuorCLArgumentRemarks QuorCLArgumentRemarks::FindAll(std::shared_ptr<QuorCLKnownKernels> program,
                                                     QuorCLKnownKernel& kernel,
                                                     const std::vector<waveHndl>& waves,
                                                     const std::vector<int>& words) {
    QuorCLArgumentRemarks found;
    const QuorCLKernelParameters& declared = kernel.parameters();
    for (std::size_t i = 0; i < waves.size(); ++i) {
        const QuorCLMemoryUse use = UseOf(words, i);
        if (WaveTypeMismatches(WaveType(waves[i]), use, declared.parameter(i).address,
                               kernel.declaredType(i)))
            found.remarks.push_back({Kind::kWaveType, i, {}});
        if (!BringsBackIntoTheWave(use)) continue;
        bool seenBefore = false;
        for (std::size_t j = 0; j < i && !seenBefore; ++j)
            seenBefore = waves[j] == waves[i] && BringsBackIntoTheWave(UseOf(words, j));
        if (seenBefore) continue;
        Remark same{Kind::kSameWave, i, {}, use.mapped};
        for (std::size_t j = i + 1; j < waves.size(); ++j) {
            const QuorCLMemoryUse later = UseOf(words, j);
            if (waves[j] != waves[i] || !BringsBackIntoTheWave(later)) continue;
            same.more.push_back(j);
            same.overWave = same.overWave || later.mapped;
        }
        if (!same.more.empty()) found.remarks.push_back(std::move(same));
    }
    if (found.remarks.empty()) return found;
    found.program = std::move(program);
    found.kernel = &kernel;
    found.waves = waves;
    found.words = words;
    return found;
}

void QuorCLArgumentRemarks::tell() const noexcept {
    for (const Remark& remark : remarks) {
        try {
            tellOne(remark);
        } catch (...) {
            // A remark that cannot be made (no memory for its line) is left out.
        }
    }
}

void QuorCLArgumentRemarks::tellOne(const Remark& remark) const {
    const std::size_t i = remark.position;
    if (remark.kind == Kind::kWaveType) {
        const int type = WaveType(waves[i]);
        if (!kernel->firstRemark(i, static_cast<unsigned>(type) & 0x7f)) return;
        const QuorCLKernelParameter& parameter = kernel->parameters().parameter(i);
        NoticeLine(Capitalised(DescribeArgument(i, waves[i], WordOf(words, i))) +
                   ": the kernel's parameter is `" + Bounded(ParameterDeclaration(parameter)) +
                   "`, which reads it as " + Bounded(ReadAs(parameter.typeName)) + ", not as " +
                   WaveTypeName(type) + "; the run went on");
        return;
    }
    const unsigned key = kSameWaveKey + static_cast<unsigned>(remark.more.back()) +
                         (remark.overWave ? kOverWaveKey : 0);
    if (!kernel->firstRemark(i, key)) return;
    const std::string name = QuotedWaveName(waves[i]);
    const std::string given =
        "Wave " + (name.empty() ? "" : name + " ") + "is given to arguments " +
        ListOfPositions(i, remark.more);
    // Buffers over the same memory are left undefined by OpenCL: a device
    // that shares it may write both into the wave, another keeps the last.
    if (remark.overWave)
        NoticeLine(given +
                   ", whose buffers each bring it back, one or more over the wave's own memory "
                   "(0x08): which of them the wave keeps is not defined");
    else
        NoticeLine(given +
                   ", each with a buffer of its own copied back into it: the wave keeps the last "
                   "copy, argument " +
                   std::to_string(remark.more.back()) + "'s");
}
