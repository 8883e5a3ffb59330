#!/usr/bin/env bash
# The whole fault sweep: hopward on a small complete drive with every call
# of every kind of file operation failing in turn, each followed by a run
# without faults and the checks of the folder, the database and the log;
# and the in-process sweeps of TraceMessage, LoadDatabase and SaveDatabase.
# The tests fail a few calls of each kind only; this fails every one.
#
#   scripts/fault-sweep.sh [BUILD_DIR]     (default build/, built first)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$root/build}")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j"$(nproc 2>/dev/null || echo 2)" >/dev/null
start=$(date +%s)
log=$build/fault-sweep.log
status=0
HPW_FAULT_SWEEP=full ctest --test-dir "$build" -R 'FaultSweep|FaultTest' -j"$(nproc 2>/dev/null || echo 2)" \
  --output-on-failure -V >"$log" 2>&1 || status=$?
grep -E 'calls in a run|failed calls tried|tests passed|tests failed' "$log" | sed 's/^.*Route: [^:]*TraceMessage:/TraceMessage:/'
echo "fault sweep: $(( $(date +%s) - start )) s; the whole output is in $log"
exit "$status"
