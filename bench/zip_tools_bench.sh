#!/usr/bin/env bash
# Times pkunzip and pkzip against Info-ZIP unzip and zip -m doing the same
# work on the same mail bundles, and prints how long ours take relative to
# theirs (a ratio above 1.00 means ours are slower).
#
#   bench/zip_tools_bench.sh [BIN_DIR] [BUNDLES] [MESSAGES] [MESSAGE_BYTES]
#   bench/zip_tools_bench.sh BIN_DIR --memory
#
# BIN_DIR defaults to build/bin beside this script's folder. With --memory
# it measures instead the peak resident size (/usr/bin/time) and the time of
# pkzip -m- and pkunzip, each run through hpwcmd as the mail system runs
# them, on one file of each shape around the whole-deflate bound: the 10 MB
# message of the benchmarks, text and noise of 10 MiB and one byte more, a
# 4 MB text, and one line of 64 MiB; each file is checked after the round
# trip.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)

memory_shapes() {
  command -v /usr/bin/time >/dev/null || { echo "needs /usr/bin/time" >&2; exit 1; }
  local mib=$((1 << 20))
  work=$(mktemp -d /tmp/hpwzmXXXXXX)
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/d/X" "$work/src"
  HPW_BENCH_KIND=zip HPW_BENCH_NESTING=0 "$here/make-outbound.sh" "$work/g" 1 1 10000000 >/dev/null
  unzip -q -o -d "$work/src" "$work"/g/MAILOUT/* && mv "$work"/src/MSG* "$work/src/text10mb"
  local text=$work/src/text10mb
  cat "$text" "$text" >"$work/twice"
  head -c $((10 * mib)) "$work/twice" >"$work/src/text-bound"
  head -c $((10 * mib + 1)) "$work/twice" >"$work/src/text-bound+1"
  rm "$work/twice"
  head -c $((10 * mib)) /dev/urandom >"$work/src/noise-bound"
  head -c $((10 * mib + 1)) /dev/urandom >"$work/src/noise-bound+1"
  head -c 4000000 "$text" >"$work/src/text4mb"
  head -c $((64 * mib)) /dev/zero | tr '\0' x >"$work/src/line64mib"
  printf '%-14s %10s %9s %10s %9s %11s\n' shape pkzip_kB pkzip_s pkunzip_kB pkunzip_s archive_B
  local shape
  for shape in text10mb text-bound text-bound+1 noise-bound noise-bound+1 text4mb line64mib; do
    rm -f "$work/d/B0X.001" "$work"/d/X/*
    cp "$work/src/$shape" "$work/d/X/MSG00001.TXT"
    (cd "$work/d" && DOSDRIVE_C=$work/d /usr/bin/time -f '%M %e' -o "$work/zip.time" \
      "$bin/hpwcmd" '/c pkzip -m- B0X.001 X\*.*' >/dev/null)
    (cd "$work/d/X" && DOSDRIVE_C=$work/d /usr/bin/time -f '%M %e' -o "$work/unzip.time" \
      "$bin/hpwcmd" '/c pkunzip ..\B0X.001 >TXT')
    cmp -s "$work/src/$shape" "$work/d/X/MSG00001.TXT" || { echo "$shape: round trip differs" >&2; exit 1; }
    read -r zip_kb zip_s <"$work/zip.time"
    read -r unzip_kb unzip_s <"$work/unzip.time"
    printf '%-14s %10s %9s %10s %9s %11s\n' "$shape" "$zip_kb" "$zip_s" "$unzip_kb" "$unzip_s" \
      "$(stat -c %s "$work/d/B0X.001")"
  done
}
if [[ ${2:-} == --memory ]]; then
  memory_shapes
  exit 0
fi
bundles=${2:-200}
messages=${3:-20}
message_bytes=${4:-3000}
for tool in pkunzip pkzip; do
  [ -x "$bin/$tool" ] || { echo "no $bin/$tool: build first" >&2; exit 1; }
done
command -v zip >/dev/null && command -v unzip >/dev/null || { echo "needs Info-ZIP zip and unzip" >&2; exit 1; }

work=$(mktemp -d /tmp/hpwbench.XXXXXX)
trap 'rm -rf "$work"' EXIT
export DOSDRIVE_C=$work

# One folder of messages per bundle, so both sides pack the same bytes.
make_messages() {
  local folder=$1 bundle=$2
  mkdir -p "$folder"
  for ((m = 1; m <= messages; m++)); do
    awk -v b="$bundle" -v m="$m" -v n="$message_bytes" -v r="$RANDOM" 'BEGIN {
      for (text = ""; length(text) < n; i++) text = text "Bundle " b " message " m " line " i ": the quick brown fox " r "\r\n"
      printf "%s", substr(text, 1, n) }' >"$folder/M$(printf '%07d' "$m").TXT"
  done
}

echo "making $bundles bundles of $messages messages of $message_bytes bytes in $work"
mkdir -p "$work/SRC" "$work/OURS" "$work/THEIRS"
for ((b = 1; b <= bundles; b++)); do
  name=$(printf 'B0%03d%03d.001' "$b" "$b")
  make_messages "$work/SRC/$b" "$b"
  (cd "$work/SRC/$b" && zip -q -X "$work/OURS/$name" M*.TXT)
  cp "$work/OURS/$name" "$work/THEIRS/$name"
done

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }

# Extraction as the mail system runs it: inside x, the listing into txt.
extract_ours() {
  cd "$work/OURS"
  for name in B0*.001; do
    mkdir x && cd x
    "$bin/pkunzip" "..\\$name" 'M*.*' 'B*.*' 'G*.*' >TXT
    cd .. && rm -rf x
  done
}
extract_theirs() {
  cd "$work/THEIRS"
  for name in B0*.001; do
    mkdir x && cd x
    # unzip answers 11 for the patterns that match nothing (no B*, G* here).
    unzip -o "../$name" 'M*' 'B*' 'G*' >txt 2>&1 || [ $? -eq 11 ]
    cd .. && rm -rf x
  done
}

# Re-packing: every message of x replaces its member and leaves x.
repack_ours() {
  cd "$work/OURS"
  local b=0
  for name in B0*.001; do
    b=$((b + 1))
    cp -p "$work/SRC/$b"/* x/
    "$bin/pkzip" -m- "$name" 'x\*.*' >/dev/null
  done
}
repack_theirs() {
  cd "$work/THEIRS"
  local b=0
  for name in B0*.001; do
    b=$((b + 1))
    cp -p "$work/SRC/$b"/* x/
    zip -q -j -m "$name" x/* >/dev/null
  done
}

ratio_line() {
  local label=$1 ours=$2 theirs=$3
  awk -v l="$label" -v o="$ours" -v t="$theirs" \
    'BEGIN { printf "%-8s ours %7.3f s   Info-ZIP %7.3f s   ratio %.2f\n", l, o, t, o / t }'
}

run_timed() {
  local start end
  start=$(now); ( "$1" ); end=$(now)
  elapsed "$start" "$end"
}

t_ours=$(run_timed extract_ours)
t_theirs=$(run_timed extract_theirs)
ratio_line extract "$t_ours" "$t_theirs"

mkdir -p "$work/OURS/x" "$work/THEIRS/x"
t_ours=$(run_timed repack_ours)
t_theirs=$(run_timed repack_theirs)
ratio_line repack "$t_ours" "$t_theirs"
