#!/usr/bin/env bash
# hopward's own system calls on one zip bundle of MESSAGES messages (the
# programs it starts not counted): the total, per message, and the ten
# calls made most, from strace -ff's file of hopward's own process; then
# each command it started (pkunzip, erase, pkzip, run by hpwcmd) with its
# calls and its newfstatat per message, that is per file it extracted or
# packed.
#
#   bench/host-calls-bench.sh BUILD_DIR [MESSAGES]      (default 1300)
set -euo pipefail
export LC_ALL=C

build=${1:?usage: host-calls-bench.sh BUILD_DIR [MESSAGES]}
messages=${2:-1300}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench-setup.sh
source "$here/bench-setup.sh"
bench_setup "$build" hpwc strace zip

HPW_BENCH_KIND=zip HPW_BENCH_NESTING=0 "$here/make-outbound.sh" "$work/gone" 1 "$messages" 3000 >/dev/null
fresh_drive one
mkdir "$work/trace"
in_drive strace -ff -o "$work/trace/t" "$work/b/hopward" >/dev/null 2>&1 ||
  { echo "the traced run failed" >&2; exit 1; }
# hopward's own file is the one that starts with its exec.
own=$(grep -l '^execve("[^"]*/hopward"' "$work"/trace/t.* | head -1)
calls=$(grep -c '^[a-z_0-9]*(' "$own")
awk -v c="$calls" -v m="$messages" 'BEGIN { printf "%d calls, %.1f per message\n", c, c / m }'
sed -n 's/^\([a-z_0-9]*\)(.*/\1/p' "$own" | sort | uniq -c | sort -rn | head -10
echo "the commands:"
for file in "$work"/trace/t.*; do
  [ "$file" = "$own" ] && continue
  command=$(grep -m1 -o '^execve("[^"]*", \[[^]]*' "$file" | sed 's/.*"\/c //; s/[ "].*//')
  [ -n "$command" ] || continue
  total=$(grep -c '^[a-z_0-9]*(' "$file")
  looks=$(grep -c '^newfstatat(' "$file")
  awk -v n="$command" -v c="$total" -v l="$looks" -v m="$messages" \
    'BEGIN { printf "  %-8s %6d calls, %.1f per message; newfstatat %.1f per message\n", n, c, c / m, l / m }'
done
