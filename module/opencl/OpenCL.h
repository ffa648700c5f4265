// The one way the module includes OpenCL: the interface of the version the
// build targets (QUORCL_OPENCL_VERSION in the top CMakeLists.txt, given to
// every target that links quorcl_opencl_api) through the Khronos C++
// wrapper, without the wrapper's exceptions (failures become QuorCLError,
// which carries nothing but the status).
#pragma once

#if !defined(CL_TARGET_OPENCL_VERSION) || !defined(CL_HPP_TARGET_OPENCL_VERSION) || \
    !defined(CL_HPP_MINIMUM_OPENCL_VERSION)
#error "the OpenCL target version comes from the build: link quorcl_opencl_api"
#endif

#include <CL/opencl.hpp>
