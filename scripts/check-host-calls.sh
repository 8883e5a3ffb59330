#!/usr/bin/env bash
# Fails when code of src/ or tools/ calls the host's file system past the
# file table (src/platform/file_ops.h): only the table's POSIX operations,
# in file_ops-posix.cc, may make these calls. The few other host calls
# below are not file-system calls of the program's files and stay.
#
#   scripts/check-host-calls.sh [ROOT]
#
# ROOT  the tree that holds src/ and tools/ (default: the one beside this
#       script). Each call found is named as FILE:LINE: CALL.
set -euo pipefail

root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}

# The host calls that touch files, folders, descriptors of files or their
# metadata.
calls='open|openat|openat2|creat|fopen|freopen|fdopen|close|closedir|read|pread|readv|write|pwrite'
calls+='|writev|lseek|stat|lstat|fstat|fstatat|statx|access|faccessat|rename|renameat|renameat2'
calls+='|unlink|unlinkat|remove|mkdir|mkdirat|rmdir|chdir|fchdir|opendir|fdopendir|readdir'
calls+='|scandir|getcwd|realpath|readlink|readlinkat|symlink|link|linkat|flock|fcntl|lockf|fsync'
calls+='|fdatasync|truncate|ftruncate|chmod|fchmod|fchmodat|chown|fchown|lchown|fchownat'
calls+='|utime|utimes|futimens|utimensat|setxattr|fsetxattr|lsetxattr|getxattr|fgetxattr'
calls+='|lgetxattr|removexattr|fremovexattr|listxattr|mkstemp|mkdtemp|tmpfile|isatty|ioctl'

# FILE (under ROOT)|CALL|why it may stay
allowed=(
  "src/platform/console-posix.cc|write|the screen is a stream of the process, not a file"
  "src/platform/console-posix.cc|isatty|the screen is a stream of the process, not a file"
)

is_allowed() {
  local file=$1 call=$2 entry
  for entry in "${allowed[@]}"; do
    IFS='|' read -r allowed_file allowed_call _ <<<"$entry"
    [ "$file" = "$allowed_file" ] && [ "$call" = "$allowed_call" ] && return 0
  done
  return 1
}

# A call is the name not preceded by a letter, digit, "_", "." or "->" (a
# member or another function of the same ending), optionally qualified
# by "::" or "std::", then "(". Comments and string literals are blanked
# first.
pattern="(^|[^A-Za-z0-9_.>:])(::|std::)?($calls)[[:space:]]*\\("

faults=0
while IFS= read -r file; do
  relative=${file#"$root"/}
  case "$relative" in */file_ops-posix.cc) continue ;; esac
  while IFS=: read -r line text; do
    while [[ $text =~ $pattern ]]; do
      call=${BASH_REMATCH[3]}
      text=${text#*"${BASH_REMATCH[0]}"}
      if ! is_allowed "$relative" "$call"; then
        echo "$relative:$line: $call"
        faults=$((faults + 1))
      fi
    done
  done < <(sed -E 's#//.*$##; s/"([^"\\]|\\.)*"/""/g' "$file" | grep -nE "$pattern" || true)
done < <(find "$root/src" "$root/tools" -type f \( -name '*.cc' -o -name '*.h' \) 2>/dev/null | sort)

if [ "$faults" -gt 0 ]; then
  echo "$faults host call(s) past the file table; make them through src/platform/file_ops.h" >&2
  exit 1
fi
