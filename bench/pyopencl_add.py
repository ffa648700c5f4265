"""The add kernel in pyopencl, as a user would run it, timed on request.

Started by bench_pyopencl with the kernel source and name, the platform's
name and the device's index as arguments (the platform is found by its name,
which does not depend on the loader's order). It builds the kernel once (a
cached kernel), answers "ready", then serves one request a line,
"<floats> <copy|steps|host> <calls>", with one line: the seconds per call of that
many calls. Each call makes new buffers:
  copy  buffers filled from the arrays (COPY_HOST_PTR), kernel, both read back;
  steps QuorCL's steps: buffers made empty, then both written (non-blocking),
        kernel, both read back (non-blocking), one finish;
  host  buffers over the arrays (USE_HOST_PTR), kernel, both mapped and unmapped.
"""
import sys
import time
import warnings

try:
    import numpy as np
    import pyopencl as cl
except ImportError as error:
    print("unavailable: %s" % error, flush=True)
    sys.exit(0)

MF = cl.mem_flags
# A driver that says anything while building (Intel's does) would have
# pyopencl warn on the benchmark's standard error at every build.
warnings.simplefilter("ignore", cl.CompilerWarning)


def run_copy(context, queue, kernel, a, b):
    a_buffer = cl.Buffer(context, MF.READ_WRITE | MF.COPY_HOST_PTR, hostbuf=a)
    b_buffer = cl.Buffer(context, MF.READ_WRITE | MF.COPY_HOST_PTR, hostbuf=b)
    kernel(queue, (a.size,), None, a_buffer, b_buffer)
    cl.enqueue_copy(queue, a, a_buffer, is_blocking=False)
    cl.enqueue_copy(queue, b, b_buffer, is_blocking=False)
    queue.finish()


def run_steps(context, queue, kernel, a, b):
    a_buffer = cl.Buffer(context, MF.READ_WRITE, size=a.nbytes)
    b_buffer = cl.Buffer(context, MF.READ_WRITE, size=b.nbytes)
    cl.enqueue_copy(queue, a_buffer, a, is_blocking=False)
    cl.enqueue_copy(queue, b_buffer, b, is_blocking=False)
    kernel(queue, (a.size,), None, a_buffer, b_buffer)
    cl.enqueue_copy(queue, a, a_buffer, is_blocking=False)
    cl.enqueue_copy(queue, b, b_buffer, is_blocking=False)
    queue.finish()


def run_host(context, queue, kernel, a, b):
    a_buffer = cl.Buffer(context, MF.READ_WRITE | MF.USE_HOST_PTR, hostbuf=a)
    b_buffer = cl.Buffer(context, MF.READ_WRITE | MF.USE_HOST_PTR, hostbuf=b)
    kernel(queue, (a.size,), None, a_buffer, b_buffer)
    for buffer, array in ((a_buffer, a), (b_buffer, b)):
        mapped, _ = cl.enqueue_map_buffer(queue, buffer, cl.map_flags.READ, 0, array.shape,
                                          array.dtype, is_blocking=False)
        mapped.base.release(queue)
    queue.finish()


def main():
    source, kernel_name, platform_name, device_index = sys.argv[1:5]
    platforms = [p for p in cl.get_platforms() if p.name == platform_name]
    if not platforms:
        print("unavailable: no platform named %s" % platform_name, flush=True)
        sys.exit(0)
    device = platforms[0].get_devices()[int(device_index)]
    context = cl.Context([device])
    queue = cl.CommandQueue(context)
    kernel = getattr(cl.Program(context, source).build(), kernel_name)
    runs = {"copy": run_copy, "steps": run_steps, "host": run_host}
    arrays = {}
    print("ready", flush=True)
    for line in sys.stdin:
        floats, mode, calls = line.split()
        floats, calls = int(floats), int(calls)
        if floats not in arrays:
            arrays.clear()
            ramp = (np.arange(floats) % (1 << 24)).astype(np.float32)
            arrays[floats] = (ramp, ramp.copy())
        a, b = arrays[floats]
        run = runs[mode]
        start = time.perf_counter()
        for _ in range(calls):
            run(context, queue, kernel, a, b)
        print((time.perf_counter() - start) / calls, flush=True)


main()
