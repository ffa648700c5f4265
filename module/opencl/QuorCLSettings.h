// The module's one way to read a number from the environment, for every
// setting: the value is a whole number in decimal digits alone (no sign, no
// blank, nothing after it) that the size type holds; anything else, or no
// variable, is no setting, and the setting keeps its default.
#pragma once

#include <cstddef>
#include <optional>

// The number a setting's text gives, nothing where the text is none (null).
std::optional<std::size_t> SizeFromSetting(const char* text);
// The number the environment variable holds, read now.
std::optional<std::size_t> ReadSizeSetting(const char* variable);
