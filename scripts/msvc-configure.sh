#!/usr/bin/env bash
# Configures the library as an MSVC-style build for 64-bit Windows (clang-cl, lld-link,
# llvm-rc, llvm-lib) and checks what the generated build would run: MSVC's warning flags, no
# MinGW flag or tool, the .def as export table, qvparseXML.lib as import library, and no
# libxml2 DLL installed unless asked for. Only configures: Debian has no Windows SDK to
# compile against, so CMake's compiler checks build static libraries instead of programs.
# Usage: scripts/msvc-configure.sh [BUILD_DIR]      (default: build-msvc beside scripts/)
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$repo/build-msvc}
fail() { echo "msvc-configure: $*" >&2; exit 1; }

# libxml2's Windows headers and import library, as the MinGW build uses them (cached).
libxml2=$repo/build-win/deps/libxml2
[[ -f $libxml2/.source ]] || bash "$repo/scripts/windows-deps.sh" "$repo/build-win" >&2
tool() { command -v "$1" || command -v "$1-14" || fail "$1 not found (Debian: clang, lld, llvm)"; }

rm -rf "$build"
mkdir -p "$build"
cmake -S "$repo" -B "$build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER="$(tool clang-cl)" -DCMAKE_CXX_COMPILER="$(tool clang-cl)" \
  -DCMAKE_LINKER="$(tool lld-link)" -DCMAKE_RC_COMPILER="$(tool llvm-rc)" \
  -DCMAKE_MT="$(tool llvm-mt)" -DCMAKE_AR="$(tool llvm-lib)" \
  -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY \
  -DLIBXML2_INCLUDE_DIR="$libxml2/include/libxml2" -DLIBXML2_LIBRARY="$libxml2/lib/libxml2.dll.a" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DQVPARSEXML_BUILD_TOOLS=OFF -DQVPARSEXML_WERROR=ON \
  >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; fail "the configure failed"; }

ninja=$build/build.ninja
grep -q -- '/W4 .*/WX\|/WX .*/W4' "$ninja" || fail "the library is not compiled with /W4 /WX"
! grep -E -q -- ' -W(all|extra|pedantic|shadow)| -static|objcopy|dlltool' "$ninja" ||
  fail "GCC-only flags or MinGW tools in the MSVC-style build: $(grep -E -o -- ' -W(all|extra|pedantic|shadow)| -static|objcopy|dlltool' "$ninja" | sort -u | tr '\n' ' ')"
grep -q '/DEF:[^ ]*qvparseXML\.def' "$ninja" || fail "the DLL is not linked with qvparseXML.def"
grep -q 'TARGET_IMPLIB = qvparseXML\.lib' "$ninja" || fail "the import library is not qvparseXML.lib"
! grep -q 'libxml2\.dll' "$build/cmake_install.cmake" || fail "libxml2's DLL is installed without QVPARSEXML_BUNDLE_LIBXML2"
echo "msvc-configure: configured in $build: /W4 /WX, .def exports, qvparseXML.lib, no MinGW flags" >&2

# An MSVC-style consumer of the MinGW zip (unpacked by scripts/windows-suite.sh's package
# check) links through qvparseXML.lib, not MinGW's libqvparseXML.dll.a.
zip_root=$(ls -d "$repo"/build-win/package/unpacked/qvparseXML-*-win64 2>/dev/null | head -n 1 || true)
if [[ -z $zip_root ]]; then
  [[ ${CI:-} != true ]] || fail "no unpacked Windows zip in build-win/package/unpacked (scripts/windows-suite.sh makes it)"
  echo "msvc-configure: no unpacked Windows zip; the consumer of the zip is not configured" >&2
  exit 0
fi
consumer=$build/consumer
cmake -S "$repo/tests/consumer" -B "$consumer" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=AMD64 \
  -DCMAKE_C_COMPILER="$(tool clang-cl)" -DCMAKE_LINKER="$(tool lld-link)" \
  -DCMAKE_MT="$(tool llvm-mt)" -DCMAKE_AR="$(tool llvm-lib)" \
  -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_PREFIX_PATH="$zip_root" >"$consumer.log" 2>&1 || { cat "$consumer.log" >&2; fail "the zip's consumer does not configure"; }
grep -q "$zip_root/lib/qvparseXML\.lib" "$consumer/build.ninja" || fail "the zip's CMake package does not link MSVC-style consumers through lib/qvparseXML.lib"
! grep -q 'libqvparseXML\.dll\.a' "$consumer/build.ninja" || fail "an MSVC-style consumer of the zip links libqvparseXML.dll.a"
echo "msvc-configure: an MSVC-style consumer of $(basename "$zip_root") links lib/qvparseXML.lib" >&2
