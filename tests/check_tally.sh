#!/usr/bin/env bash
# The test counts scripts/test.sh reads from each phase's log (scripts/lib.sh's qvparse_tally):
# CTest summaries, the tests that did not run, the fuzzers' outcomes. Usage: bash check_tally.sh SOURCE_DIR
set -euo pipefail
source "$1/scripts/lib.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# expect NAME "PASSED FAILED SKIPPED" LOG-TEXT
expect() {
  printf '%b' "$3" >"$work/log"
  local got
  got=$(qvparse_tally "$work/log")
  if [[ $got != "$2" ]]; then
    echo "$1: got '$got', expected '$2'"
    failures=$((failures + 1))
  fi
}

expect "all passed" "850 0 0" "100% tests passed, 0 tests failed out of 850\n"
expect "one failed" "13 1 0" "93% tests passed, 1 tests failed out of 14\n"
expect "skipped and disabled" "11 0 2" \
  "100% tests passed, 0 tests failed out of 12\n\nThe following tests did not run:\n\t  3 - Browser.Pages (Skipped)\n\t  9 - Old (Disabled)\n"
expect "two suites in one phase" "1676 0 0" \
  "100% tests passed, 0 tests failed out of 845\nlintian: ok\n100% tests passed, 0 tests failed out of 831\n"
expect "no tests found" "0 0 0" "No tests were found!!!\n"
expect "a build that failed" "0 0 0" "FAILED: tools/evtcus/evtcus\nninja: build stopped\n"
expect "fuzzers, one found a fault" "2 1 0" \
  "== fuzz_values found a fault:\nfuzz_load_permissive: 9 executions in 60 s\nfuzz_load_reference: 8 executions in 60 s\nfuzz_values: 7 executions in 60 s\n"
expect "a test's own output is not a summary" "1 0 0" \
  "  expected: 100% tests passed, 0 tests failed out of 9\n100% tests passed, 0 tests failed out of 1\n"

exit $((failures > 0))
