#!/usr/bin/env bash
# The long form of the live mail test: a mailer stand-in adds to, sends or
# replaces a bundle at a random moment of each of many runs, and a quiet
# run follows; every round must leave the folder right.
#
#   scripts/live-mail-sweep.sh [--busy-flag] [ROUNDS] [SEED]
#
# --busy-flag: the mailer acts as binkd does, only under the node's busy
# flag (it waits while hopward holds it, and now and then holds it as a
# run starts), and hopward is given the flags' folder (HPWBUSYDIR); no
# bundle may then change while hopward handles it, and no flag may be
# left behind.
#
# Uses the RelWithDebInfo build in build/ (made by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
test_name=MailerActingAtRandomMomentsLosesNothing
form=""
if [ "${1:-}" = --busy-flag ]; then
  test_name=MailerUnderItsBusyFlagAtRandomMomentsLosesNothing
  form=", under the busy flag"
  shift
fi
rounds=${1:-300}
seed=${2:-$RANDOM}
if [ ! -x build/bin/e2e_tests ]; then
  echo "build/bin/e2e_tests is missing: run scripts/test.sh first" >&2
  exit 1
fi
echo "live mail sweep: $rounds rounds, seed $seed$form"
HPW_LIVE_MAIL_ROUNDS=$rounds HPW_LIVE_MAIL_SEED=$seed \
  build/bin/e2e_tests --gtest_filter="LiveMailTest.$test_name"
