// The module's one way to list the OpenCL platforms and the devices of a
// platform. A driver may start its devices on the first listing, and PoCL's
// start-up is not safe on several threads at once: until the devices of every
// listed platform have been listed once, listings run one at a time under a
// lock of their own; after that they take no lock. Nothing is locked under
// it (QuorCLLockOrder.h).
#pragma once

#include <vector>

#include "opencl/OpenCL.h"

cl_int ListPlatforms(std::vector<cl::Platform>* platforms);
// Devices of all types.
cl_int ListDevices(const cl::Platform& platform, std::vector<cl::Device>* devices);
