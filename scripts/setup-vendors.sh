#!/usr/bin/env bash
# Usage: setup-vendors.sh DIR
# Makes three real OpenCL implementations available side by side, inside DIR
# and nothing system-wide: PoCL (Debian's), Intel's OpenCL runtime for CPUs
# (wheels from the Python package index, pinned and hash-checked by
# scripts/vendors/intel-opencl-wheels.txt) and the Oclgrind simulator
# (Debian's oclgrind, which installs its ICD library but no vendors file).
# Writes DIR/vendors-env.sh, to be sourced before running a program on them:
# it points the ICD loader at DIR/vendors, which lists the three libraries,
# puts Intel's libraries on LD_LIBRARY_PATH and names the platforms in
# QUORCL_VENDOR_PLATFORMS (comma-separated); DIR/vendors-env.cmake says the
# same to a CMake build whose tests run on them. Intel's wheel carries an ICD
# loader of its own; it is not unpacked, so every program keeps Debian's
# loader, and this script checks that it does.
# Fails when any of the three platforms is not listed afterwards.
#
# Measured: about 20 s on a fresh DIR (270 MB of wheels, 700 MB unpacked),
# about 1 s when DIR is already set up (the wheels are kept in DIR/wheels).
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/lib/folder-argument.sh"
requirements="$scripts/vendors/intel-opencl-wheels.txt"

fail() { echo "setup-vendors: $*" >&2; exit 1; }

system_loader=/usr/lib/x86_64-linux-gnu/libOpenCL.so.1
oclgrind_icd=/usr/lib/oclgrind/liboclgrind-rt-icd.so
for needed in "$system_loader" "$oclgrind_icd" /etc/OpenCL/vendors/pocl.icd; do
  [[ -e "$needed" ]] || fail "$needed is missing (run scripts/install-deps.sh)"
done

pip_command() {
  local python
  for python in python3 /usr/bin/python3; do
    if "$python" -m pip --version >/dev/null 2>&1; then echo "$python"; return; fi
  done
  fail "no python3 with pip (run scripts/install-deps.sh)"
}

# The wheels, downloaded again only when the pinned list changed.
wheels="$dir/wheels"
if ! cmp -s "$requirements" "$wheels/requirements.txt"; then
  rm -rf "$wheels" "$dir/intel"
  mkdir -p "$wheels"
  "$(pip_command)" -m pip download --quiet --disable-pip-version-check --no-deps \
    --only-binary=:all: --require-hashes -r "$requirements" -d "$wheels" \
    || fail "the Intel OpenCL wheels could not be downloaded"
  cp "$requirements" "$wheels/requirements.txt"
fi

libdir="$dir/intel/lib"
if [[ ! -e "$libdir/complete" ]]; then
  rm -rf "$dir/intel"
  python3 "$scripts/vendors/unpack-wheel-libraries.py" "$libdir" "$wheels"/*.whl
  touch "$libdir/complete"
fi
intel_icd=$(find "$libdir" -maxdepth 1 -name 'libintelocl.so.*' | sort | tail -1)
[[ -n "$intel_icd" ]] || fail "no libintelocl.so in the unpacked wheels"

rm -rf "$dir/vendors"
mkdir -p "$dir/vendors"
cp /etc/OpenCL/vendors/pocl.icd "$dir/vendors/pocl.icd"
echo "$intel_icd" >"$dir/vendors/intel.icd"
echo "$oclgrind_icd" >"$dir/vendors/oclgrind.icd"

platform_names="Portable Computing Language,Intel(R) OpenCL,Oclgrind"
cat >"$dir/vendors-env.sh" <<ENV
# Environment for running OpenCL programs on PoCL, Intel's CPU runtime and
# Oclgrind side by side (the loader lists them in the order it reads DIR/vendors).
export OCL_ICD_VENDORS="$dir/vendors"
export LD_LIBRARY_PATH="$libdir\${LD_LIBRARY_PATH:+:\$LD_LIBRARY_PATH}"
export QUORCL_VENDOR_PLATFORMS="$platform_names"
ENV
cat >"$dir/vendors-env.cmake" <<ENV
set(QUORCL_VENDORS_ICD_DIR "$dir/vendors")
set(QUORCL_VENDORS_LIBRARY_DIR "$libdir")
set(QUORCL_VENDOR_PLATFORMS "$platform_names")
ENV

(
  # shellcheck source=/dev/null
  source "$dir/vendors-env.sh"
  loader=$(ldd "$(command -v clinfo)" | awk '$1 == "libOpenCL.so.1" { print $3 }')
  [[ "$(readlink -f "$loader")" == "$(readlink -f "$system_loader")" ]] \
    || fail "clinfo would load the ICD loader $loader, not $system_loader"
  listing=$(clinfo -l 2>&1) || fail "clinfo failed: $listing"
  IFS=',' read -r -a platforms <<<"$QUORCL_VENDOR_PLATFORMS"
  for platform in "${platforms[@]}"; do
    grep -qF "Platform #" <<<"$listing" && grep -qF ": $platform" <<<"$listing" \
      || fail "platform \"$platform\" is not listed: $listing"
  done
  sed 's/^/setup-vendors: /' <<<"$listing"
)
