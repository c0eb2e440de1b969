#!/usr/bin/env bash
# Builds what ships on Linux and proves it: the library from libxml2 alone; the Debian
# source and binary packages with dpkg-buildpackage from a clean copy of the tree (without
# their suite: scripts/test.sh's native build ran it with the packages' flags), lintian-clean
# down to its pedantic tags, checked and consumed from a scratch root; a static install into
# folders of its own, consumed by a C project; the library as a static guest in a C project's
# build, with clang; the whole tree with clang; an MSVC-style (clang-cl) configure. Installs
# nothing on the machine but missing build dependencies.
# (The Windows zip and the cross Release build are scripts/windows-suite.sh's.)
# Usage: bash scripts/ship.sh            (QVPARSE_JOBS: parallel jobs, default the cores, at most 8)
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
bash scripts/deps.sh clang lld llvm debhelper lintian help2man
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

step "Debian packages: dpkg-buildpackage from a clean copy, lintian"
# The tracked and new files as they stand, without build folders: what a clone holds.
deb=build-deb
rm -rf "$deb"
mkdir -p "$deb/src"
git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf - | tar -xf - -C "$deb/src"
# The source package too, so that lintian reads debian/ as a source package's. nocheck:
# scripts/test.sh's native build runs the suite with these flags (compared below); a package
# build elsewhere runs it.
(cd "$deb/src" && DEB_BUILD_OPTIONS="werror nocheck terse parallel=$jobs" dpkg-buildpackage -us -uc) \
  >"$deb/build.log" 2>&1 || { grep -E -B5 -A30 'FAILED|Error|error:' "$deb/build.log" | tail -80 >&2; fail "dpkg-buildpackage failed (log: $deb/build.log)"; }
# The suite ran under the packages' flags only if the native build has them.
deb_flags=$(sed -n 's/^CMAKE_CXX_FLAGS:STRING=//p' "$deb"/src/obj-*/CMakeCache.txt)
native_flags=$(cmake -P cmake/DebianBuildFlags.cmake 2>&1)
no_prefix_map() { sed -E 's/ ?-ffile-prefix-map=[^ ]*//g'; }
[ "$(no_prefix_map <<<"$deb_flags")" = "$(no_prefix_map <<<"$native_flags")" ] ||
  fail "the packages were built with '$deb_flags', the native build takes '$native_flags'"
# Every tag fails, the informational and pedantic ones too.
lintian -I --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb"/*.changes \
  >"$deb/lintian.log" 2>&1 || { cat "$deb/lintian.log" >&2; fail "lintian reports tags (above)"; }
cmake -DDEB_DIR="$repo/$deb" -DWORK="$repo/$deb/check" -DSOURCE="$repo" -DGENERATOR=Ninja \
  -DC_COMPILER="$(command -v cc)" -P cmake/CheckDebianPackages.cmake

step "a static install into folders of its own, consumed by a C project through CMake and pkg-config --static"
# Release, as integrators build it; the headers and the schema where GNUInstallDirs was told.
st=build-static
includedir=inc
datadir=share/data
rm -rf "$st"
mkdir -p "$st"
cmake -S . -B "$st" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQVPARSEXML_WERROR=ON -DBUILD_SHARED_LIBS=OFF \
  -DBUILD_TESTING=OFF -DQVPARSEXML_BUILD_TOOLS=ON -DQVPARSEXML_MAN_PAGE=OFF \
  -DCMAKE_INSTALL_INCLUDEDIR="$includedir" -DCMAKE_INSTALL_DATADIR="$datadir" >"$st/configure.log" 2>&1 ||
  { cat "$st/configure.log" >&2; fail "the static configure failed"; }
cmake --build "$st" -j "$jobs" >"$st/build.log" 2>&1 || { tail -40 "$st/build.log" >&2; fail "the static build failed"; }
cmake -DBUILD_DIR="$repo/$st" -DSOURCE_DIR="$repo" -DWORK_DIR="$repo/$st/consume" -DGENERATOR=Ninja \
  -DC_COMPILER="$(command -v cc)" -DSTATIC=ON -DINCLUDEDIR="$includedir" -DDATADIR="$datadir" \
  -P tests/package_test.cmake || fail "the static install does not serve a C consumer (above)"

step "a static guest in a C project's build, with clang"
guest=build-guest
rm -rf "$guest"
mkdir -p "$guest"
cmake -S tests/subproject -B "$guest" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQVPARSEXML_SOURCE="$repo" -DBUILD_SHARED_LIBS=OFF -DQVPARSEXML_WERROR=ON \
  -DQVPARSEXML_PARENT_BUILD_TYPE= \
  "-DQVPARSEXML_PARENT_SET=QVPARSEXML_SOURCE;QVPARSEXML_WERROR;QVPARSEXML_PARENT_BUILD_TYPE;QVPARSEXML_PARENT_SET" \
  >"$guest/configure.log" 2>&1 || { cat "$guest/configure.log" >&2; fail "the guest configure failed"; }
cmake --build "$guest" -j "$jobs" >"$guest/build.log" 2>&1 || { tail -40 "$guest/build.log" >&2; fail "the guest build failed"; }
(cd "$guest" && ./consumer "$repo/tests/consumer/small.xml") || fail "the guest's consumer failed"
cmake -DARCHIVE="$guest/qvparseXML/libqvparseXML.a" -DREADELF="$(command -v readelf)" -P tests/check_static_exports.cmake
# Nothing of the guest is installed with the parent.
DESTDIR="$repo/$guest/installed" cmake --install "$guest" >/dev/null
[ -z "$(find "$guest/installed" -type f 2>/dev/null)" ] || fail "installing the parent installed the guest's files"

step "clang: the whole tree with warnings as errors, the suite but the allocation sweep"
# Unoptimised: clang's warnings come from its front end, whatever the optimisation, and the
# build costs less. The sweep runs in the GCC builds; here it would only repeat them at length.
cl=build-clang
cmake -S . -B "$cl" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DQVPARSEXML_WERROR=ON -DQVPARSEXML_BUILD_TOOLS=ON >/dev/null
cmake --build "$cl" -j "$jobs" >"$cl/build.log" 2>&1 || { grep -B2 -A12 -E 'error|FAILED' "$cl/build.log" | head -80 >&2; fail "the clang build failed"; }
ctest --test-dir "$cl" -j "$jobs" --output-on-failure -E '^Sweep/' >"$cl/ctest.log" 2>&1 ||
  { tail -40 "$cl/ctest.log" >&2; fail "the clang suite failed"; }
tail -n 3 "$cl/ctest.log" >&2

step "MSVC-style: configure with clang-cl"
bash scripts/msvc-configure.sh build-msvc

step "done"
