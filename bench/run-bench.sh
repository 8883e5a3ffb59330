#!/usr/bin/env bash
# Times whole hopward runs over synthetic outbound folders and prints them
# beside what they are measured against:
#   - a full run over a changed folder (every message gets a Route line)
#     against the archiver work alone, done by a plain shell loop of
#     Info-ZIP unzip / zip -m and arc x / arc m (archiver-loop.sh);
#   - a run over the same folder, now unchanged, against `ls -l` of it;
#   - the peak memory of both runs, from /usr/bin/time -v;
#   - the full run at 10, 100 and BUNDLES bundles, per bundle;
#   - where the time of a full run goes: user, system, commands started,
#     the time inside each kind of command, and the share of the archivers'
#     flush to disk.
# Every full run starts on a fresh copy of the generated drive; the copy,
# and a sync after it, are not timed. Times are the median of REPS runs,
# the best one in brackets.
#
#   bench/run-bench.sh BUILD_DIR [BUNDLES] [MESSAGES] [MESSAGE_BYTES] [REPS]
#
# Defaults: 400 bundles of 20 messages of 3000 bytes, 5 repetitions.
set -euo pipefail
export LC_ALL=C

usage="usage: run-bench.sh BUILD_DIR [BUNDLES] [MESSAGES] [MESSAGE_BYTES] [REPS]"
build=${1:?$usage}
bundles=${2:-400}
messages=${3:-20}
message_bytes=${4:-3000}
reps=${5:-5}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench-setup.sh
source "$here/bench-setup.sh"
bench_setup "$build" hpwb zip unzip arc /usr/bin/time c++ strace
build=$(cd "$build" && pwd)
for tool in hopward hpwcmd pkunzip pkzip pkxarc pkarc; do
  [[ -x $bin/$tool ]] || { echo "no $bin/$tool: build first" >&2; exit 1; }
done

# Linked statically, so that it adds little to the start of each command.
c++ -std=c++20 -O2 -static -o "$work/t" "$here/command_timer.cc"

sizes=(10 100 "$bundles")
declare -A expected
for n in $(printf '%s\n' "${sizes[@]}" | sort -nu); do
  made=$("$here/make-outbound.sh" "$work/g$n" "$n" "$messages" "$message_bytes")
  [[ $n == "$bundles" ]] && made_main=$made
  expected[$n]=$(grep -o '[0-9]* messages' <<<"$made" | cut -d' ' -f1)
done

hopward_run() { in_drive "$work/b/hopward"; }
# The archivers are linked statically, so no preloaded library reaches
# their fsync; strace stops at fsync and fdatasync alone (seccomp filter),
# in hopward and every command, and either times each call or answers it
# at once as if the data were on disk. Both runs pay the same tracing.
traced_hopward() {
  in_drive strace -f --seccomp-bpf -qq -e trace=fsync,fdatasync "$@" "$work/b/hopward"
}
hopward_fsync_timed() { traced_hopward -T -o "$work/fsync.log"; }
hopward_no_fsync() { traced_hopward -o /dev/null -e inject=fsync,fdatasync:retval=0; }
floor_loop() { "$here/archiver-loop.sh" "$drive/MAILOUT"; }
our_loop() { DOSDRIVE_C=$drive "$here/archiver-loop.sh" "$drive/MAILOUT" ours "$work/b"; }

list_folder() { ls -l "$drive/MAILOUT"; }

# "WALL USER SYSTEM" in seconds, children included; fails with the command.
TIMEFORMAT='%3R %3U %3S'
timed() {
  local report
  report=$({ time "$@" >/dev/null 2>&1 || echo "status $?"; } 2>&1)
  [[ $report != *status* ]] || { echo "$* failed: $report" >&2; exit 1; }
  echo "$report"
}

# The message count of the latest run in the log, and the sanity of the
# drive after a run: no work folder left, every bundle still there.
logged_messages() { tr -d '\r' <"$drive/HOPWARD.LOG" | grep -o '^[0-9]* Messages' | tail -1 | cut -d' ' -f1; }
check_drive() {
  [[ ! -e $drive/MAILOUT/x ]] || { echo "$1 left a work folder" >&2; exit 1; }
  local count
  count=$(find "$drive/MAILOUT" -maxdepth 1 -type f | wc -l)
  [[ $count == "$2" ]] || { echo "$1 left $count bundles of $2" >&2; exit 1; }
}

# Samples per measurement, one "WALL USER SYSTEM" line each.
declare -A samples
add_sample() { samples[$1]+="$2"$'\n'; }
sample() {
  local report
  report=$(timed "${@:2}") || exit 1
  add_sample "$1" "$report"
}
median() { printf '%s' "${samples[$1]}" | awk '{ print $'"${2:-1}"' }' | sort -n |
  awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
best() { printf '%s' "${samples[$1]}" | awk '{ print $'"${2:-1}"' }' | sort -n | head -1; }

echo "$made_main" >&2
echo "timing $reps repetitions ..." >&2
for ((rep = 1; rep <= reps; rep++)); do
  for n in $(printf '%s\n' "${sizes[@]}" | sort -nu); do
    fresh_drive "$n"
    sample "full$n" hopward_run
    check_drive hopward "$n"
    got=$(logged_messages)
    [[ $got == "${expected[$n]}" ]] || { echo "hopward traced $got messages of ${expected[$n]}" >&2; exit 1; }
    if [[ $n == "$bundles" ]]; then
      # The folder is unchanged now; each of these is quick, so take three.
      for _ in 1 2 3; do
        sample unchanged hopward_run
        sample ls list_folder
      done
      [[ $(logged_messages) == 0 ]] || { echo "the unchanged run traced messages" >&2; exit 1; }
    fi
    fresh_drive "$n"
    sample "floor$n" floor_loop
    check_drive "the Info-ZIP loop" "$n"
  done
  n=$bundles
  fresh_drive "$n"
  sample ours our_loop
  check_drive "the loop of our archivers" "$n"
  fresh_drive "$n"
  rm -f "$work/fsync.log"
  sample full_fsync_timed hopward_fsync_timed
  add_sample fsync_sum "$(awk -F'<' '/fsync|fdatasync/ && $NF ~ /^[0-9.]+>$/ { s += $NF; n++ }
    END { printf "%.3f %d", s, n }' "$work/fsync.log")"
  fresh_drive "$n"
  sample full_nofsync hopward_no_fsync
  check_drive "hopward without fsync" "$n"
  echo "  repetition $rep done" >&2
done

# Peak memory: /usr/bin/time reports the largest of the process and the
# children it waited for; the unchanged run starts none.
peak_of() { grep 'Maximum resident set size' "$1" | awk '{ print $NF }'; }
fresh_drive "$bundles"
hopward_time_v() {
  cd "$drive"
  DOSDRIVE_C=$drive COMSPEC=$work/b/hpwcmd GTPATH= HPWDAT= HPWLOG= NO_COLOR=1 \
    /usr/bin/time -v -o "$1" "$work/b/hopward" >/dev/null 2>&1
}
(hopward_time_v "$work/full.time")
(hopward_time_v "$work/unchanged.time")
peak_full=$(peak_of "$work/full.time")
peak_unchanged=$(peak_of "$work/unchanged.time")
switches=$(grep 'context switches' "$work/full.time" | awk '{ s += $NF } END { print s }')

# One full run with every command timed, through the timer as COMSPEC.
fresh_drive "$bundles"
export HPW_TIMER_REAL=$work/b/hpwcmd HPW_TIMER_LOG=$work/commands.log
timed_run=$(comspec=$work/t timed hopward_run) || exit 1
unset HPW_TIMER_REAL HPW_TIMER_LOG
check_drive "hopward under the timer" "$bundles"
read -r timed_wall _ <<<"$timed_run"
commands=$(wc -l <"$work/commands.log")
peak_own=$(awk '$2 > p { p = $2 } END { print p + 0 }' "$work/commands.log")

# The table.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT met") }'; }
triple() { echo "$(median "$1") / $(median "$1" 2) / $(median "$1" 3)"; }
cell() { printf '%.3f (%.3f)' "$(median "$1" "${2:-1}")" "$(best "$1" "${2:-1}")"; }
build_type=$(grep '^CMAKE_BUILD_TYPE:' "$build/CMakeCache.txt" 2>/dev/null | cut -d= -f2)

echo
echo "hopward whole-run benchmark, build $build (${build_type:-unknown})"
echo "$made_main" | sed "s|$work/g$bundles|drive|"
echo "times in seconds: median of $reps runs (best in brackets); unchanged run and ls -l: median of $((3 * reps))"
echo
printf '%-34s %-17s %-17s %-6s %s\n' "" "hopward" "measured against" "ratio" "target"
full_ratio=$(ratio "$(median "full$bundles")" "$(median "floor$bundles")")
printf '%-34s %-17s %-17s %-6s %s\n' "full run vs unzip/zip -m, arc x/m" "$(cell "full$bundles")" \
  "$(cell "floor$bundles")" "$full_ratio" "<= 1.2, $(verdict "$full_ratio" 1.2)"
same_ratio=$(ratio "$(median unchanged)" "$(median ls)")
printf '%-34s %-17s %-17s %-6s %s\n' "unchanged run vs ls -l" "$(cell unchanged)" "$(cell ls)" \
  "$same_ratio" "<= 5, $(verdict "$same_ratio" 5)"
echo
echo "peak memory (max RSS, /usr/bin/time -v):"
echo "  full run       $peak_full kB (largest of hopward and the archivers it ran; hopward itself: $peak_own kB)"
echo "  unchanged run  $peak_unchanged kB (hopward alone: it starts no command)"
echo
echo "growth of the full run with the number of bundles:"
printf '  %-8s %-17s %-12s %-17s %-12s %s\n' bundles hopward "ms/bundle" "archiver loop" "ms/bundle" ratio
first_per_bundle=
for n in $(printf '%s\n' "${sizes[@]}" | sort -nu); do
  per_bundle=$(awk -v t="$(median "full$n")" -v n="$n" 'BEGIN { printf "%.2f", 1000 * t / n }')
  floor_per_bundle=$(awk -v t="$(median "floor$n")" -v n="$n" 'BEGIN { printf "%.2f", 1000 * t / n }')
  first_per_bundle=${first_per_bundle:-$per_bundle}
  printf '  %-8s %-17s %-12s %-17s %-12s %s\n' "$n" "$(cell "full$n")" "$per_bundle" "$(cell "floor$n")" \
    "$floor_per_bundle" "$(ratio "$(median "full$n")" "$(median "floor$n")")"
done
growth=$(ratio "$per_bundle" "$first_per_bundle")
echo "  time per bundle at $bundles against at ${sizes[0]}: $growth (linear: about 1; target <= 1.2, $(verdict "$growth" 1.2))"
echo
echo "where the time of the full run ($bundles bundles) goes:"
printf '  %-44s %s\n' "hopward: wall / user / system (children in)" "$(triple "full$bundles")"
printf '  %-44s %s\n' "Info-ZIP loop: wall / user / system" "$(triple "floor$bundles")"
printf '  %-44s %s\n' "same loop with our archivers" "$(triple ours)"
printf '  %-44s %s\n' "hopward, fsync traced" "$(triple full_fsync_timed)"
printf '  %-44s %s  (%s s less)\n' "hopward, fsync a no-op (traced)" "$(triple full_nofsync)" \
  "$(awk -v a="$(median full_fsync_timed)" -v b="$(median full_nofsync)" 'BEGIN { printf "%.3f", a - b }')"
printf '  %-44s %s s in %s calls, %s of the run\n' "time inside fsync, timed call by call" \
  "$(median fsync_sum)" "$(median fsync_sum 2)" \
  "$(awk -v a="$(median fsync_sum)" -v b="$(median "full$bundles")" 'BEGIN { printf "%.0f%%", 100 * a / b }')"
printf '  %-44s %s\n' "context switches of the full run" "$switches"
echo "  commands started by one full run: $commands (one process each: hpwcmd runs erase itself and"
echo "  becomes the archiver otherwise); timed one by one through a timer (which adds a process to"
echo "  each), that run took $timed_wall s:"
awk -v wall="$timed_wall" '
  { kind = tolower($4); n[kind]++; t[kind] += $1; all += $1 }
  END {
    for (kind in n) printf "    %-10s %5d  %8.3f s  %6.3f ms each\n", kind, n[kind], t[kind], 1000 * t[kind] / n[kind]
  }' "$work/commands.log" | sort
awk -v wall="$timed_wall" '{ all += $1 }
  END { printf "    %-10s %5s  %8.3f s  (hopward itself, and starting the commands)\n", "the rest", "", wall - all }' \
  "$work/commands.log"
