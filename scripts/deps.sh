#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing, and shows
# apt's progress while it does. Usage: bash scripts/deps.sh [--checker] [extra-package ...]
#   --checker   only what the library and its checker evtcus need (scripts/run.sh)
set -euo pipefail
checker=(cmake ninja-build g++ pkg-config libxml2-dev nlohmann-json3-dev libcli11-dev)
packages=("${checker[@]}" libxml2-utils googletest libgtest-dev libbenchmark-dev dpkg-dev file)
if [ "${1:-}" = "--checker" ]; then
  packages=("${checker[@]}")
  shift
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "deps: installing ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
