#!/usr/bin/env bash
# The performance targets, each measured side by side in one run: hopward
# against the plain archiver loop (archiver-loop.sh: Info-ZIP unzip/zip -m,
# arc x/arc m) on the same synthetic drive, and an unchanged run against
# ls -l of the folder; then the peak memory of any program of a full run on
# a 100 MB bundle and on bundles of one message that is one line of 64 MB.
# Prints one line per figure with its target.
#
#   bench/targets-bench.sh BUILD_DIR [REPS]
#
# REPS (default 3) runs of each side, interleaved; the median counts. Works
# in a /tmp/hpwtXXXXXX folder and removes it. Takes about six minutes.
set -euo pipefail
export LC_ALL=C

build=${1:?usage: targets-bench.sh BUILD_DIR [REPS]}
reps=${2:-3}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=bench-setup.sh
source "$here/bench-setup.sh"
bench_setup "$build" hpwt zip unzip arc /usr/bin/time

make_drive() {  # NAME KIND NESTING BUNDLES MESSAGES BYTES
  HPW_BENCH_KIND=$2 HPW_BENCH_NESTING=$3 "$here/make-outbound.sh" "$work/g$1" "$4" "$5" "$6" >/dev/null
}
hopward_run() { in_drive "$work/b/hopward" >/dev/null 2>&1; }
floor_loop() { "$here/archiver-loop.sh" "$drive/MAILOUT" >/dev/null; }
list_folder() { ls -l "$drive/MAILOUT" >/dev/null; }
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" || { echo "$* failed" >&2; exit 1; }
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
verdict() { awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "NOT met") }'; }

# Full runs of a drive against the loop: "HOPWARD LOOP" medians.
full_against_loop() {
  local ours=() theirs=()
  for ((rep = 0; rep < reps; rep++)); do
    fresh_drive "$1"
    ours+=("$(seconds hopward_run)")
    [[ ! -e $drive/MAILOUT/x ]] || { echo "hopward left a work folder on $1" >&2; exit 1; }
    fresh_drive "$1"
    theirs+=("$(seconds floor_loop)")
  done
  echo "$(printf '%s\n' "${ours[@]}" | median) $(printf '%s\n' "${theirs[@]}" | median)"
}

row() {  # FIGURE OURS THEIRS TARGET
  local r
  r=$(ratio "$2" "$3")
  printf '%-46s %9.3f s %9.3f s %6s  <= %s %s\n' "$1" "$2" "$3" "$r" "$4" "$(verdict "$r" "$4")"
}

echo "making the drives in $work ..." >&2
make_drive zip60 zip 1 60 20 3000
make_drive zip400 zip 1 400 20 3000
make_drive arc60 arc 1 60 20 3000
make_drive mixed60 "" 1 60 20 3000
make_drive m20 zip 0 1 20 3000
make_drive m1300 zip 0 1 1300 3000
make_drive m5000 zip 0 1 5000 3000
make_drive big zip 0 1 1 10000000
make_drive same200 "" 1 200 20 3000
make_drive mem_zip zip 0 1 100 4000000
make_drive mem_arc arc 0 1 100 4000000
# Hostile: the one message is a single line of 64 MiB with no line end, which
# packs to a few hundred kB.
long_line_drive() {  # NAME KIND
  make_drive "$1" "$2" 0 1 1 3000
  local mailout=$work/g$1/MAILOUT bundle
  bundle=$(ls "$mailout")
  rm -f "$mailout/$bundle"
  mkdir "$work/line"
  head -c $((64 << 20)) /dev/zero | tr '\0' x >"$work/line/MSG00001.TXT"
  if [[ $2 == zip ]]; then
    (cd "$work/line" && zip -q -X "$mailout/$bundle" MSG00001.TXT)
  else
    (cd "$work/line" && arc aq "$mailout/$bundle" MSG00001.TXT >/dev/null)
  fi
  rm -rf "$work/line"
}
long_line_drive line_zip zip
long_line_drive line_arc arc

printf '%-46s %11s %11s %6s  %s\n' "figure (median of $reps)" hopward against ratio target
for name in zip60 zip400 arc60 mixed60; do
  read -r ours theirs <<<"$(full_against_loop "$name")"
  row "full run / shell loop, $name" "$ours" "$theirs" 0.6
done
read -r ours20 theirs20 <<<"$(full_against_loop m20)"
read -r ours1300 theirs1300 <<<"$(full_against_loop m1300)"
read -r ours5000 theirs5000 <<<"$(full_against_loop m5000)"
row "one bundle of 20 messages / shell loop" "$ours20" "$theirs20" 1.0
row "one bundle of 1300 messages / shell loop" "$ours1300" "$theirs1300" 1.0
row "one bundle of 5000 messages / shell loop" "$ours5000" "$theirs5000" 1.0
# Flat: a message of a large bundle costs no more than one of a small one.
per20=$(awk -v t="$ours20" 'BEGIN { printf "%.4f", t / 20 * 1000 }')
for count in 1300 5000; do
  eval "total=\$ours$count"
  per=$(awk -v t="$total" -v n="$count" 'BEGIN { printf "%.4f", t / n * 1000 }')
  growth=$(ratio "$per" "$per20")
  printf '%-46s %9.3f ms %8.3f ms %6s  <= 1.0 %s\n' "ms per message at $count / at 20" "$per" "$per20" \
    "$growth" "$(verdict "$growth" 1.0)"
done
read -r ours theirs <<<"$(full_against_loop big)"
row "one 10 MB message / shell loop" "$ours" "$theirs" 0.6

fresh_drive same200
hopward_run
same=() listed=()
for ((rep = 0; rep < 3 * reps; rep++)); do
  same+=("$(seconds hopward_run)")
  listed+=("$(seconds list_folder)")
done
row "unchanged run / ls -l, 200 bundles" "$(printf '%s\n' "${same[@]}" | median)" \
  "$(printf '%s\n' "${listed[@]}" | median)" 1.0

# /usr/bin/time reports the largest resident set of hopward and of every
# program it waited for, through hpwcmd, down to the archivers.
for name in mem_zip mem_arc line_zip line_arc; do
  fresh_drive "$name"
  in_drive /usr/bin/time -v -o "$work/$name.time" "$work/b/hopward" >/dev/null 2>&1 ||
    { echo "hopward failed on the $name drive" >&2; exit 1; }
  peak=$(grep 'Maximum resident set size' "$work/$name.time" | awk '{ print $NF }')
  size=$(stat -c %s "$work/g$name"/MAILOUT/*)
  printf '%-46s %9d kB %9d kB bundle  <= 16384 kB %s\n' "peak memory of any program, $name" \
    "$peak" $((size / 1024)) "$( ((peak <= 16384)) && echo met || echo 'NOT met')"
done
