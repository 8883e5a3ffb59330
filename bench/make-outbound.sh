#!/usr/bin/env bash
# Makes a BBS drive with a synthetic outbound folder for the benchmarks:
# SCHEDULE.BBS (own address 101/205) and MAILOUT holding BUNDLES bundles,
# odd-numbered ones zip (Info-ZIP zip), even-numbered ones ARC (Debian arc).
#
#   bench/make-outbound.sh DRIVE BUNDLES MESSAGES MESSAGE_BYTES [SEED]
#
# Every bundle holds MESSAGES messages of about MESSAGE_BYTES bytes each.
# About one bundle in four also holds a nested bundle of MESSAGES/4
# messages (at least one), and about one nested bundle in three holds a
# third level of the same size; a nested bundle is of the other archive
# kind half of the time. Messages carry From/To/Subject lines, body lines
# of varied length, a tear line and an origin line; some have a Route line
# in front of the origin line (continued, leaving, changed or with gaps),
# some have one that a blank line cuts off, some none, and about one in six
# has a name ending in our node.net, 205.101. The same SEED (default 7)
# gives the same bundles byte for byte: every file gets one fixed time.
# HPW_BENCH_KIND=zip or arc makes every bundle, nested ones too, of that
# kind; HPW_BENCH_NESTING=0 makes no nested bundles.
set -euo pipefail

usage="usage: make-outbound.sh DRIVE BUNDLES MESSAGES MESSAGE_BYTES [SEED]"
drive=${1:?$usage}
bundles=${2:?$usage}
messages=${3:?$usage}
message_bytes=${4:?$usage}
seed=${5:-7}
for number in "$bundles" "$messages" "$message_bytes" "$seed"; do
  [[ $number =~ ^[0-9]+$ ]] || { echo "$usage" >&2; exit 2; }
done
# Three letters name a bundle, so there are at most 26^3 of them.
((bundles >= 1 && bundles <= 17576 && messages >= 1)) || { echo "$usage" >&2; exit 2; }
command -v zip >/dev/null && command -v arc >/dev/null || { echo "needs Info-ZIP zip and Debian arc" >&2; exit 1; }

fixed_time=202601051000   # [[CC]YY]MMDDhhmm for touch -t
rm -rf "$drive"
mkdir -p "$drive/MAILOUT"
drive=$(cd "$drive" && pwd)
printf 'NET=101\r\nNODE=205\r\n' >"$drive/SCHEDULE.BBS"
staging=$(mktemp -d /tmp/hpwgXXXXXX)
trap 'rm -rf "$staging"' EXIT

# The plan, from bash's seeded RANDOM: one line per bundle to pack, inner
# bundles before the bundle that holds them, so packing can go in order:
#   FOLDER KIND NAME MESSAGES NET/NODE PARENT_FOLDER
# Top-level bundles have "-" as parent folder.
RANDOM=$seed
letters=ABCDEFGHIJKLMNOPQRSTUVWXYZ
inner_messages=$((messages / 4 > 0 ? messages / 4 : 1))
only_kind=${HPW_BENCH_KIND:-}
other_kind() {
  if [[ -n $only_kind ]]; then echo "$only_kind"; elif [[ $1 == zip ]]; then echo arc; else echo zip; fi
}
plan=()
folders=()
nested=0
for ((b = 1; b <= bundles; b++)); do
  i=$((b - 1))
  code=${letters:i / 676 % 26:1}${letters:i / 26 % 26:1}${letters:i % 26:1}
  prefix=$((RANDOM % 3 == 0 ? 1 : 0))
  prefix=$([[ $prefix == 1 ]] && echo G0 || echo B0)
  net=$((RANDOM % 5 == 0 ? 100 : 101))
  node=$((300 + RANDOM % 100))
  kind=$([[ $((b % 2)) == 1 ]] && echo zip || echo arc)
  [[ -n $only_kind ]] && kind=$only_kind
  top=$staging/$b
  folders+=("$top")
  if ((RANDOM % 4 == 0)) && [[ ${HPW_BENCH_NESTING:-1} != 0 ]]; then
    nested=$((nested + 1))
    inner_kind=$kind
    ((RANDOM % 2 == 0)) && inner_kind=$(other_kind "$kind")
    inner=$top/n
    folders+=("$inner")
    if ((RANDOM % 3 == 0)); then
      deep_kind=$inner_kind
      ((RANDOM % 2 == 0)) && deep_kind=$(other_kind "$inner_kind")
      folders+=("$inner/n")
      plan+=("$inner/n $deep_kind $(printf 'B0D%05d.%03d' "$nested" "$net") $inner_messages $net/$node $inner")
    fi
    plan+=("$inner $inner_kind $(printf 'G0N%05d.%03d' "$nested" "$net") $inner_messages $net/$node $top")
  fi
  plan+=("$top $kind $prefix$code$node.$net $messages $net/$node -")
done
mkdir -p "${folders[@]}"

# All message texts in one awk process. Names are MSGnnnnn.TXT, or
# Mnnnn205.101 (ending in our node.net); the number runs over the drive.
printf '%s\n' "${plan[@]}" | awk -v seed="$seed" -v size="$message_bytes" '
BEGIN {
  srand(seed)
  nwords = split("the mail bundle went out at night and came back with news from every node " \
    "in our net please reply soon regards sysop echo area file list weekend board " \
    "hub route packet thanks hello everyone today modem call schedule archive " \
    "message origin zone point upload download request new old a of to is it", words, " ")
  nfirst = split("Ann Bert Carl Dora Ede Fritz Greta Hans Ilse Jon Karin Lutz Mia Nils Olga Paul", first, " ")
  nlast = split("Harbour Klee Dorn Fenn Gram Hall Iver Jansen Krug Lang Moor Nagel Ost Pohl", last, " ")
  nboard = split("Tolvane|Harbour Light|Night Owl|Blue Moon|Kestrel|Lantern|Old Mill", board, "|")
  serial = 0
}
function pick(n) { return int(rand() * n) + 1 }
function person() { return first[pick(nfirst)] " " last[pick(nlast)] }
function line_of(width,   text, w) {
  text = words[pick(nwords)]
  while (length(text) < width) { w = words[pick(nwords)]; text = text " " w }
  return text
}
# The Route line (or none) in front of the origin line; dest is net/node.
function route_lines(dest,   r) {
  r = rand()
  if (r < 0.35) return ""
  if (r < 0.55) return "  Route: 100/1m9 101/205\r\n"
  if (r < 0.70) return "Route: 101/205 " dest "\r\n"
  if (r < 0.80) return "  Route: 100/1m9 101/205w8 101/400\r\n"
  if (r < 0.92) return "  Route: 100/1 7 /9\r\n"
  return "  Route: 100/1m9 100/7su22\r\n\r\n"
}
# The text goes out line by line: building a long message in one string
# would take time that grows with the square of its size.
function write_message(file, dest,   text, tail, width, lines, written) {
  text = "From: " person() "\r\nTo: " (rand() < 0.2 ? "All" : person()) "\r\n" \
         "Subject: " line_of(10 + pick(30)) "\r\n\r\n"
  tail = "--- Hopmail 2.1\r\n" route_lines(dest) \
         ".ORIGIN: " board[pick(nboard)] " BBS, " line_of(5 + pick(25)) " (" (99 + pick(3)) "/" pick(400) ")\r\n"
  lines = 0
  written = length(text)
  printf "%s", text > file
  while (written + length(tail) < size) {
    width = pick(10) <= 2 ? pick(20) : 30 + pick(45)
    if (pick(12) == 1) text = "> " line_of(width) "\r\n"
    else text = line_of(width) "\r\n"
    if (++lines % (4 + pick(6)) == 0) text = text "\r\n"
    printf "%s", text > file
    written += length(text)
  }
  printf "%s", tail > file
  close(file)
}
{
  folder = $1; count = $4; dest = $5
  for (m = 1; m <= count; m++) {
    serial = (serial + 1) % 10000
    if (pick(6) == 1) name = sprintf("M%04d205.101", serial)
    else name = sprintf("MSG%05d.TXT", serial)
    write_message(folder "/" name, dest)
  }
}'

# Pack in plan order: members get the fixed time first, so that the same
# seed makes the same bytes.
for line in "${plan[@]}"; do
  read -r folder kind name _ _ parent <<<"$line"
  cd "$folder"
  touch -t "$fixed_time" M*
  members=(M* $(compgen -G 'G0*' || true) $(compgen -G 'B0*' || true))
  if [[ $kind == zip ]]; then
    zip -q -X "$name" "${members[@]}"
  else
    arc a "$name" "${members[@]}" </dev/null >/dev/null
  fi
  touch -t "$fixed_time" "$name"
  if [[ $parent == - ]]; then
    mv "$name" "$drive/MAILOUT/"
  else
    mv "$name" "$parent/"
  fi
done
cd /
chmod 644 "$drive"/MAILOUT/*
total=0
for line in "${plan[@]}"; do
  read -r _ _ _ count _ <<<"$line"
  total=$((total + count))
done
kinds="$(((bundles + 1) / 2)) zip, $((bundles / 2)) ARC"
[[ -n $only_kind ]] && kinds="all $only_kind"
echo "made $drive: $bundles bundles ($kinds), $nested with a nested bundle;" \
  "$total messages of about $message_bytes bytes in all"
