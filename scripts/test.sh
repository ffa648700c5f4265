#!/usr/bin/env bash
# Installs what is missing, builds and runs the test suite: the main build,
# then the sanitizer builds, a bounded fuzz run, the two cross builds (the
# Windows plug-in under wine, the 32-bit layout build), and the suite on three
# OpenCL implementations side by side (PoCL, Intel's CPU runtime, Oclgrind).
# Each build is made once and its tests run in parallel.
#   bash scripts/test.sh            every stage
#   bash scripts/test.sh main asan  only the stages named (main asan tsan fuzz cross vendors)
# QUORCL_JOBS sets the parallelism of every build and test run (default: the
# processors this process may use). With 8 or more the stages run side by
# side, each with a share of the jobs and its output kept until it ends (the
# stages' test phases are bound by single long tests, so one stage alone
# leaves most processors idle); with fewer they run one after another.
# Each stage's time is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(main asan tsan fuzz cross vendors)
jobs=${QUORCL_JOBS:-$(nproc)}
root=$(pwd)

bash scripts/install-deps.sh

configure_and_build() {  # dir, cmake options..., then -- targets...
  local dir=$1; shift
  local options=() targets=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  targets=("$@")
  cmake -S . -B "$dir" -DQUORCL_BUILD_BENCH=OFF "${options[@]}" >/dev/null
  if [ ${#targets[@]} -gt 0 ]; then
    cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

stage_main() {
  echo "=== main build: the whole suite"
  configure_and_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600
}

stage_asan() {
  echo "=== AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
  configure_and_build build-asan -DCMAKE_BUILD_TYPE=Debug "-DQUORCL_SANITIZE=address;undefined"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:suppressions=$root/tests/sanitizers/asan.supp" \
  LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 900
}

stage_tsan() {
  echo "=== ThreadSanitizer: the context cache, the queue pool and every concurrency test"
  configure_and_build build-tsan -DCMAKE_BUILD_TYPE=Debug -DQUORCL_SANITIZE=thread \
    -- tests_opencl tests_compile tests_concurrency
  export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
  ctest --test-dir build-tsan -j "$jobs" -R '^(opencl|compile)[.]' --output-on-failure --timeout 900
  ctest --test-dir build-tsan -j "$jobs" -L concurrency -E '^(opencl|compile)[.]' \
    --output-on-failure --timeout 900
  unset TSAN_OPTIONS
}

stage_fuzz() {
  echo "=== libFuzzer: a bounded run over the three operations"
  CC=clang CXX=clang++ configure_and_build build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUORCL_FUZZ=ON "-DQUORCL_SANITIZE=address;undefined" -- quorcl_fuzz
  local corpus
  corpus=$(mktemp -d)
  cp tests/fuzz/corpus/* "$corpus/"
  # PoCL keeps its allocations until exit; leaks are checked by the suite.
  local status=0
  ASAN_OPTIONS="detect_leaks=0" \
    ./build-fuzz/tests/fuzz/quorcl_fuzz -max_total_time=60 -rss_limit_mb=6000 \
      -artifact_prefix="$corpus/" "$corpus" >"$corpus/log" 2>&1 || status=$?
  grep -E "^(INFO: Seed|Done|fuzz:)|ERROR|SUMMARY" "$corpus/log" || true
  [ "$status" -eq 0 ] || tail -60 "$corpus/log"
  rm -rf "$corpus"
  return "$status"
}

stage_vendors() {
  echo "=== vendors: PoCL, Intel's CPU runtime and Oclgrind side by side"
  # The set-up fails when any of the three cannot be had: the stage never
  # passes by leaving one out.
  bash scripts/setup-vendors.sh build-vendors/opencl-vendors
  configure_and_build build-vendors -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DQUORCL_VENDORS_DIR=$root/build-vendors/opencl-vendors" -- tests_vendors
  ctest --test-dir build-vendors -j "$jobs" -L vendors --output-on-failure --timeout 900
}

stage_cross() {
  echo "=== cross builds: QuorCL64.zeb under wine, and the 32-bit layout build"
  QUORCL_JOBS=$jobs bash scripts/test-cross.sh
}

stage_times=()
current=""
print_stage_times() {
  local status=$?
  [ -n "$current" ] && stage_times+=("$(printf '%-6s %4d s  FAILED' "$current" $(( SECONDS - start )))")
  echo "=== stage times ($jobs jobs)"
  printf '  %s\n' "${stage_times[@]}"
  return $status
}
trap print_stage_times EXIT

one_after_another() {
  for stage in "${stages[@]}"; do
    current=$stage start=$SECONDS
    "stage_$stage"
    stage_times+=("$(printf '%-6s %4d s' "$stage" $(( SECONDS - start )))")
    current=""
  done
}

# A stage's share of the jobs follows its build and test work: the sanitizer
# and cross builds cost about three times the fuzz or ThreadSanitizer stage.
declare -A stage_weight=([main]=2 [asan]=3 [tsan]=1 [fuzz]=1 [cross]=3 [vendors]=1)

side_by_side() {
  local total=0 stage share
  for stage in "${stages[@]}"; do (( total += stage_weight[$stage] )); done
  mkdir -p build-logs
  declare -A pid_stage started
  for stage in "${stages[@]}"; do
    share=$(( (jobs * stage_weight[$stage] + total / 2) / total ))
    (( share < 1 )) && share=1
    ( jobs=$share; "stage_$stage" ) >"build-logs/$stage.log" 2>&1 &
    pid_stage[$!]=$stage
    started[$stage]=$SECONDS
    echo "=== $stage started with $share jobs (build-logs/$stage.log)"
  done
  local failed=0 pid status
  while (( ${#pid_stage[@]} > 0 )); do
    status=0
    wait -n -p pid "${!pid_stage[@]}" || status=$?
    stage=${pid_stage[$pid]}
    unset "pid_stage[$pid]"
    cat "build-logs/$stage.log"
    stage_times+=("$(printf '%-6s %4d s%s' "$stage" $(( SECONDS - started[$stage] )) \
      "$( (( status == 0 )) || echo '  FAILED')")")
    (( status == 0 )) || failed=1
  done
  return $failed
}

if (( jobs >= 8 && ${#stages[@]} > 1 )); then
  side_by_side
else
  one_after_another
fi
