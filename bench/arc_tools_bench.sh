#!/usr/bin/env bash
# Times pkarc and pkxarc against Debian's arc on the same bundles: adding
# messages into new archives, then extracting archives that arc made.
# Each phase runs ROUNDS times, alternating the tools; the best time counts.
# Then the peak memory (/usr/bin/time's largest resident set) of pkxarc
# extracting and pkarc packing again one member of a single 64 MiB line
# with no line end (arc packs it to 27 kB), and with HPW_BENCH_BIG_MEMBERS=1
# also 100 members of 4 MB and one of 255 MiB.
# Usage: bench/arc_tools_bench.sh [BUILD_DIR] [BUNDLES] [MESSAGES_PER_BUNDLE] [ROUNDS]
set -euo pipefail

build=${1:-build}
bundles=${2:-200}
messages=${3:-20}
rounds=${4:-3}
bin=$(cd "$build/bin" && pwd)
for tool in "$bin/pkarc" "$bin/pkxarc" "$(command -v arc)" /usr/bin/time; do
  [[ -x $tool ]] || { echo "missing $tool" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export DOSDRIVE_C=$work
mkdir -p "$work/SRC"

# Messages of a few KB: header lines, word text, an origin line.
python3 - "$work/SRC" "$bundles" "$messages" <<'PY'
import os, random, sys
root, bundles, messages = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
words = ("the route of this message passes through net node hub origin bundle "
         "mail echo reply thanks hello everyone today system sysop file area").split()
rnd = random.Random(2026)
for b in range(bundles):
    folder = os.path.join(root, "B%03d" % b)
    os.makedirs(folder)
    for m in range(messages):
        lines = ["From: Sysop %d" % rnd.randrange(1000), "To: All", "Subj: note %d" % m, ""]
        size = rnd.randrange(1500, 6000)
        text = []
        while sum(len(w) + 1 for w in text) < size:
            text.append(rnd.choice(words))
        lines += [" ".join(text[i:i + 12]) for i in range(0, len(text), 12)]
        lines.append(" * Origin: somewhere (%d/%d)" % (rnd.randrange(1, 999), rnd.randrange(1, 999)))
        with open(os.path.join(folder, "M%03d.MSG" % m), "wb") as out:
            out.write(("\r\n".join(lines) + "\r\n").encode())
PY

# Wall time and CPU time (user + system, children included) of a phase.
TIMEFORMAT='%R %U %S'
timed() { { time "$@" >/dev/null; } 2>&1 | awk '{ printf "%s %.3f", $1, $2 + $3 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

add_arc() {
  for dir in "$work"/SRC/B*; do
    (cd "$dir" && arc a "$work/ARC/$(basename "$dir").ARC" ./*.MSG </dev/null >/dev/null)
  done
}
add_pkarc() {
  for dir in "$work"/SRC/B*; do
    (cd "$dir" && "$bin/pkarc" "..\\..\\PK\\$(basename "$dir").ARC" '*.MSG' >/dev/null)
  done
}
extract_arc() {
  for archive in "$work"/ARC/*.ARC; do
    local out="$work/OUTARC/$(basename "$archive" .ARC)"
    mkdir "$out"
    (cd "$out" && arc x "$archive" </dev/null >/dev/null)
  done
}
extract_pkxarc() {
  for archive in "$work"/ARC/*.ARC; do
    local name
    name=$(basename "$archive")
    mkdir "$work/OUTPK/${name%.ARC}"
    (cd "$work/OUTPK/${name%.ARC}" && "$bin/pkxarc" "..\\..\\ARC\\$name" >/dev/null)
  done
}

# "wall cpu" of the better of two timings (by wall time).
best() { if [[ -z $1 ]] || awk -v a="$2" -v b="$1" 'BEGIN { exit !(a + 0 < b + 0) }'; then echo "$2"; else echo "$1"; fi; }
arc_add= pk_add= arc_x= pk_x=
for ((round = 0; round < rounds; ++round)); do
  rm -rf "$work/ARC" "$work/PK" "$work/OUTARC" "$work/OUTPK"
  mkdir -p "$work/ARC" "$work/PK" "$work/OUTARC" "$work/OUTPK"
  arc_add=$(best "$arc_add" "$(timed add_arc)")
  pk_add=$(best "$pk_add" "$(timed add_pkarc)")
  arc_x=$(best "$arc_x" "$(timed extract_arc)")
  pk_x=$(best "$pk_x" "$(timed extract_pkxarc)")
done
read -r arc_add_wall arc_add_cpu <<<"$arc_add"
read -r pk_add_wall pk_add_cpu <<<"$pk_add"
read -r arc_x_wall arc_x_cpu <<<"$arc_x"
read -r pk_x_wall pk_x_cpu <<<"$pk_x"

# The results must agree before the times mean anything.
diff -r "$work/OUTARC" "$work/OUTPK" >/dev/null || { echo "extracted files differ" >&2; exit 1; }
arc_bytes=$(cat "$work"/ARC/*.ARC | wc -c)
pk_bytes=$(cat "$work"/PK/*.ARC | wc -c)

echo "$bundles bundles of $messages messages, best of $rounds; times in seconds, wall / cpu"
printf "add:     arc %s / %s  pkarc  %s / %s  ratio wall %s cpu %s  (archive bytes %s)\n" \
  "$arc_add_wall" "$arc_add_cpu" "$pk_add_wall" "$pk_add_cpu" \
  "$(ratio "$pk_add_wall" "$arc_add_wall")" "$(ratio "$pk_add_cpu" "$arc_add_cpu")" \
  "$(ratio "$pk_bytes" "$arc_bytes")"
printf "extract: arc %s / %s  pkxarc %s / %s  ratio wall %s cpu %s\n" \
  "$arc_x_wall" "$arc_x_cpu" "$pk_x_wall" "$pk_x_cpu" \
  "$(ratio "$pk_x_wall" "$arc_x_wall")" "$(ratio "$pk_x_cpu" "$arc_x_cpu")"
# pkarc flushes each new archive to disk before it renames it over the old
# one (arc does not), so on a real disk its wall time includes that wait.

# Peak memory: NAME, then a command that fills "$work/MEM/IN" with the files.
peak_memory() {
  local name=$1 x_kb a_kb
  shift
  rm -rf "$work/MEM"
  mkdir -p "$work/MEM/IN" "$work/MEM/OUT/X"
  "$@"
  (cd "$work/MEM/IN" && arc aq ../IN.ARC ./* >/dev/null)
  rm -rf "$work/MEM/IN"
  (cd "$work/MEM/OUT/X" && /usr/bin/time -f %M -o "$work/MEM/x.kb" "$bin/pkxarc" "..\\..\\IN.ARC" >/dev/null) ||
    { echo "pkxarc failed on $name" >&2; exit 1; }
  (cd "$work/MEM/OUT" && /usr/bin/time -f %M -o "$work/MEM/a.kb" "$bin/pkarc" -m NEW.ARC 'X\*.*' >/dev/null) ||
    { echo "pkarc failed on $name" >&2; exit 1; }
  [[ -z $(ls "$work/MEM/OUT/X") ]] || { echo "pkarc left files on $name" >&2; exit 1; }
  x_kb=$(cat "$work/MEM/x.kb")
  a_kb=$(cat "$work/MEM/a.kb")
  printf "peak memory, %-26s pkxarc %7s kB  pkarc %7s kB  (archive %s bytes)\n" "$name:" "$x_kb" "$a_kb" \
    "$(stat -c %s "$work/MEM/IN.ARC")"
}
one_line() { head -c $((64 << 20)) /dev/zero | tr '\0' x >"$work/MEM/IN/LINE.TXT"; }
four_mb_members() {
  python3 - "$work/MEM/IN" <<'PY'
import random, sys
rnd = random.Random(5)
words = "the route of this message passes through net node hub origin bundle mail".split()
text = " ".join(rnd.choice(words) for _ in range(800000))
for i in range(100):
    body = (text[i * 7:] + text)[:4000000]
    with open("%s/M%05d.TXT" % (sys.argv[1], i), "w") as out:
        out.write("\r\n".join(body[j:j + 70] for j in range(0, len(body), 70)))
PY
}
large_member() { head -c $((255 << 20)) /dev/zero | tr '\0' y >"$work/MEM/IN/LARGE.TXT"; }
peak_memory "one 64 MiB line" one_line
if [[ ${HPW_BENCH_BIG_MEMBERS:-0} == 1 ]]; then
  peak_memory "100 members of 4 MB" four_mb_members
  peak_memory "one member of 255 MiB" large_member
fi
