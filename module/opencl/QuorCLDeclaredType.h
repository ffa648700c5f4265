// What a kernel parameter's type name says of the data it takes: a pointer
// or a value, and its scalar (a vector counts by its scalar: "float4*" points
// to floats). Only OpenCL C's built-in number types and their vectors are
// known; anything else (a struct, a typedef, an image, size_t, whose size is
// the device's) is not, and is never judged.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

enum class QuorCLScalarKind { kInteger, kFloatingPoint };

struct QuorCLDeclaredType {
    bool pointer;
    QuorCLScalarKind kind;
    std::size_t scalarBytes;  // 1, 2, 4 or 8
    unsigned vectorWidth;     // 1 for a scalar; 2, 3, 4, 8 or 16
};

// The type a CL_KERNEL_ARG_TYPE_NAME answer names ("float*", "uint4",
// "unsigned char *"), or nothing for a name not known.
std::optional<QuorCLDeclaredType> DeclaredTypeOf(std::string_view typeName);
