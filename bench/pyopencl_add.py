"""The add kernel in pyopencl, as a user would run it, timed on request.

Started by the benchmarks with the kernel source and name, the platform's
name, the device's index and the host's wave alignment as arguments (the
platform is found by its name, which does not depend on the loader's order).
It builds the kernel once (a cached kernel), answers "ready", then serves one
request a line, "<floats> <copy|steps|host|kept> <calls> [<threads>]", with one
line: the seconds per call of that many calls (on each of that many threads at
once, per call of them all). copy, steps and host make new buffers each call:
  copy  buffers filled from the arrays (COPY_HOST_PTR), kernel, both read back;
  steps QuorCL's steps: buffers made empty, then both written (non-blocking),
        kernel, both read back (non-blocking), one finish;
  host  buffers over the arrays (USE_HOST_PTR), kernel, both mapped and unmapped;
  kept  a careful program's loop: its kernel, buffers and arguments set once
        (each thread its own, and its own queue), arrays aligned as the host
        aligns waves; per call both written, the kernel, both read back
        (non-blocking), one finish.
"""
import sys
import threading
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


def aligned_ramp(floats, alignment):
    """0, 1, 2, ... as float32 in memory that starts at a multiple of alignment."""
    raw = np.empty(floats * 4 + alignment, dtype=np.uint8)
    offset = (-raw.ctypes.data) % alignment
    array = raw[offset:offset + floats * 4].view(np.float32)
    array[:] = (np.arange(floats) % (1 << 24)).astype(np.float32)
    return array


class KeptLoop:
    """One thread's loop with everything made once."""

    def __init__(self, context, program, kernel_name, floats, alignment):
        self.queue = cl.CommandQueue(context)
        self.kernel = cl.Kernel(program, kernel_name)
        self.a, self.b = aligned_ramp(floats, alignment), aligned_ramp(floats, alignment)
        self.a_buffer = cl.Buffer(context, MF.READ_WRITE, size=self.a.nbytes)
        self.b_buffer = cl.Buffer(context, MF.READ_WRITE, size=self.b.nbytes)
        self.kernel.set_args(self.a_buffer, self.b_buffer)
        self.size = (floats,)

    def run(self, calls):
        queue, kernel = self.queue, self.kernel
        for _ in range(calls):
            cl.enqueue_copy(queue, self.a_buffer, self.a, is_blocking=False)
            cl.enqueue_copy(queue, self.b_buffer, self.b, is_blocking=False)
            cl.enqueue_nd_range_kernel(queue, kernel, self.size, None)
            cl.enqueue_copy(queue, self.a, self.a_buffer, is_blocking=False)
            cl.enqueue_copy(queue, self.b, self.b_buffer, is_blocking=False)
            queue.finish()


def run_kept(loops, calls):
    """Seconds per call of `calls` calls on each loop, every loop on a thread of
    its own (one loop: on this thread), all started before the clock."""
    if len(loops) == 1:
        start = time.perf_counter()
        loops[0].run(calls)
        return (time.perf_counter() - start) / calls
    barrier = threading.Barrier(len(loops) + 1)

    def work(loop):
        barrier.wait()
        loop.run(calls)

    threads = [threading.Thread(target=work, args=(loop,)) for loop in loops]
    for t in threads:
        t.start()
    barrier.wait()
    start = time.perf_counter()
    for t in threads:
        t.join()
    return (time.perf_counter() - start) / (calls * len(loops))


def main():
    source, kernel_name, platform_name, device_index, alignment = sys.argv[1:6]
    alignment = int(alignment)
    platforms = [p for p in cl.get_platforms() if p.name == platform_name]
    if not platforms:
        print("unavailable: no platform named %s" % platform_name, flush=True)
        sys.exit(0)
    device = platforms[0].get_devices()[int(device_index)]
    context = cl.Context([device])
    queue = cl.CommandQueue(context)
    program = cl.Program(context, source).build()
    kernel = getattr(program, kernel_name)
    runs = {"copy": run_copy, "steps": run_steps, "host": run_host}
    arrays = {}
    kept = {}
    print("ready", flush=True)
    for line in sys.stdin:
        floats, mode, calls, *threads = line.split()
        floats, calls, threads = int(floats), int(calls), int(threads[0]) if threads else 1
        if mode == "kept":
            if kept.get("floats") != floats:
                kept = {"floats": floats, "loops": []}
            loops = kept["loops"]
            while len(loops) < threads:
                loops.append(KeptLoop(context, program, kernel_name, floats, alignment))
            print(run_kept(loops[:threads], calls), flush=True)
            continue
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
