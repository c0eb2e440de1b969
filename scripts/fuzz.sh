#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang and runs each for a bounded time, side by
# side; exits non-zero when any of them finds a fault (its input is kept as an artifact).
# Usage: bash scripts/fuzz.sh [seconds per harness, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
bash scripts/deps.sh clang libclang-rt-14-dev

build=build-fuzz
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DQVPARSEXML_FUZZ=ON -DQVPARSEXML_WERROR=ON -DBUILD_TESTING=OFF -DQVPARSEXML_BUILD_TOOLS=OFF >/dev/null
source scripts/lib.sh
cmake --build "$build" -j "$(qvparse_jobs)"

# Documents go to memory-backed storage where there is some.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi

# Seeds: every document in the suite and the examples. The corpus grows across runs of
# the same build folder; the seeds are copied in afresh each time.
seed_documents() {
  local f
  while IFS= read -r f; do cp "$f" "$1/${f//\//_}"; done < <(find tests/fixtures examples -name '*.xml')
}
seed_values() {
  # Two bytes of buffer fill, then a number or text.
  local i=0
  for t in 0x1A 0XfF 0x 0x1G 42 042 -5 -1 +1 2147483648 -2147483649 abc "Caf$(printf '\xc3\xa9')" \
           "$(printf 'a\nb')" "$(printf '\xe2\x9c\x93')" "$(head -c 300 /dev/zero | tr '\0' x)"; do
    printf '\x00\x00%s' "$t" > "$1/seed$i"; i=$((i + 1))
    printf '\x03\x7f%s' "$t" > "$1/seed$i"; i=$((i + 1))
  done
}

pids=()
names=(fuzz_load_permissive fuzz_load_reference fuzz_values fuzz_fix_text)
for name in "${names[@]}"; do
  corpus="$build/corpus/$name"
  mkdir -p "$corpus" "$build/artifacts"
  case $name in fuzz_values) seed_values "$corpus" ;; *) seed_documents "$corpus" ;; esac
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$name" "$corpus" -dict=fuzz/evtcus.dict -max_total_time="$seconds" \
      -max_len=16384 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$name-" >"$build/$name.log" 2>&1 &
  pids+=($!)
done

failed=0
total=0
for i in "${!names[@]}"; do
  name=${names[$i]}
  if ! wait "${pids[$i]}"; then
    failed=1
    echo "== $name found a fault:"
    grep -E 'ERROR|SUMMARY|==[0-9]+==|Test unit written|^    #[0-9]' "$build/$name.log" | head -40
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$name.log" | tail -n 1)
  echo "$name: ${runs:-0} executions in ${seconds} s"
  total=$((total + ${runs:-0}))
done
echo "fuzzing: $total executions in all"
exit "$failed"
