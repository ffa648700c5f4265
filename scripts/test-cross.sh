#!/usr/bin/env bash
# Builds the two cross builds and runs their suites:
#   win   the 64-bit Windows plug-in QuorCL64.zeb and its hosts (mingw-w64),
#         tests under wine in build-win
#   i386  the 32-bit layout build (-m32), tests on the i386 PoCL in build-i386
# Usage: bash scripts/test-cross.sh [win] [i386]      (default: both)
# QUORCL_JOBS sets the parallelism (default: the machine's processors); the two
# builds run side by side, each with half of it.
# Installs what is missing first (scripts/install-cross-deps.sh, needs root or sudo).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

builds=("$@")
[ ${#builds[@]} -eq 0 ] && builds=(win i386)
for b in "${builds[@]}"; do
  case $b in win | i386) ;; *) echo "test-cross: unknown build $b (win, i386)" >&2; exit 2 ;; esac
done
jobs=${QUORCL_JOBS:-$(nproc)}
half=$(( jobs / ${#builds[@]} ))
(( half < 1 )) && half=1

win_dir=$root/build-win
i386_dir=$root/build-i386
# GoogleTest for each toolchain (Debian's libgtest-dev is 64-bit Linux only) is
# built once per machine, in the user's cache, and shared by every checkout.
gtest_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorcl/googletest-$(dpkg-query -W -f='${Version}' googletest 2>/dev/null || echo unknown)
win_gtest=$gtest_cache/mingw-w64-x86_64
i386_gtest=$gtest_cache/linux-i386
export WINEPREFIX=$win_dir/wineprefix

start=$SECONDS
elapsed() { echo "$(( SECONDS - start )) s"; }

stop_wine() {
  # The wine server and its services stay up a while after the last test (see
  # wine-run.sh); end them now.
  if [[ -f "$WINEPREFIX/system.reg" ]]; then
    wineserver -k >/dev/null 2>&1 || true
  fi
}
trap stop_wine EXIT

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
$sudo_cmd bash scripts/install-cross-deps.sh

# Runs one step with its output kept in a log, shown only when the step fails.
quietly() {  # log, command...
  local log=$1; shift
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "test-cross: failed: $*" >&2
    return 1
  fi
}

setup_win() {
  mkdir -p "$win_dir"
  QUORCL_JOBS=$half quietly "$win_dir/setup.log" bash -c "
    bash scripts/setup-wine.sh '$WINEPREFIX' &&
    bash scripts/build-googletest.sh cmake/toolchains/mingw-w64-x86_64.cmake '$win_gtest'"
}

setup_i386() {
  mkdir -p "$i386_dir"
  QUORCL_JOBS=$half quietly "$i386_dir/setup.log" bash -c "
    bash scripts/setup-i386-opencl.sh '$i386_dir/opencl-i386' &&
    bash scripts/build-googletest.sh cmake/toolchains/linux-i386.cmake '$i386_gtest'"
}

build_and_test() {  # name, dir, toolchain, GoogleTest root
  local name=$1 dir=$2 toolchain=$3 gtest=$4
  quietly "$dir/configure.log" cmake -S . -B "$dir" --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORCL_BUILD_BENCH=OFF "-DQUORCL_GTEST_ROOT=$gtest"
  quietly "$dir/build.log" cmake --build "$dir" -j "$half"
  echo "[$name] built after $(elapsed); running the suite"
  ctest --test-dir "$dir" -j "$half" --output-on-failure --timeout 600 >"$dir/ctest.log" 2>&1 || {
    cat "$dir/ctest.log"
    return 1
  }
  grep -E "tests passed|Total Test time" "$dir/ctest.log" | sed "s/^/[$name] /"
}

run_win() {
  setup_win && build_and_test win "$win_dir" cmake/toolchains/mingw-w64-x86_64.cmake "$win_gtest"
}

run_i386() {
  setup_i386 && build_and_test i386 "$i386_dir" cmake/toolchains/linux-i386.cmake "$i386_gtest"
}

declare -A pids
for b in "${builds[@]}"; do
  "run_$b" &
  pids[$b]=$!
done
status=0
for b in "${builds[@]}"; do
  if wait "${pids[$b]}"; then
    echo "[$b] passed"
  else
    echo "[$b] FAILED" >&2
    status=1
  fi
done
echo "test-cross: ${builds[*]} in $(elapsed)"
exit $status
