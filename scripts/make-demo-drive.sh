#!/usr/bin/env bash
# Makes a sample BBS drive: SCHEDULE.BBS (own address 101/205) and a
# MAILOUT folder with zip and ARC bundles made by Info-ZIP zip and arc, one
# of them holding a nested bundle.
#   make-demo-drive.sh FOLDER
set -euo pipefail
drive=${1:?usage: make-demo-drive.sh FOLDER}
rm -rf "$drive"
mkdir -p "$drive/MAILOUT"
printf 'NET=101\r\nNODE=205\r\n' >"$drive/SCHEDULE.BBS"

staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT

# message FILE FROM TO ROUTE: a message with an optional Route line.
message() {
  local file=$1 from=$2 to=$3 route=$4
  {
    printf 'From: %s\r\nTo: %s\r\n' "$from" "$to"
    printf 'Subject: Outbound mail for the weekend\r\n\r\n'
    printf 'Hello %s, here is the file list you asked for.\r\n' "$to"
    printf 'See you on the board.\r\n--- \r\n'
    [ -n "$route" ] && printf '  Route: %s\r\n' "$route"
    printf '.ORIGIN: Tolvane BBS, the Hopwarden node (101/205)\r\n'
  } >"$staging/$file"
}

# A zip bundle for 101/300: a new message, one routed through us before, and
# one written here (its name ends in our node.net, 205.101).
message MSG00001.TXT "Ann Harbour" "Bert Klee" ""
message MSG00002.TXT "Carl Dorn" "All" "100/1m9 101/205"
message MSG00205.101 "Sysop" "Bert Klee" ""
(cd "$staging" && zip -q -X B0AAA300.101 MSG00001.TXT MSG00002.TXT MSG00205.101 && rm MSG0000?.TXT MSG00205.101)
mv "$staging/B0AAA300.101" "$drive/MAILOUT/"

# An ARC bundle for 101/400 holding a message and a nested zip bundle.
message MSG00003.TXT "Dora Fenn" "Ede Gram" "100/1 7 /9"
(cd "$staging" && zip -q -X B0INNER1.101 MSG00003.TXT && rm MSG00003.TXT)
message MSG00004.TXT "Fritz Hall" "Ann Harbour" "101/205 101/400"
(cd "$staging" && arc a G0BBB400.101 MSG00004.TXT B0INNER1.101 >/dev/null && rm MSG00004.TXT B0INNER1.101)
mv "$staging/G0BBB400.101" "$drive/MAILOUT/"

echo "Sample drive ready in $drive"
