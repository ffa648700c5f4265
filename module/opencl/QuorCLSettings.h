// The module's one way to read a number from the environment, for every
// setting: the value is a whole number in decimal digits alone (no sign, no
// blank, nothing after it) that the size type holds; anything else, or no
// variable, is no setting, and the setting keeps its default. Header-only, so
// that the suite reads a setting as the module does.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <optional>

// The number a setting's text gives, nothing where the text is none (null).
inline std::optional<std::size_t> SizeFromSetting(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value > std::numeric_limits<std::size_t>::max())
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

// The number the environment variable holds, read now.
inline std::optional<std::size_t> ReadSizeSetting(const char* variable) {
    return SizeFromSetting(std::getenv(variable));
}
