# The set-up the whole-run benchmarks share; sourced, not run.
#
#   bench_setup BUILD_DIR PREFIX TOOL...
#
# Sets bin (the build's programs), work (a fresh /tmp/PREFIXXXXXXX folder,
# removed on exit) with the short link work/b to the programs, since
# COMSPEC and every DOS path hold 80 bytes, and drive (work/d, the drive the
# runs use). Stops when the build or one of the named tools is missing.
bench_setup() {
  local build=$1 prefix=$2 tool
  shift 2
  bin=$(cd "$build/bin" 2>/dev/null && pwd) || { echo "no $build/bin: build first" >&2; exit 1; }
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 1; }
  done
  work=$(mktemp -d "/tmp/${prefix}XXXXXX")
  trap 'cd /; rm -rf "$work"' EXIT
  ln -s "$bin" "$work/b"
  drive=$work/d
}

# Replaces the drive by a fresh copy of the generated folder work/gNAME;
# the sync keeps the copy's write-back out of the run timed next.
fresh_drive() {  # NAME
  cd /
  rm -rf "$drive"
  cp -a "$work/g$1" "$drive"
  sync
}

# Runs the command in the drive's root with hopward's environment: the
# drive, the interpreter (comspec when set), the log and the database in
# the root, no colour.
in_drive() {  # COMMAND...
  cd "$drive"
  DOSDRIVE_C=$drive COMSPEC=${comspec:-$work/b/hpwcmd} GTPATH= HPWDAT= HPWLOG= NO_COLOR=1 "$@"
}
