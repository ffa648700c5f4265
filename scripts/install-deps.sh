#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test QuorCL:
# the toolchain, GoogleTest, the OpenCL headers, the ICD loader, PoCL as the
# OpenCL device, clinfo (the tests compare the device report with it),
# Oclgrind (the simulated device of the vendors stage), and Debian's python3
# with pyopencl and numpy for the benchmarks and pip for Intel's wheels.
set -euo pipefail

packages=(
  build-essential cmake git
  googletest libgtest-dev
  opencl-c-headers opencl-clhpp-headers ocl-icd-opencl-dev pocl-opencl-icd clinfo oclgrind
  python3 python3-numpy python3-pyopencl python3-pip
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi
