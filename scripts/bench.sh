#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs them one after the
# other, printing their figures and the machine they came from. The figures
# are medians of interleaved runs in one process; nothing is judged.
#   bash scripts/bench.sh                      every benchmark
#   bash scripts/bench.sh overhead threads     only those named
#   bash scripts/bench.sh --platform "Intel(R) OpenCL" overhead threads
#                                              on the platform whose name holds
#                                              the text (or with that index);
#                                              --platform again runs them on
#                                              the next one as well
#   bash scripts/bench.sh --device 1 ...       the platform's device 1
# Without --platform the benchmarks run where QUORCL_BENCH_PLATFORM points, by
# default on PoCL (else the first platform). With the vendors set-up sourced
# (scripts/setup-vendors.sh) "Intel(R) OpenCL" is Intel's CPU runtime.
# QUORCL_JOBS sets the build's parallelism (default: the processors this
# process may use).
set -euo pipefail
cd "$(dirname "$0")/.."

all=(floor zero_copy overhead program_cache module_time pyopencl threads lock_waits transfers buffer_pool memory)
platforms=()
selected=()
while [ $# -gt 0 ]; do
  case "$1" in
    --platform) platforms+=("$2"); shift 2 ;;
    --device) export QUORCL_BENCH_DEVICE="$2"; shift 2 ;;
    *) selected+=("$1"); shift ;;
  esac
done
[ ${#platforms[@]} -eq 0 ] && platforms=("${QUORCL_BENCH_PLATFORM:-}")
[ ${#selected[@]} -eq 0 ] && selected=("${all[@]}")

bash scripts/install-deps.sh

# The tests bring the OpenCL test layer, through which the memory benchmark
# counts OpenCL objects; without them it reports memory alone.
if ! cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORCL_BUILD_BENCH=ON \
       -DQUORCL_BUILD_TESTS=ON >/dev/null; then
  echo "configuring with the tests failed; building the benchmarks without the OpenCL test layer"
  cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORCL_BUILD_BENCH=ON \
    -DQUORCL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build build-bench -j "${QUORCL_JOBS:-$(nproc)}" --target quorcl_bench

echo
echo "Machine: $(nproc) of $(nproc --all) hardware threads usable, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "OpenCL:  $(clinfo -l 2>/dev/null | grep 'Platform #' | sed 's/^ *Platform #[0-9]*: *//' | paste -sd, | sed 's/,/, /g')"
echo "Load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"

for name in "${selected[@]}"; do
  if [ ! -x "build-bench/bench/bench_$name" ]; then
    echo "no benchmark named $name (known: ${all[*]})" >&2
    exit 2
  fi
done

for platform in "${platforms[@]}"; do
  export QUORCL_BENCH_PLATFORM="$platform"
  # Each benchmark prints the platform and device it found for this choice.
  echo
  echo "##### Platform: ${platform:-default (PoCL, else the first)}"
  for name in "${selected[@]}"; do
    echo
    echo "=== $name"
    start=$SECONDS
    "build-bench/bench/bench_$name"
    echo "($((SECONDS - start)) s)"
  done
done
