#!/usr/bin/env bash
# Builds the benchmarks (Release, in build-bench/) and runs them one after the
# other, printing their figures and the machine they came from. The figures
# are medians of interleaved runs in one process; nothing is judged.
#   bash scripts/bench.sh                      every benchmark
#   bash scripts/bench.sh overhead threads     only those named
# QUORCL_JOBS sets the build's parallelism (default: the processors this
# process may use).
set -euo pipefail
cd "$(dirname "$0")/.."

all=(zero_copy overhead pyopencl threads lock_waits transfers memory)
selected=("$@")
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
echo "Machine: $(nproc) hardware threads, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
echo "OpenCL:  $(clinfo 2>/dev/null | grep -m1 'Platform Version' | sed 's/^ *Platform Version *//')"
echo "Load:    $(cut -d' ' -f1-3 /proc/loadavg) (1, 5, 15 min)"

for name in "${selected[@]}"; do
  program="build-bench/bench/bench_$name"
  if [ ! -x "$program" ]; then
    echo "no benchmark named $name (known: ${all[*]})" >&2
    exit 2
  fi
  echo
  echo "=== $name"
  start=$SECONDS
  "$program"
  echo "($((SECONDS - start)) s)"
done
