#!/usr/bin/env bash
# Usage: timed.sh KIND PROGRAM [ARGS...]
# Runs PROGRAM and appends one line to $QUORCL_PROFILE_LOG: start and end time
# (seconds since the epoch), KIND, the working folder and the command, tab
# separated. ci-profile.sh puts it in front of every compiler, linker, cmake
# and ctest call of a test run.
kind=$1; shift
start=$(date +%s.%N)
status=0
"$@" || status=$?
end=$(date +%s.%N)
if [[ -n "${QUORCL_PROFILE_LOG:-}" ]]; then
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$start" "$end" "$kind" "$status" "$PWD" "$*" >>"$QUORCL_PROFILE_LOG"
fi
exit "$status"
