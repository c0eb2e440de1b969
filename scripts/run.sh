#!/usr/bin/env bash
# Builds the library and its checker (nothing of the tests), then checks a customization
# document with the reference schema and shows the table it gives. Usage: bash scripts/run.sh [DOC.xml]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --checker
doc=${1:-examples/complete.xml}
build=build-run
echo "run: building evtcus in $build" >&2
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DQVPARSEXML_BUILD_TOOLS=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "${QVPARSE_JOBS:-$(nproc)}" --target evtcus
exec "$build/tools/evtcus/evtcus" check "$doc" --table --schema schema/event_TALVO.rng
