#!/usr/bin/env bash
# Builds the library and runs the whole test suite twice: a plain build, then one under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, where any memory fault,
# leak (libxml2's allocations included) or undefined behaviour fails the run; then the
# thread tests under ThreadSanitizer, the Windows suite under Wine, what ships
# (scripts/ship.sh) and the fuzzers. Warnings are errors throughout.
# Usage: bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
# The browser test needs chromium, a font for its screenshots, and node with npm (only
# when no node is installed already, so that a newer one is kept); the report tests
# python3-jsonschema and npm; the editor tests neovim, vim with vim-ale, and emacs-nox
# with elpa-lsp-mode and elpa-eglot.
browser_deps=(chromium fonts-dejavu-core python3-jsonschema neovim vim vim-ale emacs-nox elpa-lsp-mode elpa-eglot)
command -v node >/dev/null || browser_deps+=(nodejs)
command -v npm >/dev/null || browser_deps+=(npm)
bash scripts/deps.sh "${browser_deps[@]}"
source scripts/lib.sh
jobs=$(qvparse_jobs)
export QVPARSE_JOBS=$jobs

# The benchmarks are built so that a short smoke run (Bench.Smoke) proves the generated
# documents pass the reference schema and load; the timing itself is left to bench/.
# QVPARSE_REPORT_SCHEMAS: the folder of the published SARIF and JUnit schemas the report
# tests validate against (.ci/run sets it); unset, those tests are not registered.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_WERROR=ON \
  -DBUILD_TESTING=ON -DQVPARSEXML_BUILD_BENCH=ON -DQVPARSEXML_BROWSER_TESTS=ON -DQVPARSEXML_MIMALLOC=ON \
  -DQVPARSEXML_REPORT_SCHEMAS="${QVPARSE_REPORT_SCHEMAS:-}"
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_WERROR=ON \
  -DBUILD_TESTING=ON -DQVPARSEXML_SANITIZE=ON
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=report_objects=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

# The thread tests under ThreadSanitizer, a build of their own.
bash scripts/tsan.sh

# The same suite cross-built for 64-bit Windows and run under Wine, and its zip checked.
bash scripts/windows-suite.sh

# The library from libxml2 alone, the Debian packages (their build runs the suite), the
# static guest build and the whole tree with clang, the MSVC-style configure.
bash scripts/ship.sh

# Fuzz each harness for a minute (clang with libFuzzer); a fault found fails the run.
bash scripts/fuzz.sh 60
