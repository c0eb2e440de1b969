#!/usr/bin/env bash
# Builds the library and its checker (nothing of the tests), checks a customization document
# as `evtcus check` does and shows the table it gives, then says where the checker is and how
# to call it by name. Usage: bash scripts/run.sh [DOC.xml]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --checker
source scripts/lib.sh
doc=${1:-examples/complete.xml}
build=build-run
echo "run: building evtcus in $build" >&2
mkdir -p "$build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DQVPARSEXML_BUILD_TOOLS=ON >"$build/configure.log" 2>&1 || { cat "$build/configure.log" >&2; exit 1; }
cmake --build "$build" -j "$(qvparse_jobs)" --target evtcus
# Run from its build folder the checker takes the tree's reference schema, unless the
# machine's own setting names one: the schema line of the report says which.
folder=$PWD/$build/tools/evtcus
rc=0
"$folder/evtcus" check "$doc" --table || rc=$?
cat >&2 <<EOF

run: the checker is $build/tools/evtcus/evtcus; to call it evtcus, as the documentation does:
  export PATH="$folder:\$PATH"
EOF
exit "$rc"
