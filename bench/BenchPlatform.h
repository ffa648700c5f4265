// The OpenCL platform and device a benchmark runs on, the same for the module
// (its /PLTM and /DEV flags), the hand-written OpenCL and pyopencl:
//   QUORCL_BENCH_PLATFORM  a platform by index ("1") or by a part of its name
//                          ("Intel"); unset: the first platform whose name holds
//                          "Portable Computing Language", else platform 0
//   QUORCL_BENCH_DEVICE    the device's index within the platform (default 0)
// The loader's order of platforms is not fixed from one set-up to the next,
// so a name is the dependable choice; the index found is what the module gets.
#pragma once

#include <CL/cl.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

constexpr const char* kDefaultPlatformName = "Portable Computing Language";

struct BenchTarget {
    int platformIndex = 0;
    int deviceIndex = 0;
    cl_platform_id platform = nullptr;
    cl_device_id device = nullptr;
    std::string platformName;
    std::string platformVersion;
    std::string deviceName;

    // The module's flags that select this platform and device.
    std::string moduleFlags() const {
        return "/PLTM=" + std::to_string(platformIndex) + " /DEV=" + std::to_string(deviceIndex);
    }
};

inline std::string platformInfo(cl_platform_id platform, cl_platform_info what) {
    size_t size = 0;
    if (clGetPlatformInfo(platform, what, 0, nullptr, &size) != CL_SUCCESS || size == 0) return "";
    std::string text(size, '\0');
    clGetPlatformInfo(platform, what, size, text.data(), nullptr);
    text.resize(text.find('\0'));
    return text;
}

inline std::string deviceName(cl_device_id device) {
    size_t size = 0;
    if (clGetDeviceInfo(device, CL_DEVICE_NAME, 0, nullptr, &size) != CL_SUCCESS || size == 0) return "";
    std::string text(size, '\0');
    clGetDeviceInfo(device, CL_DEVICE_NAME, size, text.data(), nullptr);
    text.resize(text.find('\0'));
    return text;
}

inline bool isIndex(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The platform and device the environment names, found once per process.
inline BenchTarget findTarget() {
    cl_uint count = 0;
    if (clGetPlatformIDs(0, nullptr, &count) != CL_SUCCESS || count == 0)
        throw std::runtime_error("no OpenCL platform");
    std::vector<cl_platform_id> platforms(count);
    clGetPlatformIDs(count, platforms.data(), nullptr);
    std::vector<std::string> names;
    for (cl_platform_id p : platforms) names.push_back(platformInfo(p, CL_PLATFORM_NAME));

    const char* wanted = std::getenv("QUORCL_BENCH_PLATFORM");
    const std::string choice = wanted && *wanted ? wanted : "";
    int index = -1;
    if (isIndex(choice)) {
        index = std::atoi(choice.c_str());
    } else {
        const std::string part = choice.empty() ? kDefaultPlatformName : choice;
        for (std::size_t i = 0; i < names.size() && index < 0; ++i)
            if (names[i].find(part) != std::string::npos) index = static_cast<int>(i);
        if (index < 0 && choice.empty()) index = 0;
    }
    if (index < 0 || index >= static_cast<int>(count)) {
        std::string known;
        for (const std::string& n : names) known += (known.empty() ? "\"" : ", \"") + n + "\"";
        throw std::runtime_error("no OpenCL platform \"" + choice + "\" (platforms: " + known + ")");
    }

    BenchTarget target;
    target.platformIndex = index;
    target.platform = platforms[index];
    target.platformName = names[index];
    target.platformVersion = platformInfo(target.platform, CL_PLATFORM_VERSION);
    const char* device = std::getenv("QUORCL_BENCH_DEVICE");
    target.deviceIndex = device && *device ? std::atoi(device) : 0;
    cl_uint devices = 0;
    clGetDeviceIDs(target.platform, CL_DEVICE_TYPE_ALL, 0, nullptr, &devices);
    if (target.deviceIndex < 0 || target.deviceIndex >= static_cast<int>(devices))
        throw std::runtime_error("platform \"" + target.platformName + "\" has no device " +
                                 std::to_string(target.deviceIndex));
    std::vector<cl_device_id> ids(devices);
    clGetDeviceIDs(target.platform, CL_DEVICE_TYPE_ALL, devices, ids.data(), nullptr);
    target.device = ids[target.deviceIndex];
    target.deviceName = bench::deviceName(target.device);
    return target;
}

inline const BenchTarget& benchTarget() {
    static const BenchTarget target = [] {
        BenchTarget t = findTarget();
        std::printf("Platform %d \"%s\" (%s), device %d \"%s\"\n\n", t.platformIndex,
                    t.platformName.c_str(), t.platformVersion.c_str(), t.deviceIndex,
                    t.deviceName.c_str());
        std::fflush(stdout);
        return t;
    }();
    return target;
}

}  // namespace bench
