#!/usr/bin/env bash
# Prepares the Windows cross-build: MinGW-w64, Wine and the build tools from Debian's packages,
# and libxml2 cross-built as a DLL from Debian's own source package, cached in the build tree.
# Never changes the machine's apt sources or package lists: the source index it needs lives in
# the build tree too.
#
# Usage: scripts/windows-deps.sh [BUILD_DIR]        (default: build-win beside scripts/)
#
# Leaves:
#   BUILD_DIR/deps/libxml2/            libxml2 for x86_64-w64-mingw32: bin/libxml2.dll,
#                                      lib/libxml2.dll.a, include/libxml2/ (CMAKE_PREFIX_PATH),
#                                      and the iconv it links: lib/libiconv.a and the iconv.h
#                                      its headers include
#   BUILD_DIR/deps/libxml2/.source     the Debian source version it was built from
#   BUILD_DIR/deps/libxml2/.inputs     what else went into it: the iconv sources and the build
#                                      options; while both files match, the build is skipped
# libxml2 converts the encodings it does not know itself through iconv, which no Debian
# package provides for Windows: packaging/windows/iconv/ (over Windows' code pages) is built
# first and linked into libxml2.dll.
# GoogleTest needs no step here: the project builds /usr/src/googletest (Debian's googletest
# package, installed below) itself with the cross compiler; nlohmann-json and CLI11 are
# header-only and are taken from the build machine's packages. LLVM's dlltool makes the MSVC
# import library; clang and lld link the package check's consumer through it.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$repo/scripts/lib.sh"
build=$(mkdir -p "${1:-$repo/build-win}" && cd "${1:-$repo/build-win}" && pwd)
deps=$build/deps
prefix=$deps/libxml2
toolchain=$repo/cmake/toolchain-mingw-w64-x86_64.cmake

log() { printf 'windows-deps: %s\n' "$*" >&2; }

# ---- Debian packages ----------------------------------------------------------------------
packages=(
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-tools wine64
  cmake ninja-build googletest nlohmann-json3-dev libcli11-dev dpkg-dev xz-utils
  llvm clang lld
)
qvparse_install_missing windows-deps "${packages[@]}"

# ---- libxml2 as a Windows DLL ---------------------------------------------------------------
iconv_source=$repo/packaging/windows/iconv
libxml2_options=(
  -DBUILD_SHARED_LIBS=ON
  -DLIBXML2_WITH_ICONV=ON -DLIBXML2_WITH_LZMA=OFF -DLIBXML2_WITH_ZLIB=OFF
  -DLIBXML2_WITH_PYTHON=OFF -DLIBXML2_WITH_TESTS=OFF
  -DLIBXML2_WITH_HTTP=OFF -DLIBXML2_WITH_FTP=OFF
)
# A change to the iconv sources or to the options rebuilds libxml2, also in a cached tree.
inputs=$( (cd "$iconv_source" && sha256sum -- *; printf '%s\n' "${libxml2_options[@]}") | sha256sum | cut -d' ' -f1)
if [[ -f $prefix/.source && -f $prefix/bin/libxml2.dll && -f $prefix/lib/libxml2.dll.a &&
      $(cat "$prefix/.inputs" 2>/dev/null) == "$inputs" ]]; then
  log "libxml2 $(cat "$prefix/.source") already built in $prefix"
  exit 0
fi

work=$deps/work
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/parts.d" "$work/src"

# The deb-src twin of every enabled Debian entry of the machine (deb822 .sources files and
# one-line .list files): same archive, suites, components and key. Other vendors' entries
# (those whose address does not name Debian) are left out; they ship no libxml2 source.
{
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    awk '
      function flush(   nu, ns, u, s, i, j, opt) {
        if (types ~ /(^|[ \t])deb([ \t]|$)/ && tolower(enabled) != "no" && uris ~ /debian/) {
          opt = (signed != "") ? " [signed-by=" signed "]" : ""
          nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
          for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++)
            if (u[i] != "" && s[j] != "") print "deb-src" opt " " u[i] " " s[j] " " comps
        }
        types = uris = suites = comps = signed = enabled = ""
      }
      /^[ \t]*#/ { next }
      /^[ \t]*$/ { flush(); next }
      /^[ \t]/   { next }   # continuation lines (an embedded key block)
      {
        key = tolower(substr($0, 1, index($0, ":") - 1)); val = substr($0, index($0, ":") + 1)
        gsub(/^[ \t]+|[ \t]+$/, "", val)
        if (key == "types") types = val; else if (key == "uris") uris = val
        else if (key == "suites") suites = val; else if (key == "components") comps = val
        else if (key == "signed-by") signed = val; else if (key == "enabled") enabled = val
      }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f ]] || continue
    awk '$1 == "deb" && /debian/ { $1 = "deb-src"; print }' "$f"
  done
} | sort -u >"$work/apt/sources.list"

if [[ ! -s $work/apt/sources.list ]]; then
  log "found no Debian archive among the machine's apt sources"
  exit 1
fi
log "source index from: $(tr '\n' ';' <"$work/apt/sources.list")"

apt_private=(
  -o "Dir::Etc::SourceList=$work/apt/sources.list"
  -o "Dir::Etc::SourceParts=$work/apt/parts.d"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_private[@]}" -qq update
(cd "$work/src" && apt-get "${apt_private[@]}" -qq source --download-only libxml2)
dsc=$(ls "$work"/src/libxml2_*.dsc)
version=$(sed -n 's/^Version: //p' "$dsc")
log "unpacking libxml2 $version"
# The archive's signed Release file already vouched for the .dsc hashes.
dpkg-source --no-check -x "$dsc" "$work/src/libxml2" >/dev/null

log "cross-building iconv for libxml2"
cmake -S "$iconv_source" -B "$work/iconv-build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" >"$work/iconv.log" &&
  cmake --build "$work/iconv-build" >>"$work/iconv.log" &&
  cmake --install "$work/iconv-build" >>"$work/iconv.log" || { cat "$work/iconv.log" >&2; exit 1; }

log "cross-building libxml2 $version"
# The iconv header declares iconv() with char **: libxml2's probe for a const form cannot
# see the header, so it is told.
cmake -S "$work/src/libxml2" -B "$work/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${libxml2_options[@]}" \
  -DIconv_IS_BUILT_IN=OFF -DIconv_INCLUDE_DIR="$prefix/include/libxml2" \
  -DIconv_LIBRARY="$prefix/lib/libiconv.a" -DICONV_CONST_TEST=ON \
  >"$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
cmake --build "$work/build" -j "$(qvparse_jobs)" >"$work/build.log" || { tail -50 "$work/build.log" >&2; exit 1; }
cmake --install "$work/build" >/dev/null

printf '%s\n' "$version" >"$prefix/.source"
printf '%s\n' "$inputs" >"$prefix/.inputs"
rm -rf "$work"
log "libxml2 $version installed in $prefix"
