#!/usr/bin/env bash
# Times pkunzip and pkzip against Info-ZIP unzip and zip -m doing the same
# work on the same mail bundles, and prints how long ours take relative to
# theirs (a ratio above 1.00 means ours are slower).
#
#   bench/zip_tools_bench.sh [BIN_DIR] [BUNDLES] [MESSAGES] [MESSAGE_BYTES]
#
# BIN_DIR defaults to build/bin beside this script's folder.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)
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
