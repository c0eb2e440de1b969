#!/usr/bin/env bash
# Builds what ships on Linux and proves it: the library from libxml2 alone, a Release build
# with the warnings as errors and its suite, and the Debian packages, checked and consumed
# from a scratch root. Installs nothing on the machine but missing build dependencies.
# (The Windows zip and the cross Release build are scripts/windows-suite.sh's.)
# Usage: bash scripts/ship.sh            (QVPARSE_JOBS: parallel jobs, default the cores, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/deps.sh
source scripts/lib.sh
jobs=$(qvparse_jobs)
QVPARSE_STEP_LABEL=ship
fail() { echo "ship: $*" >&2; exit 1; }

step "the library alone, from libxml2 and nothing else"
# Every other package the project can use is hidden from CMake: the configure must not need one.
lib=build-libonly
hide=(-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON
      -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON)
cmake -S . -B "$lib" -G Ninja --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release -DQVPARSEXML_WERROR=ON \
  -DBUILD_TESTING=OFF -DQVPARSEXML_BUILD_TOOLS=OFF "${hide[@]}" >/dev/null
cmake --build "$lib" -j "$jobs"
tests=$(ctest --test-dir "$lib" -N | sed -n 's/^Total Tests: //p')
[ "$tests" = 0 ] || fail "BUILD_TESTING=OFF still configured $tests tests"
# By default the checker is built when its libraries are there, and skipped, saying so, when not.
cmake -S . -B "$lib" -DQVPARSEXML_BUILD_TOOLS=AUTO "${hide[@]}" --no-warn-unused-cli | tee "$lib/auto.log" >/dev/null
grep -q 'evtcus: not built, missing' "$lib/auto.log" || fail "a configure without nlohmann-json and CLI11 does not skip evtcus"
# Asked for explicitly, a checker that cannot be built is an error, not a silent skip.
if cmake -S . -B "$lib/required" -G Ninja -DQVPARSEXML_BUILD_TOOLS=ON -DBUILD_TESTING=OFF "${hide[@]}" \
     --no-warn-unused-cli >"$lib/required.log" 2>&1; then
  fail "QVPARSEXML_BUILD_TOOLS=ON configured without nlohmann-json and CLI11"
fi
grep -q 'QVPARSEXML_BUILD_TOOLS=ON but evtcus needs' "$lib/required.log" || { cat "$lib/required.log" >&2; fail "unexpected configure failure"; }
cmake --build "$lib" -j "$jobs"

step "Release, native: build, tests, Debian packages"
rel=build-release
cmake -S . -B "$rel" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVPARSEXML_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr -DQVPARSEXML_BUILD_TOOLS=ON >/dev/null
cmake --build "$rel" -j "$jobs"
ctest --test-dir "$rel" -j "$jobs" --output-on-failure >"$rel/ctest.log" || { tail -40 "$rel/ctest.log" >&2; fail "the Release suite failed"; }
tail -n 3 "$rel/ctest.log" >&2
rm -rf "$rel/debs"
(cd "$rel" && cpack -G DEB -B "$repo/$rel/debs") >"$rel/cpack.log" 2>&1 || { cat "$rel/cpack.log" >&2; fail "cpack -G DEB failed"; }
cmake -DDEB_DIR="$repo/$rel/debs" -DWORK="$repo/$rel/debs/check" -DSOURCE="$repo" -DGENERATOR=Ninja \
  -DC_COMPILER="$(command -v cc)" -P cmake/CheckDebianPackages.cmake

step "done"
