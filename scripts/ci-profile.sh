#!/usr/bin/env bash
# Runs scripts/test.sh (every stage, or the ones named) with each cmake, ctest,
# compiler and linker call timed, then reports where the time went: per stage
# configuring, building and testing; per build the compile and link time by
# target, what the heaviest headers cost, and the tests' own time against the
# time spent starting test processes (loader, driver and LLVM in each one).
#   bash scripts/ci-profile.sh                 every stage, as CI runs them
#   bash scripts/ci-profile.sh main asan       only these stages
#   taskset -c 0,1 env QUORCL_JOBS=2 bash scripts/ci-profile.sh   the small machine
# Start from fresh build folders to see the whole cost (rm -rf build build-*).
# The timings and the report are kept in build-profile/ (report.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
prof=$root/build-profile
rm -rf "$prof"
mkdir -p "$prof/bin" "$prof/ctest-logs"
export QUORCL_PROFILE_LOG=$prof/calls.tsv QUORCL_PROFILE_DIR=$prof
: >"$QUORCL_PROFILE_LOG"

timed=$root/scripts/profile/timed.sh
# cmake and ctest are shadowed by shims that time each call; ctest's shim keeps
# the full log of each run (the tests' output, with GoogleTest's own times).
for tool in cmake ctest; do
  real=$(command -v "$tool")
  cat >"$prof/bin/$tool" <<SHIM
#!/usr/bin/env bash
status=0
"$timed" $tool "$real" "\$@" || status=\$?
if [[ $tool == ctest ]]; then
  dir=.
  args=("\$@")
  for ((i = 0; i < \${#args[@]}; i++)); do
    [[ \${args[i]} == --test-dir ]] && dir=\${args[i+1]}
  done
  log=\$dir/Testing/Temporary/LastTest.log
  [[ -f \$log ]] && cp "\$log" "$prof/ctest-logs/\$(date +%s%N).log"
fi
exit \$status
SHIM
  chmod +x "$prof/bin/$tool"
done
export PATH=$prof/bin:$PATH
for lang in C CXX; do
  export CMAKE_${lang}_COMPILER_LAUNCHER="$timed;compile"
  export CMAKE_${lang}_LINKER_LAUNCHER="$timed;link"
done

stages=("$@")
[ ${#stages[@]} -eq 0 ] && stages=(main asan tsan fuzz cross)
status=0
for stage in "${stages[@]}"; do
  "$timed" "stage $stage" bash scripts/test.sh "$stage" || { status=$?; break; }
done
python3 scripts/profile/report.py "$prof" | tee "$prof/report.txt"
exit $status
