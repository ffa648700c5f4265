// Is a wave's data aligned enough for the OpenCL device to use it in place?
// Prints where the stand-in host puts wave data, then, for a use-host-memory
// buffer over a wave's data at several offsets, whether a kernel's writes
// land in that memory before any map (the device works in it directly) and
// whether a map returns that same memory.
#include <cstdint>
#include <cstdio>
#include <string>

#include "BenchModule.h"
#include "BenchTiming.h"
#include "RawOpenCL.h"

namespace {

constexpr const char* kMarkSource = "__kernel void mark(__global float* a) { a[get_global_id(0)] = 42.0f; }\n";
constexpr size_t kFloats = 1024;

// What one probe saw. The two answers are independent: a device may work on a copy of its own and
// still map the buffer at the wave's address.
struct InPlace {
    bool kernelWroteHostMemory;
    bool mapReturnedHostMemory;
};

// Runs the kernel over one buffer laid on host and looks at that memory twice, before a map and at
// the address the map gives. host must have room for kFloats floats, and their old contents are
// lost.
InPlace probe(const bench::RawOpenCL& cl, cl_kernel kernel, float* host) {
    // The offsets tried overlap, so a 42 left by the previous call could count as a write of this
    // one; zeroing first rules that out.
    for (size_t i = 0; i < kFloats; ++i) host[i] = 0;
    cl_int status = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(cl.context, CL_MEM_READ_WRITE | CL_MEM_USE_HOST_PTR,
                                   kFloats * sizeof(float), host, &status);
    bench::check(status, "clCreateBuffer");
    bench::check(clSetKernelArg(kernel, 0, sizeof buffer, &buffer), "clSetKernelArg");
    const size_t global = kFloats;
    bench::check(clEnqueueNDRangeKernel(cl.queue, kernel, 1, nullptr, &global, nullptr, 0, nullptr,
                                        nullptr),
                 "clEnqueueNDRangeKernel");
    // The enqueue may return before the kernel has run; without this wait the check below could
    // still read the zeros.
    bench::check(clFinish(cl.queue), "clFinish");
    // OpenCL promises the host a current view only through a map, so a 42 found here shows that
    // the kernel's writes arrived without one. The first and last floats stand for the whole
    // range.
    InPlace result{host[0] == 42.0f && host[kFloats - 1] == 42.0f, false};
    void* mapped = clEnqueueMapBuffer(cl.queue, buffer, CL_TRUE, CL_MAP_READ, 0,
                                      kFloats * sizeof(float), 0, nullptr, nullptr, &status);
    bench::check(status, "clEnqueueMapBuffer");
    result.mapReturnedHostMemory = mapped == host;
    bench::check(clEnqueueUnmapMemObject(cl.queue, buffer, mapped, 0, nullptr, nullptr),
                 "clEnqueueUnmapMemObject");
    // The unmap is only queued; the wait makes sure the device has finished with host before the
    // buffer is released and the next call writes there.
    bench::check(clFinish(cl.queue), "clFinish");
    clReleaseMemObject(buffer);
    return result;
}

const char* yesNo(bool b) { return b ? "yes" : "no"; }

}  // namespace

int main() try {
    bench::BenchModule module;
    std::printf("Wave data addresses of the stand-in host (alignment = largest power of two\n"
                "dividing the address, up to 4096):\n\n");
    bench::Table waves({"wave points", "alignment"});
    auto alignment = [](const void* p) {
        std::uintptr_t a = reinterpret_cast<std::uintptr_t>(p);
        // Doubles while the address still divides evenly: 4176 is 16 times 261, so the result is
        // 16; 16384 would go on but stops at the cap of 4096.
        std::uintptr_t align = 1;
        while (align < 4096 && a % (align * 2) == 0) align *= 2;
        return std::to_string(align);
    };
    for (const long long n : {1LL, 16LL, 1000LL, 65536LL, 16777216LL}) {
        Handle w = module.makeFloatWave("w" + std::to_string(n), n);
        waves.add({std::to_string(n), alignment(module.host.waveData(w))});
    }
    waves.print();

    bench::RawOpenCL cl;
    cl_int status = CL_SUCCESS;
    const char* text = kMarkSource;
    cl_program program = clCreateProgramWithSource(cl.context, 1, &text, nullptr, &status);
    bench::check(status, "clCreateProgramWithSource");
    bench::check(clBuildProgram(program, 0, nullptr, nullptr, nullptr, nullptr), "clBuildProgram");
    cl_kernel kernel = clCreateKernel(program, "mark", &status);
    bench::check(status, "clCreateKernel");

    // The 64 spare floats are 256 bytes, which leaves room for kFloats floats even after the
    // largest offset below, 128 bytes.
    Handle wave = module.makeFloatWave("probe", kFloats + 64);
    char* data = static_cast<char*>(module.host.waveData(wave));
    std::printf("\nA use-host-memory buffer over the wave's data at an offset; a kernel writes it:\n\n");
    bench::Table table({"offset (bytes)", "alignment", "kernel wrote the wave in place",
                        "map returned the wave's memory"});
    // Each offset is a multiple of 4, so the shifted address keeps the alignment a float needs.
    for (const int offset : {0, 4, 16, 64, 128}) {
        float* host = reinterpret_cast<float*>(data + offset);
        const InPlace r = probe(cl, kernel, host);
        table.add({std::to_string(offset), alignment(host), yesNo(r.kernelWroteHostMemory),
                   yesNo(r.mapReturnedHostMemory)});
    }
    table.print();
    clReleaseKernel(kernel);
    clReleaseProgram(program);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_zero_copy: %s\n", e.what());
    return 1;
}
