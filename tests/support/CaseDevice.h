// The device a case runs on, device 0 of platform 0, and the facts of it that
// a case's expectation depends on, read as the machine answers them (past the
// test layer's per-test overrides): a case computes its answer from these
// rather than from one machine's numbers.
#pragma once

#include "layer/OpenCLTestLayer.h"

#include <string>
#include <vector>

inline cl_device_id CaseDevice() {
    return cltest::realDevices(cltest::realPlatforms().at(0)).at(0);
}

inline cl_ulong CaseDeviceLocalMemSize() {
    return cltest::deviceLocalMemSize(CaseDevice());
}

// Double precision is optional in OpenCL 1.2 (cl_khr_fp64).
inline bool CaseDeviceHasDoubles() {
    return (" " + cltest::deviceExtensions(CaseDevice()) + " ").find(" cl_khr_fp64 ") !=
           std::string::npos;
}

// The /DTYP names, with the type each selects.
struct DeviceTypeName {
    const char* name;
    cl_device_type type;
};
inline const std::vector<DeviceTypeName>& DeviceTypeNames() {
    static const std::vector<DeviceTypeName> names{
        {"CPU", CL_DEVICE_TYPE_CPU}, {"GPU", CL_DEVICE_TYPE_GPU}, {"ACCELERATOR", CL_DEVICE_TYPE_ACCELERATOR}};
    return names;
}

inline cl_device_type RealDeviceType(cl_device_id device) {
    return cltest::realDeviceInfo<cl_device_type>(device, CL_DEVICE_TYPE);
}

// The /DTYP name of the case device's own type ("CPU" on PoCL); empty for a
// device of several type bits, which no name selects.
inline std::string CaseDeviceTypeName() {
    for (const DeviceTypeName& n : DeviceTypeNames())
        if (RealDeviceType(CaseDevice()) == n.type) return n.name;
    return "";
}

// A /DTYP name that no device of platform 0 has ("GPU" on PoCL); empty when
// the platform has a device of each.
inline std::string AbsentDeviceTypeName() {
    for (const DeviceTypeName& n : DeviceTypeNames()) {
        bool present = false;
        for (cl_device_id device : cltest::realDevices(cltest::realPlatforms().at(0)))
            present = present || RealDeviceType(device) == n.type;
        if (!present) return n.name;
    }
    return "";
}
