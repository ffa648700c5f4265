#!/usr/bin/env bash
# Usage: setup-i386-opencl.sh DIR
# Gives 32-bit programs a working OpenCL platform: PoCL for i386, unpacked into DIR
# (Debian's pocl-opencl-icd:i386 cannot be installed beside the 64-bit PoCL and
# clang), and the 32-bit clinfo that reports on it. Writes DIR/opencl-env.sh, to
# be sourced before running -m32 programs (it puts that clinfo first on PATH),
# then builds and runs opencl-smoke-test.cpp with -m32 to prove a kernel runs.
# Needs install-cross-deps.sh first (multilib, OpenCL loader :i386, libllvm15:i386).
#
# Measured: about 6 s on a fresh DIR (15 MB download, 86 MB unpacked), about
# 1.5 s when DIR is already set up (the packages are kept in DIR/debs; only the
# -m32 build and run of the check happen again).
#
# Facts:
# - libpocl2:i386 needs libclang-cpp15, libhwloc15 and libudev1 besides what apt
#   installs; libxnvctrl0 is only used by hwloc's optional plug-ins.
# - PoCL finds its kernel headers relative to its own library, in
#   ../share/pocl/include; they are not architecture-specific, so that folder
#   is a link to the installed 64-bit PoCL's.
# - The vendor folder names the i386 and the x86_64 PoCL by absolute path; the
#   loader of each width skips the library it cannot load, so the environment is
#   harmless to 64-bit programs (and to wine) run from the same shell.
# - LD_LIBRARY_PATH entries of the wrong width are skipped by the 64-bit loader.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/folder-argument.sh"

packages=(libpocl2:i386 libclang-cpp15:i386 libhwloc15:i386 libudev1:i386 clinfo:i386)
root="$dir/root"
libdir="$root/usr/lib/i386-linux-gnu"
system_pocl_include=/usr/share/pocl/include
system_pocl_library=/usr/lib/x86_64-linux-gnu/libpocl.so.2

for needed in /usr/lib/i386-linux-gnu/libOpenCL.so.1 "$system_pocl_include" "$system_pocl_library"; do
  if [[ ! -e "$needed" ]]; then
    echo "setup-i386-opencl: $needed is missing (run scripts/install-cross-deps.sh)" >&2
    exit 1
  fi
done

if [[ ! -e "$libdir/libpocl.so.2" || ! -x "$root/usr/bin/clinfo" ]]; then
  rm -rf "$dir/debs" "$root"
  mkdir -p "$dir/debs" "$root"
  (cd "$dir/debs" && apt-get download -qq -o APT::Sandbox::User=root "${packages[@]}")
  for deb in "$dir"/debs/*.deb; do
    dpkg-deb -x "$deb" "$root"
  done
fi

mkdir -p "$root/usr/share/pocl"
ln -sfn "$system_pocl_include" "$root/usr/share/pocl/include"

mkdir -p "$dir/vendors"
echo "$libdir/libpocl.so.2" >"$dir/vendors/pocl-i386.icd"
echo "$system_pocl_library" >"$dir/vendors/pocl-x86_64.icd"

cat >"$dir/opencl-env.sh" <<EOF
# Environment for running 32-bit OpenCL programs on the PoCL unpacked here.
export OCL_ICD_VENDORS="$dir/vendors"
export LD_LIBRARY_PATH="$libdir\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export PATH="$root/usr/bin:\$PATH"
EOF

unresolved=$(LD_LIBRARY_PATH="$libdir" ldd "$libdir/libpocl.so.2" "$libdir"/pocl/libpocl-devices-*.so \
  | grep 'not found' | grep -v 'libpocl-devices-basic.so' || true)
if [[ -n "$unresolved" ]]; then
  echo "setup-i386-opencl: the unpacked PoCL misses libraries:" >&2
  echo "$unresolved" >&2
  exit 1
fi

g++ -m32 -std=c++17 -O1 "$scripts/opencl-smoke-test.cpp" -o "$dir/opencl-smoke-test" -lOpenCL
(
  # shellcheck source=/dev/null
  source "$dir/opencl-env.sh"
  "$dir/opencl-smoke-test"
) | sed 's/^/setup-i386-opencl: /'
