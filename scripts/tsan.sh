#!/usr/bin/env bash
# Builds the suite with ThreadSanitizer and runs the tests that call the library from many
# threads at once (and beside an agent thread using libxml2 for itself), among them loads
# sharing one compiled schema, the checker's ordered worker pool, loads on a small thread
# stack and schemas of several modules. libxml2 comes
# from Debian's package and is not instrumented: ThreadSanitizer sees the library's own
# memory and every lock and thread libxml2 takes through the C library, not libxml2's
# internal accesses, which its own thread support and the library's once-only set-up order.
# Usage: bash scripts/tsan.sh
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib.sh
jobs=$(qvparse_jobs)

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_SANITIZE_THREAD=ON -DQVPARSEXML_WERROR=ON \
  -DQVPARSEXML_BUILD_TOOLS=OFF
cmake --build build-tsan -j "$jobs" --target unit_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs" --no-tests=error \
        -R '^(Threads|Calls/Guest|GuestText|DocumentFile|SharedSchema|OrderedPool|Jobs/OrderedPoolCases|Guest/SmallStack|Schema/SchemaModules)\.'
