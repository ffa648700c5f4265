#!/usr/bin/env bash
# Usage: wine-run.sh --prefix DIR PROGRAM.exe [ARGS...]
# Runs a 64-bit Windows program headless under wine in the prefix DIR (made by
# setup-wine.sh) and returns the program's exit code. CMake uses it as
# CMAKE_CROSSCOMPILING_EMULATOR for the mingw build, so CTest runs the
# test executables through it.
#
# Headless means no display: with DISPLAY set, MessageBoxA would open a window and
# wait for a click forever; without any graphics driver it returns -1 at once
# (GetLastError 1400), so a test that reaches it never waits.
set -euo pipefail

if [[ "${1:-}" == --prefix ]]; then
  # wine takes only an absolute prefix path.
  WINEPREFIX=$(cd "$2" 2>/dev/null && pwd || echo "$2")
  export WINEPREFIX
  shift 2
fi
if (( $# == 0 )) || [[ -z "${WINEPREFIX:-}" ]]; then
  echo "usage: $0 --prefix DIR PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  echo "wine-run: no wine prefix in $WINEPREFIX (run scripts/setup-wine.sh $WINEPREFIX)" >&2
  exit 2
fi

unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
# Wine prefers its own opencl.dll even to an OpenCL.dll beside the program; "n,b"
# lets a test's OpenCL.dll (a layer that forwards to the system directory's
# opencl.dll) take the calls, and changes nothing for programs without one.
export WINEDLLOVERRIDES="opencl=n,b${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"

# The first wine program of a session starts wine's service processes, which keep
# that program's stdout and stderr open until the wine server exits: CTest would
# wait for them after every test (about 3 s each). So the server and its
# services are started here, detached from our output, and stay up
# QUORCL_WINE_LINGER seconds (default 30) after the last wine program ends.
# `wineserver -k` with this WINEPREFIX ends them at once.
(
  flock 9
  if wineserver --persistent="${QUORCL_WINE_LINGER:-30}" </dev/null >/dev/null 2>&1 9>&-; then
    wine cmd /c exit </dev/null >/dev/null 2>&1 9>&- || true
  fi
) 9>"$WINEPREFIX/.wine-run.lock"

# Now and then wine fails to start a program at all (it exits at once, nonzero,
# having printed nothing), e.g. when the lingering server is just shutting
# down. Such a start is tried again; any run that printed something counts.
# A caller that reads standard output and standard error as one stream (both
# the same pipe or file) gets them in the order the program wrote them.
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
one_stream=0
[[ /dev/fd/1 -ef /dev/fd/2 ]] && one_stream=1
for attempt in 1 2 3; do
  status=0
  if (( one_stream )); then
    wine "$@" >"$out" 2>&1 || status=$?
  else
    wine "$@" >"$out" 2>"$err" || status=$?
  fi
  if (( status == 0 )) || [[ -s "$out" || -s "$err" ]]; then
    break
  fi
  sleep 1
done
cat "$out"
cat "$err" >&2
exit "$status"
