#!/usr/bin/env bash
# Usage: build-googletest.sh TOOLCHAIN-FILE PREFIX
# Builds GoogleTest (gtest, gtest_main, gmock, gmock_main) from Debian's sources in
# /usr/src/googletest with the given CMake toolchain file and installs it into
# PREFIX, where the toolchain files look for it, so that find_package(GTest) gives
# GTest::gtest, GTest::gtest_main, GTest::gmock and GTest::gmock_main as on the
# 64-bit build. Debian's libgtest-dev holds 64-bit Linux libraries only.
# Does nothing when PREFIX already holds an installation.
#
# Measured with -j8: about 23 s for mingw-w64 and 23 s for -m32; 0 s when installed.
set -euo pipefail

if (( $# != 2 )); then
  echo "usage: $0 TOOLCHAIN-FILE PREFIX" >&2
  exit 2
fi
toolchain=$(realpath "$1")
mkdir -p "$2"
prefix=$(cd "$2" && pwd)
sources=/usr/src/googletest

# Two runs that share PREFIX build it once.
exec 9>"$prefix/.build-googletest.lock"
flock 9
if [[ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ]]; then
  exit 0
fi
if [[ ! -f "$sources/CMakeLists.txt" ]]; then
  echo "build-googletest: $sources is missing (apt-get install googletest)" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/build.log"
if ! {
  cmake -S "$sources" -B "$work/build" \
    --toolchain "$toolchain" \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF &&
  cmake --build "$work/build" -j "${QUORCL_JOBS:-8}" &&
  cmake --install "$work/build"
} >"$log" 2>&1; then
  cat "$log" >&2
  echo "build-googletest: failed for $toolchain" >&2
  exit 1
fi
