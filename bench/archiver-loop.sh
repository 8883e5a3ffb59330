#!/usr/bin/env bash
# The archiver work of a full run and nothing else, as a plain shell loop:
# for every bundle of FOLDER (B0*, G0*), extract it into a work folder x,
# open each nested bundle found there the same way, then move every member
# back into its bundle and remove x. This is the least that any tool which
# runs outside archivers must do when every message of every bundle changes.
#
#   bench/archiver-loop.sh FOLDER             # Info-ZIP unzip / zip -m, arc x / arc m
#   bench/archiver-loop.sh FOLDER ours BIN    # pkunzip / pkzip -m-, pkxarc / pkarc -m
#
# The second form needs DOSDRIVE_C set to a drive that holds FOLDER.
# Prints the number of archiver processes it started.
set -euo pipefail
export LC_ALL=C
shopt -s nullglob

cd "${1:?usage: archiver-loop.sh FOLDER [ours BIN]}"
tools=${2:-info-zip}
bin=${3:-}
processes=0

extract() {
  local name=$1 zip=$2
  if [[ $tools == ours ]]; then
    if [[ $zip == 1 ]]; then
      "$bin/pkunzip" "..\\$name" 'M*.*' 'B*.*' 'G*.*' >/dev/null
    else
      "$bin/pkxarc" "..\\$name" 'M*.*' 'B*.*' 'G*.*' >/dev/null
    fi
  elif [[ $zip == 1 ]]; then
    # 11: a pattern that matches no member (no nested bundle).
    unzip -qq -o "../$name" 'M*' 'B*' 'G*' >/dev/null 2>&1 || (($? == 11))
  else
    arc x "../$name" </dev/null >/dev/null
  fi
  processes=$((processes + 1))
}

repack() {
  local name=$1 zip=$2
  if [[ $tools == ours ]]; then
    if [[ $zip == 1 ]]; then
      "$bin/pkzip" -m- "$name" 'x\*.*' >/dev/null
    else
      "$bin/pkarc" -m "$name" 'x\*.*' >/dev/null
    fi
  elif [[ $zip == 1 ]]; then
    zip -q -j -m "$name" x/* >/dev/null
  else
    arc m "$name" x/* </dev/null >/dev/null
  fi
  processes=$((processes + 1))
}

# Zip or ARC by the first four bytes, as the mail system tells them.
handle() {
  local name=$1 magic zip=0 inner
  IFS= read -r -N 4 magic <"$name" || true
  [[ $magic == $'PK\x03\x04' ]] && zip=1
  mkdir x
  cd x
  extract "$name" "$zip"
  for inner in B0* G0*; do
    handle "$inner"
  done
  cd ..
  repack "$name" "$zip"
  rmdir x
}

for name in B0* G0*; do
  handle "$name"
done
echo "$processes archiver processes"
