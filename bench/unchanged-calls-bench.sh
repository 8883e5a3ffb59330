#!/usr/bin/env bash
# hopward's own system calls on a run that finds BUNDLES bundles unchanged
# (3 messages of 2 kB each, made by make-outbound.sh): the outbound folder
# is run once, then the second run is traced (strace, hopward's process
# alone; it starts no command). The total, per bundle, and the calls made
# most.
#
#   bench/unchanged-calls-bench.sh BUILD_DIR [BUNDLES]      (default 200)
set -euo pipefail
export LC_ALL=C

build=${1:?usage: unchanged-calls-bench.sh BUILD_DIR [BUNDLES]}
bundles=${2:-200}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench-setup.sh
source "$here/bench-setup.sh"
bench_setup "$build" hpwu strace zip arc

"$here/make-outbound.sh" "$work/gone" "$bundles" 3 2000 >/dev/null
fresh_drive one
in_drive "$work/b/hopward" >/dev/null 2>&1 || { echo "the first run failed" >&2; exit 1; }
in_drive strace -o "$work/trace" "$work/b/hopward" >/dev/null 2>&1 ||
  { echo "the traced run failed" >&2; exit 1; }
calls=$(grep -c '^[a-z_0-9]*(' "$work/trace")
awk -v c="$calls" -v b="$bundles" 'BEGIN { printf "%d calls, %.1f per bundle\n", c, c / b }'
sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$work/trace" | sort | uniq -c | sort -rn | head -6
