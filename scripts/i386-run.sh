#!/usr/bin/env bash
# Usage: i386-run.sh --env FILE PROGRAM [ARGS...]
# Runs a 32-bit program with the OpenCL environment FILE written by
# setup-i386-opencl.sh (the unpacked i386 PoCL). CMake uses it as
# CMAKE_CROSSCOMPILING_EMULATOR for the -m32 build, so CTest runs the test
# executables on the i386 PoCL.
set -euo pipefail

if [[ "${1:-}" != --env ]] || (( $# < 3 )); then
  echo "usage: $0 --env FILE PROGRAM [ARGS...]" >&2
  exit 2
fi
env_file=$2
shift 2
if [[ ! -f "$env_file" ]]; then
  echo "i386-run: $env_file is missing (run scripts/setup-i386-opencl.sh $(dirname "$env_file"))" >&2
  exit 2
fi
# shellcheck source=/dev/null
source "$env_file"
exec "$@"
