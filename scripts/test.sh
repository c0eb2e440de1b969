#!/usr/bin/env bash
# Builds the library and runs the whole test suite; exits non-zero on any failure.
# Usage: bash scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# The benchmarks are built so that a short smoke run (Bench.Smoke) proves the generated
# documents pass the reference schema and load; the timing itself is left to bench/.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_BUILD_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

# The same suite cross-built for 64-bit Windows and run under Wine.
bash scripts/windows-suite.sh
