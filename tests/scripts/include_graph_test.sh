#!/usr/bin/env bash
# The layer check of scripts/include-graph.sh on small trees: a tree whose
# includes all point down passes; each kind of stray include fails, named
# by file and line.
#
#   tests/scripts/include_graph_test.sh PATH-OF-include-graph.sh
set -uo pipefail
graph=$1
# shellcheck source=planted_trees.sh
source "$(dirname "$0")/planted_trees.sh"

# A tree of the real layers whose includes all point down.
make_clean_tree() {
  local tree=$1
  mkdir -p "$tree"/{text,platform,handoff,context,db,route,walk,run}
  echo '#include <string>' >"$tree/text/words.h"
  printf '#include "text/words.h"\n#include "line_reader.h"\n' >"$tree/text/words.cc"
  echo '#include "text/words.h"' >"$tree/platform/dos_file.h"
  echo '#include "platform/dos_file.h"' >"$tree/handoff/archiver_handoff.h"
  printf '#include "platform/dos_file.h"\n#include "handoff/archiver_handoff.h"\n' >"$tree/context/report.h"
  echo '#include "context/report.h"' >"$tree/db/bundle_db.h"
  echo '#include "context/report.h"' >"$tree/route/route_line.h"
  printf '#include "db/bundle_db.h"\n#include "route/route_line.h"\n' >"$tree/walk/walk.cc"
  printf '#include "walk/walk.h"\n#include "text/words.h"\n' >"$tree/run/main.cc"
}

# expect_check NAME STATUS [TEXT]: the check of tree NAME ends with STATUS
# and, when TEXT is given, names it in its faults.
expect_check() {
  local errors got
  errors=$("$graph" --check "$work/$1" 2>&1 >/dev/null)
  got=$?
  expect_outcome "$1" "$2" "$got" "$errors" "${3:-}"
}

make_clean_tree "$work/clean"
expect_check clean 0

# name | file | its text | what the fault names
plant_cases <<'CASES'
text_up_to_platform|text/words.cc|#include "platform/dos_file.h"|text/words.cc:3: includes "platform/dos_file.h": platform/ is above text/
platform_up_to_run|platform/dos_file.h|#include "run/init_run.h"|platform/dos_file.h:2: includes "run/init_run.h": run/ is above platform/
db_beside_route|db/bundle_db.h|# include "route/route_line.h"|db/bundle_db.h:2: includes "route/route_line.h": route/ is beside db/
platform_up_to_handoff|platform/dos_file.h|#include "handoff/archiver_handoff.h"|platform/dos_file.h:2: includes "handoff/archiver_handoff.h": handoff/ is above platform/
handoff_up_to_context|handoff/archiver_handoff.h|#include "context/report.h"|handoff/archiver_handoff.h:2: includes "context/report.h": context/ is above handoff/
walk_up_to_run|walk/walk.cc|  #include "run/main.h"|walk/walk.cc:3: includes "run/main.h": run/ is above walk/
dot_dot|text/words.h|#include "../run/main.h"|text/words.h:2: includes "../run/main.h" through ..
unknown_folder|route/route_line.h|#include "tools/x.h"|which is no folder of the tree
CASES

make_clean_tree "$work/new_folder"
mkdir "$work/new_folder/extra" && echo '#include "text/words.h"' >"$work/new_folder/extra/x.h"
expect_check new_folder 1 "extra: a folder with no layer"

# The graph itself names every arrow of the clean tree.
graph_text=$("$graph" "$work/clean")
if ! grep -qE '^  walk +-> db route$' <<<"$graph_text"; then
  echo "FAIL graph: walk's arrows missing from: $graph_text"
  failures=$((failures + 1))
fi

# The tools' tree: their own layers on the DOS layer and the hand-off,
# and every include naming its folder.
make_clean_tools() {
  local tree=$1
  mkdir -p "$tree"/{common,arc,zip,hpwcmd}
  printf '#include "platform/file_ops.h"\n#include "handoff/archiver_handoff.h"\n' \
    >"$tree/common/bundle_replace.h"
  printf '#include "common/bundle_replace.h"\n#include "text/words.h"\n' >"$tree/common/bundle_replace.cc"
  printf '#include "common/bundle_replace.h"\n#include "zip/zip_io.h"\n' >"$tree/zip/zip_io.cc"
  echo '#include "common/bundle_replace.h"' >"$tree/arc/arc_archive.h"
  echo '#include "platform/dos_path.h"' >"$tree/hpwcmd/main.cc"
}
expect_tools_check() {
  local errors got
  errors=$("$graph" --check --tools "$work/$1" 2>&1 >/dev/null)
  got=$?
  expect_outcome "$1" "$2" "$got" "$errors" "${3:-}"
}
make_clean_tools "$work/tools_clean"
expect_tools_check tools_clean 0
# name | file | its text | what the fault names
while IFS='|' read -r name file text named; do
  make_clean_tools "$work/$name"
  printf '%s\n' "$text" >>"$work/$name/$file"
  expect_tools_check "$name" 1 "$named"
done <<'CASES'
tools_bare_include|zip/zip_io.cc|#include "zip_io.h"|zip/zip_io.cc:3: includes "zip_io.h", which names no folder
tools_zip_beside_arc|zip/zip_io.cc|#include "arc/arc_archive.h"|zip/zip_io.cc:3: includes "arc/arc_archive.h": arc/ is beside zip/
tools_common_up_to_zip|common/bundle_replace.cc|#include "zip/zip_io.h"|common/bundle_replace.cc:3: includes "zip/zip_io.h": zip/ is above common/
tools_arc_up_to_hpwcmd|arc/arc_archive.h|#include "hpwcmd/redirect.h"|arc/arc_archive.h:2: includes "hpwcmd/redirect.h": hpwcmd/ is above arc/
tools_into_the_program|hpwcmd/main.cc|#include "walk/walk.h"|includes "walk/walk.h" from walk/, which is no folder of the tree
CASES
# The program's layers do not hold the tools' folders.
expect_check tools_clean 1 "common: a folder with no layer"

# The picture of both trees: each tree's own folders in a box of its own
# (the DOS layer in src/'s alone), the arrows of both.
picture=$("$graph" --dot --all)
for line in 'subgraph "cluster_src" {' 'subgraph "cluster_tools" {' '"walk" -> "db";' \
  '"hpwcmd" -> "zip";' '"common" -> "handoff";'; do
  if ! grep -qF "$line" <<<"$picture"; then
    echo "FAIL picture: no $line in: $picture"
    failures=$((failures + 1))
  fi
done
tools_box=$(sed -n '/cluster_tools/,/^  }$/p' <<<"$picture")
if grep -qE '"(text|platform|handoff)"' <<<"$tools_box"; then
  echo "FAIL picture: the tools' box holds a folder of src/: $tools_box"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
