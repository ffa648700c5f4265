#!/usr/bin/env bash
# Installs what the Windows (mingw-w64 + wine) and the 32-bit (-m32) builds need
# on top of the 64-bit Linux tool set. Idempotent: returns at once when every
# package is already there. Needs root (apt-get).
#
# Measured on a Debian 12 machine with the 64-bit OpenCL tools already present:
#   first run, downloads included: about 60 s
#     (mingw + wine + multilib ~40 s, i386 architecture + apt-get update ~3 s,
#      OpenCL loader :i386 ~7 s, libllvm15:i386 ~12 s); later runs: well under 1 s.
#
# Facts behind the package list:
# - The posix-thread flavour of the mingw-w64 C++ compiler is the one with
#   std::thread and std::mutex; binutils-mingw-w64-x86-64 brings dlltool and windres.
# - wine64 alone installs /usr/lib/wine/wine64; the `wine` package adds the
#   `wine`, `wineboot` and `wineserver` commands, which run 64-bit programs.
#   No recommends: wine32 cannot be installed beside the 64-bit toolchain.
# - pocl-opencl-icd:i386 (and libclang-cpp15:i386) cannot be installed beside
#   the 64-bit PoCL and clang: apt wants to remove them. The 32-bit OpenCL loader
#   and libllvm15:i386 (PoCL's compiler back end, with its i386 libraries) do
#   install; the rest of the 32-bit PoCL is unpacked by setup-i386-opencl.sh.
#   libllvm15:i386 moves zlib1g and liblzma5 to the same (security) version as
#   their new :i386 twins; nothing 64-bit is removed.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive

# Sources that build-googletest.sh builds for each toolchain (normally already
# there as a dependency of libgtest-dev).
source_packages=(
  googletest
)
windows_packages=(
  g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64
  wine64
  wine
)
i386_packages=(
  g++-multilib
  ocl-icd-libopencl1:i386
  ocl-icd-opencl-dev:i386
  libllvm15:i386
)

missing_packages() {
  local package
  for package in "$@"; do
    if [[ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" != installed ]]; then
      echo "$package"
    fi
  done
}

log=$(mktemp)
trap 'rm -f "$log"' EXIT

run_quietly() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-cross-deps: failed: $*" >&2
    exit 1
  fi
}

need_update=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
  need_update=1
fi

mapfile -t missing < <(missing_packages "${source_packages[@]}" "${windows_packages[@]}" "${i386_packages[@]}")
if (( ${#missing[@]} == 0 )); then
  exit 0
fi

if (( need_update )) || ! apt-get install -s -qq --no-install-recommends "${missing[@]}" >/dev/null 2>&1; then
  run_quietly apt-get update -qq
fi

# Refuse a plan that would take anything away from the 64-bit tool set.
plan=$(apt-get install -s --no-install-recommends "${missing[@]}" 2>&1 || true)
if grep -q '^Remv ' <<<"$plan"; then
  grep '^Remv ' <<<"$plan" >&2
  echo "install-cross-deps: apt would remove the packages above; not installing" >&2
  exit 1
fi

echo "install-cross-deps: installing ${missing[*]}"
run_quietly apt-get install -y -qq --no-install-recommends "${missing[@]}"
