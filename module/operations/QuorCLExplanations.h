// The words of the lines that explain a refusal in the user's terms: waves by
// their names, types, points and memory-flag words, arguments by position,
// counts with their nouns, and texts from the user or the driver bounded so
// that no line grows without limit. Each check that refuses a call makes its
// own line from these where it refuses it, and only then: nothing here is
// asked on a run that succeeds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "zeb/ZEBPlatform.h"

// The most characters of a user's or a driver's text that a line quotes
// (a kernel name, a type name); a longer one is cut and ends in "...".
constexpr std::size_t kMostQuotedCharacters = 64;

// The text cut to `most` characters, without quotes; a control character
// (a line end among them) shows as "?", so a text never breaks its line.
std::string Bounded(std::string_view text, std::size_t most = kMostQuotedCharacters);
// The same in double quotes.
std::string Quoted(std::string_view text, std::size_t most = kMostQuotedCharacters);

// "1 point", "2 points": the count with its noun, made plural by an "s".
std::string Counted(unsigned long long count, const char* noun);

// The wave's name in double quotes, or "" when the host does not tell it.
std::string QuotedWaveName(waveHndl wave);
// `"alpha" (32-bit float, 4 points)`; without the name where the host does
// not tell it.
std::string DescribeWave(waveHndl wave);

// A memory-flag word as the manual writes it: "0", "0x20", "0x0C".
std::string MemoryFlagWord(int word);

// "Argument 2, wave "gamma" (32-bit float, 1 point, word 0x20)": a data
// wave by its position among the data waves (the kernel's parameter of the
// same number) and its memory-flag word (0 without /MFLG).
std::string DescribeArgument(std::size_t position, waveHndl wave, int word);
