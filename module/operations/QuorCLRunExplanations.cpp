#include "operations/QuorCLRunExplanations.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include "opencl/QuorCLInfoQuery.h"
#include "opencl/QuorCLLibraryCall.h"
#include "opencl/QuorCLText.h"
#include "operations/QuorCLExplanations.h"

namespace {

// The most bytes of CL_PROGRAM_KERNEL_NAMES read, and the most names and
// characters of them a line lists.
constexpr std::size_t kMostKernelNameBytes = 1 << 20;
constexpr std::size_t kMostListedKernels = 12;
constexpr std::size_t kMostListedCharacters = 400;

// Whether the driver told a fact: a refusal or an exception out of it leaves
// the fact untold.
template <typename Query>
bool Told(const char* function, Query&& query) noexcept {
    try {
        return CallOpenCL(function, query) == CL_SUCCESS;
    } catch (...) {
        return false;
    }
}

// A property through the typed query, or nothing where it is not told.
template <cl_int Name, typename... Objects>
std::optional<QuorCLInfoType<Name, Objects...>> ToldInfo(const Objects&... objects) noexcept {
    try {
        cl_int status = CL_SUCCESS;
        QuorCLInfoType<Name, Objects...> value = QueryInfo<Name>(objects..., &status);
        if (status != CL_SUCCESS) return std::nullopt;
        return value;
    } catch (...) {
        return std::nullopt;
    }
}

// CL_PROGRAM_KERNEL_NAMES split at its semicolons; nothing where it is not
// told. Asked by hand, so that an overlong answer is refused before its bytes
// are read.
std::optional<std::vector<std::string>> KernelNames(const cl::Program& program) {
    std::size_t bytes = 0;
    if (!Told("clGetProgramInfo", [&] {
            return clGetProgramInfo(program(), CL_PROGRAM_KERNEL_NAMES, 0, nullptr, &bytes);
        }) ||
        bytes == 0 || bytes > kMostKernelNameBytes)
        return std::nullopt;
    std::string text(bytes, '\0');
    if (!Told("clGetProgramInfo", [&] {
            return clGetProgramInfo(program(), CL_PROGRAM_KERNEL_NAMES, bytes, text.data(), nullptr);
        }))
        return std::nullopt;
    text.resize(UpToFirstZeroByte(text).size());
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(';', start), text.size());
        if (end > start) names.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::string SizeList(const std::vector<std::size_t>& sizes) {
    std::string list = "{";
    for (std::size_t d = 0; d < sizes.size(); ++d)
        list += (d == 0 ? "" : ", ") + std::to_string(sizes[d]);
    return list + "}";
}

std::vector<std::size_t> SizesOf(const cl::NDRange& range) {
    return std::vector<std::size_t>(range.get(), range.get() + range.dimensions());
}

// Which limit the sizes break, in words; "" where none the module can check.
std::string BrokenLimit(const std::vector<std::size_t>& global, const std::vector<std::size_t>& local,
                        std::optional<std::size_t> kernelMost,
                        const std::vector<std::size_t>& deviceMost) {
    for (std::size_t d = 0; d < local.size() && d < deviceMost.size(); ++d)
        if (local[d] > deviceMost[d])
            return "the work-group size " + std::to_string(local[d]) + " of dimension " +
                   std::to_string(d) + " is more than the device's " +
                   std::to_string(deviceMost[d]) + " for it";
    if (!local.empty() && kernelMost) {
        std::size_t items = 1;
        for (const std::size_t size : local)
            items = size != 0 && items > std::numeric_limits<std::size_t>::max() / size
                        ? std::numeric_limits<std::size_t>::max()
                        : items * size;
        if (items > *kernelMost)
            return "a work group of " + std::to_string(items) +
                   " work items is more than the kernel's " + std::to_string(*kernelMost);
    }
    for (std::size_t d = 0; d < local.size() && d < global.size(); ++d)
        if (local[d] != 0 && global[d] % local[d] != 0)
            return "the work-group size " + std::to_string(local[d]) +
                   " does not divide the global size " + std::to_string(global[d]) +
                   " of dimension " + std::to_string(d);
    return {};
}

}  // namespace

std::string NoSuchKernelLine(const cl::Program& program, const std::string& kernelName) {
    std::string line = "The program has no kernel " + Quoted(kernelName);
    const std::optional<std::vector<std::string>> names = KernelNames(program);
    if (!names) return line;
    if (names->empty()) return line + "; it has none";
    line += names->size() == 1 ? "; its kernel: " : "; its kernels: ";
    std::string list;
    std::size_t listed = 0;
    for (; listed < names->size() && listed < kMostListedKernels; ++listed) {
        const std::string name = Bounded((*names)[listed]);
        if (listed > 0 && list.size() + name.size() > kMostListedCharacters) break;
        list += (listed == 0 ? "" : ", ") + name;
    }
    if (listed < names->size()) list += ", and " + std::to_string(names->size() - listed) + " more";
    line += list;
    // PoCL renames a kernel named like a built-in function ("mix" becomes "_cl_mix").
    for (const std::string& name : *names)
        if (name.size() > kernelName.size() && !kernelName.empty() &&
            name.compare(name.size() - kernelName.size(), kernelName.size(), kernelName) == 0)
            return line + " (the driver renamed a kernel named like a built-in function: give it a name of its own)";
    return line;
}

std::string ZeroWorkGroupLine(const cl::NDRange& local) {
    const std::vector<std::size_t> sizes = SizesOf(local);
    std::size_t d = 0;
    while (d < sizes.size() && sizes[d] != 0) ++d;
    return "The work-group size " + SizeList(sizes) + " has a 0 in dimension " + std::to_string(d) +
           ": each work-group size must be at least 1";
}

std::string WorkSizesLine(const cl::Kernel& kernel, const cl::Device& device,
                          const cl::NDRange& global, const cl::NDRange& local) {
    const std::vector<std::size_t> globalSizes = SizesOf(global);
    const std::vector<std::size_t> localSizes = SizesOf(local);
    const std::optional<std::size_t> kernelMost =
        ToldInfo<CL_KERNEL_WORK_GROUP_SIZE>(kernel, device);
    const std::vector<std::size_t> deviceMost =
        ToldInfo<CL_DEVICE_MAX_WORK_ITEM_SIZES>(device).value_or(std::vector<std::size_t>());
    std::string line = "Global size " + SizeList(globalSizes) +
                       (localSizes.empty() ? ", no work-group size"
                                           : ", work-group size " + SizeList(localSizes));
    const std::string broken = BrokenLimit(globalSizes, localSizes, kernelMost, deviceMost);
    line += broken.empty() ? ": refused by the driver" : ": " + broken;
    std::string limits;
    if (kernelMost)
        limits += "the kernel takes at most " + std::to_string(*kernelMost) + " work items a group";
    if (!deviceMost.empty())
        limits += (limits.empty() ? "" : ", ") + std::string("the device at most ") +
                  SizeList(deviceMost) + " a dimension";
    return limits.empty() ? line : line + " (" + limits + ")";
}

// A size as the user gave it, the same on every C library: six digits, an
// exponent of at least two ("1e+30"), "NaN" and "inf".
std::string GivenSize(double size) {
    if (std::isnan(size)) return "NaN";
    if (std::isinf(size)) return size > 0 ? "inf" : "-inf";
    char number[32];
    std::snprintf(number, sizeof number, "%g", size);
    std::string text = number;
    const std::size_t e = text.find('e');
    if (e != std::string::npos && e + 2 < text.size()) {
        std::size_t digits = e + 2;
        while (text.size() - digits > 2 && text[digits] == '0') text.erase(digits, 1);
    }
    return text;
}

std::string GlobalSizeBeyondTheAddressWidthLine(const double sizes[3]) {
    std::string list = "{";
    for (int d = 0; d < 3; ++d) list += (d == 0 ? "" : ", ") + GivenSize(sizes[d]);
    return "The global size " + list + "} is beyond this machine's address width: each size must be below 2^" +
           std::to_string(std::numeric_limits<std::size_t>::digits);
}

namespace {

// What failed for the argument's bytes, and the device's largest buffer.
std::string MemoryRefusedLine(const cl::Device& device, std::size_t position, waveHndl wave,
                              int word, const std::string& failed, std::size_t bytes) {
    std::string line = DescribeArgument(position, wave, word) + ": " + failed;
    if (bytes == 0) return line + ": give the wave at least one point";
    const std::optional<cl_ulong> most = ToldInfo<CL_DEVICE_MAX_MEM_ALLOC_SIZE>(device);
    if (!most) return line;
    return line + " (the device's largest buffer: " + Counted(*most, "byte") + ")";
}

}  // namespace

std::string BufferRefusedLine(const cl::Device& device, std::size_t position, waveHndl wave,
                              int word, const char* what, std::size_t bytes) {
    return MemoryRefusedLine(device, position, wave, word,
                             std::string(what) + " of " + Counted(bytes, "byte") + " could not be made",
                             bytes);
}

std::string CopyRefusedLine(const cl::Device& device, std::size_t position, waveHndl wave,
                            int word, const char* direction, std::size_t bytes) {
    return MemoryRefusedLine(device, position, wave, word,
                             "its " + Counted(bytes, "byte") + " could not be copied " + direction +
                                 " for want of memory",
                             bytes);
}
