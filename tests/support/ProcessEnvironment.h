// Sets or removes a variable of this process's environment, where the
// module, loaded afterwards, reads it.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

inline void SetProcessVariable(const std::string& name, const std::optional<std::string>& value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
    if (value)
        setenv(name.c_str(), value->c_str(), 1);
    else
        unsetenv(name.c_str());
#endif
}
