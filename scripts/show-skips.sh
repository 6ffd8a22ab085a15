#!/usr/bin/env bash
# Prints what the last test run of a build folder skipped, and why: every skipped case, and the skipped parts
# of cases that passed (their "skipped: " lines), read from CTest's log of that run.
set -euo pipefail
log=${1:?build folder}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); test = $0; why = 0; next }
  why { if (/^\[  SKIPPED \]/) why = 0; else { lines[++n] = test ": " $0; why = 0 } next }
  /: Skipped$/ { why = 1; next }
  /^skipped: |: skipped, / { lines[++n] = test ": " $0 }
  END {
    if (!n) { print "Nothing was skipped."; exit }
    print n " skip(s) in this run:"
    for (i = 1; i <= n; ++i) print "  " lines[i]
  }
' "$log"
