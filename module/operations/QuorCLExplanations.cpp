#include "operations/QuorCLExplanations.h"

#include <cstdio>

#include "zeb/ZEBWaveAccess.h"
#include "zeb/ZEBWaveTypes.h"

namespace {

// The wave's type and points, and the word where one is given.
std::string WaveFacts(waveHndl wave, const std::string& word) {
    std::string facts = WaveTypeName(WaveType(wave)) + ", " +
                        Counted(static_cast<unsigned long long>(WavePoints(wave)), "point");
    if (!word.empty()) facts += ", word " + word;
    return "(" + facts + ")";
}

}  // namespace

std::string Bounded(std::string_view text, std::size_t most) {
    std::string bounded(text.substr(0, most));
    for (char& c : bounded)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    return text.size() <= most ? bounded : bounded + "...";
}

std::string Quoted(std::string_view text, std::size_t most) {
    return "\"" + Bounded(text, most) + "\"";
}

std::string Counted(unsigned long long count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string QuotedWaveName(waveHndl wave) {
    char name[kWaveNameBytes];
    if (WaveName(wave, name) != 0 || name[0] == 0) return {};
    return Quoted(name, kWaveNameBytes);
}

std::string DescribeWave(waveHndl wave) {
    const std::string name = QuotedWaveName(wave);
    return (name.empty() ? "" : name + " ") + WaveFacts(wave, "");
}

std::string MemoryFlagWord(int word) {
    if (word == 0) return "0";
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(word));
    return text;
}

std::string DescribeArgument(std::size_t position, waveHndl wave, int word) {
    const std::string name = QuotedWaveName(wave);
    return "Argument " + std::to_string(position) + ", wave " + (name.empty() ? "" : name + " ") +
           WaveFacts(wave, MemoryFlagWord(word));
}
