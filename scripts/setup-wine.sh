#!/usr/bin/env bash
# Usage: setup-wine.sh PREFIX-DIR
# Makes a headless 64-bit wine prefix in PREFIX-DIR (kept when it already exists),
# then builds opencl-smoke-test.cpp with mingw-w64 and runs it under wine to
# prove that wine's opencl.dll reaches the machine's 64-bit PoCL.
# Needs install-cross-deps.sh first.
#
# Measured: about 14 s for a fresh prefix (wineboot ~9 s, the prefix is ~700 MB),
# about 3.5 s when the prefix exists (mingw build of the test ~2 s, its run <1 s).
#
# Facts:
# - Wine's opencl.dll hands every call to the host's libOpenCL.so.1 (the ICD
#   loader), which finds PoCL through /etc/OpenCL/vendors: nothing to configure.
#   OCL_ICD_VENDORS from the environment reaches it too.
# - mingw-w64 ships no OpenCL import library: one is made with dlltool from
#   cmake/windows/OpenCL.def. The Khronos headers are taken from /usr/include/CL
#   through a folder holding only that link, since -I/usr/include would put
#   glibc's headers in front of mingw's.
# - mscoree and mshtml are disabled while the prefix is made, so wineboot does
#   not try to install Mono or Gecko. "wine32 is missing" and the failure to
#   start rundll32 from syswow64 are expected: the prefix runs 64-bit programs.
# - The graphics driver is set to none: then no driver loads and MessageBoxA
#   returns -1 at once even where DISPLAY is set (with the "null" driver, or with
#   a display, it waits for a click that never comes).
set -euo pipefail

folder_argument=PREFIX-DIR
source "$(dirname "${BASH_SOURCE[0]}")/lib/folder-argument.sh"
prefix=$dir
repo=$(dirname "$scripts")

export WINEPREFIX="$prefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

if [[ ! -f "$prefix/system.reg" ]]; then
  WINEDLLOVERRIDES="mscoree,mshtml=" wineboot --init >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d none /f >/dev/null 2>&1
  wineserver --wait
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/include"
ln -s /usr/include/CL "$work/include/CL"
x86_64-w64-mingw32-dlltool -m i386:x86-64 -d "$repo/cmake/windows/OpenCL.def" -l "$work/libOpenCL.dll.a"
x86_64-w64-mingw32-g++-posix -std=c++17 -O1 -static -I"$work/include" \
  "$scripts/opencl-smoke-test.cpp" "$work/libOpenCL.dll.a" -o "$work/opencl-smoke-test.exe"
"$scripts/wine-run.sh" --prefix "$prefix" "$work/opencl-smoke-test.exe" | tr -d "\r" | sed "s/^/setup-wine: /"
