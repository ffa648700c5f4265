#include "opencl/QuorCLSettings.h"

#include <cerrno>
#include <cstdlib>
#include <limits>

std::optional<std::size_t> SizeFromSetting(const char* text) {
    if (text == nullptr || *text < '0' || *text > '9') return std::nullopt;
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || errno == ERANGE || value > std::numeric_limits<std::size_t>::max())
        return std::nullopt;
    return static_cast<std::size_t>(value);
}

std::optional<std::size_t> ReadSizeSetting(const char* variable) {
    return SizeFromSetting(std::getenv(variable));
}
