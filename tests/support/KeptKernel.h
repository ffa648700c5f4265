// Whether a kernel run that failed at a call of `function` leaves its kernel
// kept with its program (where the program is kept): a kernel is released
// when making it, setting an argument, asking its local memory or launching
// it failed; any other failure leaves it sound, and it goes back to its
// program. (A parameter count the driver does not tell fails no run; that
// run's kernel is not kept either.)
#pragma once

#include <string>

inline bool FailureKeepsTheKernel(const std::string& function) {
    for (const char* spoiling :
         {"clBuildProgram", "clCreateProgramWithSource", "clCreateProgramWithBinary", "clCreateKernel",
          "clSetKernelArg", "clGetKernelWorkGroupInfo", "clEnqueueNDRangeKernel"})
        if (function == spoiling) return false;
    return true;
}
