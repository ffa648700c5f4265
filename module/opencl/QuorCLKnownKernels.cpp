#include "opencl/QuorCLKnownKernels.h"

#include <utility>

QuorCLKnownKernel::QuorCLKnownKernel(const cl::Kernel& kernel)
    : declared(QueryKernelParameters(kernel)) {
    types.reserve(declared.parameters.size());
    for (const QuorCLKernelParameter& parameter : declared.parameters)
        types.push_back(parameter.typeKnown() ? DeclaredTypeOf(parameter.typeName) : std::nullopt);
    for (auto& words : remarked)
        for (auto& word : words) word.store(0, std::memory_order_relaxed);
}

const std::optional<QuorCLDeclaredType>& QuorCLKnownKernel::declaredType(std::size_t index) const {
    static const std::optional<QuorCLDeclaredType> notKnown;
    return index < types.size() ? types[index] : notKnown;
}

bool QuorCLKnownKernel::firstRemark(std::size_t position, unsigned key) {
    if (position >= kRemarkedArguments || key >= kRemarkKeys) return false;
    const std::uint64_t bit = std::uint64_t{1} << (key % 64);
    return (remarked[position][key / 64].fetch_or(bit, std::memory_order_relaxed) & bit) == 0;
}

QuorCLKnownKernel& QuorCLKnownKernels::of(const std::string& name, const cl::Kernel& kernel) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = kernels.find(name);
        if (found != kernels.end()) return *found->second;
    }
    auto known = std::make_unique<QuorCLKnownKernel>(kernel);
    std::lock_guard<std::mutex> lock(mutex);
    return *kernels.emplace(name, std::move(known)).first->second;
}
