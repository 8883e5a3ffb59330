#!/usr/bin/env bash
# The long form of the live mail test: a mailer stand-in adds to, sends or
# replaces a bundle at a random moment of each of many runs, and a quiet
# run follows; every round must leave the folder right.
#
#   scripts/live-mail-sweep.sh [ROUNDS] [SEED]
#
# Uses the RelWithDebInfo build in build/ (made by scripts/test.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-300}
seed=${2:-$RANDOM}
if [ ! -x build/bin/e2e_tests ]; then
  echo "build/bin/e2e_tests is missing: run scripts/test.sh first" >&2
  exit 1
fi
echo "live mail sweep: $rounds rounds, seed $seed"
HPW_LIVE_MAIL_ROUNDS=$rounds HPW_LIVE_MAIL_SEED=$seed \
  build/bin/e2e_tests --gtest_filter='LiveMailTest.MailerActingAtRandomMomentsLosesNothing'
