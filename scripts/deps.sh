#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing, and shows
# apt's progress while it does. Usage: bash scripts/deps.sh [--checker] [extra-package ...]
#   --checker   only what the library and its checker evtcus need (scripts/run.sh)
set -euo pipefail
checker=(cmake ninja-build g++ pkg-config libxml2-dev nlohmann-json3-dev libcli11-dev libmimalloc-dev)
packages=("${checker[@]}" libxml2-utils googletest libgtest-dev libbenchmark-dev dpkg-dev file)
if [ "${1:-}" = "--checker" ]; then
  packages=("${checker[@]}")
  shift
fi
packages+=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
qvparse_install_missing deps "${packages[@]}"
