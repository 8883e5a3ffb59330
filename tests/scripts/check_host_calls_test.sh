#!/usr/bin/env bash
# scripts/check-host-calls.sh on small trees: calls through the table,
# members and functions of like names, comments and strings pass; each
# direct host call fails, named by file, line and call.
#
#   tests/scripts/check_host_calls_test.sh PATH-OF-check-host-calls.sh
set -uo pipefail
check=$1
# shellcheck source=planted_trees.sh
source "$(dirname "$0")/planted_trees.sh"

make_clean_tree() {
  local tree=$1
  mkdir -p "$tree"/src/platform "$tree"/tools/zip
  cat >"$tree/src/platform/file_ops-posix.cc" <<'CODE'
int PosixOpen(const char* p) { return open(p, O_RDONLY); }
CODE
  cat >"$tree/tools/zip/zip_io.cc" <<'CODE'
// open() and stat() are named in this comment only.
int a = ActiveFileOps().Open(path, kOpenRead, &fd);
int b = stream.read(buffer, 4);
int c = file->close();
int d = ReadFolder("x"), e = my_stat(f), g = Reopen(h);
const char* t = "cannot open(x) or rename(y)";
CODE
}

# The check's output must hold the named line whole.
expect_check() {
  local out got
  out=$("$check" "$work/$1" 2>/dev/null)
  got=$?
  expect_outcome "$1" "$2" "$got" "$out" "${3:-}" -x
}

make_clean_tree "$work/clean"
expect_check clean 0

# name | file | its text | the line the check prints
plant_cases <<'CASES'
plain_open|tools/zip/zip_io.cc|  int fd = open(path, O_RDONLY);|tools/zip/zip_io.cc:7: open
global_stat|tools/zip/zip_io.cc|if (::stat(p, &s) == 0) {|tools/zip/zip_io.cc:7: stat
std_fopen|tools/zip/zip_io.cc|FILE* f = std::fopen(p, "r");|tools/zip/zip_io.cc:7: fopen
second_on_line|tools/zip/zip_io.cc|x = Ops().Stat(p, &i) == 0 && access (p, X_OK) == 0;|tools/zip/zip_io.cc:7: access
after_a_string|tools/zip/zip_io.cc|why = "no"; unlink(p);|tools/zip/zip_io.cc:7: unlink
other_posix_file|src/platform/dos_search-posix.cc|int fd = open(p, 0);|src/platform/dos_search-posix.cc:1: open
new_header|src/platform/console.h|inline void Say() { write(1, "x", 1); }|src/platform/console.h:1: write
CASES

[ "$failures" -eq 0 ]
