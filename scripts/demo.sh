#!/usr/bin/env bash
# Installs what is missing, builds the module and the stand-in host, and runs
# the demo script: the module loaded into quorhost, its registration and the
# host's view of it. QUORCL_JOBS sets the build's parallelism (default: the
# processors this process may use).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "${QUORCL_JOBS:-$(nproc)}" --target QuorCL quorhost_cli >/dev/null
./build/quorhost/quorhost build/QuorCL64.zeb examples/demo.qh
