#!/usr/bin/env bash
# Builds the library and its checker, then checks a customization document with the
# reference schema and shows the table it gives. Usage: bash scripts/run.sh [DOC.xml]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
doc=${1:-examples/complete.xml}
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target evtcus >/dev/null
exec build/tools/evtcus/evtcus check "$doc" --table --schema schema/event_TALVO.rng
