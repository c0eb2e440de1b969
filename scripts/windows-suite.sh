#!/usr/bin/env bash
# Builds qvparseXML for 64-bit Windows with MinGW-w64 and runs its tests under Wine, from a bare
# Debian 12 machine to a CTest verdict. Never starts a wineserver ahead of the tests (ctest hangs
# on one), and never uses a Wine prefix outside the build tree.
#
# Usage: scripts/windows-suite.sh [--source DIR] [--build DIR] [-- CTEST_ARGS...]
#   --source DIR   the CMake project to build (default: this repository)
#   --build  DIR   build tree (default: build-win in this repository); holds deps/ (libxml2,
#                  cached), wineprefix/ and the project's build
# Environment: QVPARSE_JOBS   parallel build and test jobs (default: the cores, at most 8)
# The project's own warnings are errors here (QVPARSEXML_WERROR). One Release build, as
# integrators build it and as it ships: the tests run on it, and cpack packs the zip and the
# -debug zip from it into BUILD/package/, which are then checked.
# Exit status: ctest's, or 1 when the package is wrong.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source_dir=$repo
build=$repo/build-win
ctest_args=()
while (($#)); do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    --) shift; ctest_args=("$@"); break ;;
    *) echo "usage: $0 [--source DIR] [--build DIR] [-- CTEST_ARGS...]" >&2; exit 2 ;;
  esac
done
mkdir -p "$build"
build=$(cd "$build" && pwd)

source "$repo/scripts/lib.sh"
jobs=$(qvparse_jobs)
export QVPARSE_JOBS=$jobs

step "dependencies"
"$repo/scripts/windows-deps.sh" "$build"

# Wine's 64-bit loader, found as the toolchain file finds it.
wine64=$(cmake -P "$repo/cmake/Wine64.cmake")
if [[ -z $wine64 ]]; then
  echo "windows-suite: wine64 not found" >&2
  exit 1
fi

# Before configuring: CMake hands these to every test, and anything that runs a Windows
# program at build time must not make a prefix in the home folder.
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES="mscoree,mshtml="
if [[ ! -f $WINEPREFIX/system.reg ]]; then
  step "Wine prefix"
  # Made once, before the tests, so that parallel tests do not race to create it. Its
  # complaint about syswow64\rundll32.exe is expected: there is no 32-bit Wine.
  "$wine64" wineboot --init >"$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log" >&2; exit 1; }
fi

step "configure"
cmake -S "$source_dir" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-w64-x86_64.cmake" \
  -DCMAKE_PREFIX_PATH="$build/deps/libxml2" -DCMAKE_BUILD_TYPE=Release \
  -DQVPARSEXML_WINE64="$wine64" -DQVPARSEXML_WERROR=ON -DQVPARSEXML_BUNDLE_LIBXML2=ON \
  >"$build/configure.log" || { cat "$build/configure.log" >&2; exit 1; }

step "build"
cmake --build "$build" -j "$jobs" -- -k 0 >"$build/build.log" 2>&1 || { grep -B2 -A12 -E 'error|FAILED' "$build/build.log" | head -150 >&2; exit 1; }

step "test"
rc=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" "${ctest_args[@]}" || rc=$?

# The zip an agent's installer takes its files from, packed from the tested build and
# checked after it is made. A project without packaging rules (see --source) has no
# CPackConfig.cmake and skips this.
if [[ -f $build/CPackConfig.cmake ]]; then
  step "package"
  rm -rf "$build/package"
  if (cd "$build" && cpack -G ZIP -B "$build/package") >"$build/cpack.log" 2>&1; then
    debug_zips=("$build"/package/*-debug.zip)
    zip=${debug_zips[0]%-debug.zip}.zip
    cmake -DZIP="$zip" -DDEBUG_ZIP="${debug_zips[0]}" -DWORK="$build/package/unpacked" \
      -DSOURCE="$source_dir" -DOBJDUMP=x86_64-w64-mingw32-objdump -DWINE="$wine64" \
      -DCLANG="$(command -v clang)" \
      -DRUNTIME_DIR="$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-libgcc-file-name)")" \
      -P "$repo/cmake/CheckWin32Package.cmake" || rc=1
  else
    cat "$build/cpack.log" >&2
    rc=1
  fi
fi
step "done"
exit "$rc"
