#!/usr/bin/env bash
# Builds the library and runs every test, in phases: the suite natively, again under
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer (any memory fault, leak, libxml2's
# allocations included, or undefined behaviour fails it), the thread tests under ThreadSanitizer,
# the Windows suite under Wine, what ships (scripts/ship.sh) and the fuzzers. Warnings are errors
# throughout. Each phase has a heading and its log in build-logs/; a failed phase does not stop
# the next ones, and the run ends with a table of the phases and the line "N passed, N failed",
# its exit status non-zero when any phase failed.
# Usage: bash scripts/test.sh
#   QVPARSE_PHASES="native threads"   only these phases (of: native sanitizers threads windows ship fuzz)
set -euo pipefail
self="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$0")/.."
source scripts/lib.sh
jobs=$(qvparse_jobs)
export QVPARSE_JOBS=$jobs

phases=(native sanitizers threads windows ship fuzz)
declare -A titles=(
  [native]="the suite, the preview page in headless Chromium included"
  [sanitizers]="the suite under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer"
  [threads]="the thread tests under ThreadSanitizer"
  [windows]="the suite cross-built for 64-bit Windows and run under Wine, and its zip"
  [ship]="what ships on Linux: the Debian packages, a static guest, clang, clang-cl"
  [fuzz]="a minute of fuzzing per harness"
)

phase_native() {
  # The browser test needs chromium, a font for its screenshots, and node with npm (only
  # when no node is installed already, so that a newer one is kept); the report tests
  # python3-jsonschema and npm; the editor tests neovim, vim with vim-ale, and emacs-nox
  # with elpa-lsp-mode and elpa-eglot.
  local browser_deps=(chromium fonts-dejavu-core python3-jsonschema neovim vim vim-ale emacs-nox elpa-lsp-mode elpa-eglot)
  command -v node >/dev/null || browser_deps+=(nodejs)
  command -v npm >/dev/null || browser_deps+=(npm)
  bash scripts/deps.sh "${browser_deps[@]}"
  # The benchmarks are built so that a short smoke run (Bench.Smoke) proves the generated
  # documents pass the reference schema and load; the timing itself is left to bench/.
  # QVPARSE_REPORT_SCHEMAS: the folder of the published SARIF and JUnit schemas the report
  # tests validate against (.ci/run sets it); unset, those tests are not registered.
  cmake -S . -B build -G Ninja -C cmake/DebianBuildFlags.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_WERROR=ON \
    -DBUILD_TESTING=ON -DQVPARSEXML_BUILD_BENCH=ON -DQVPARSEXML_BROWSER_TESTS=ON -DQVPARSEXML_MIMALLOC=ON \
    -DQVPARSEXML_REPORT_SCHEMAS="${QVPARSE_REPORT_SCHEMAS:-}"
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
}

phase_sanitizers() {
  bash scripts/deps.sh
  # A data folder of its own, so that the installed checker is seen to find its schema
  # beyond the default layout (Package.InstallAndConsume).
  cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVPARSEXML_WERROR=ON \
    -DBUILD_TESTING=ON -DQVPARSEXML_SANITIZE=ON \
    -DCMAKE_INSTALL_DATADIR=share/data
  cmake --build build-sanitize -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1 \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  LSAN_OPTIONS=report_objects=1 \
    ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
}

phase_threads() {
  bash scripts/deps.sh
  bash scripts/tsan.sh
}

phase_windows() {
  bash scripts/windows-suite.sh
}

# The library from libxml2 alone, the Debian packages (the native build ran their suite), the
# static guest build and the whole tree with clang, the MSVC-style configure.
phase_ship() {
  bash scripts/ship.sh
}

# A fault found fails the run.
phase_fuzz() {
  bash scripts/fuzz.sh 60
}

# One phase, run by the script itself in a shell of its own, so that errexit holds in it.
if [[ ${1:-} == --phase ]]; then
  "phase_$2"
  exit
fi

read -r -a selected <<<"${QVPARSE_PHASES:-${phases[*]}}"
for p in "${selected[@]}"; do
  [[ -n ${titles[$p]+set} ]] || { echo "test: no phase '$p' (phases: ${phases[*]})" >&2; exit 2; }
done

logs=build-logs
mkdir -p "$logs"
declare -A result passed failed skipped took
n=0
for p in "${phases[@]}"; do
  [[ " ${selected[*]} " == *" $p "* ]] || continue
  n=$((n + 1))
  printf '\n==== %s (phase %d of %d): %s\n' "$p" "$n" "${#selected[@]}" "${titles[$p]}"
  start=$SECONDS
  set +e
  bash "$self" --phase "$p" 2>&1 | tee "$logs/$p.log"
  rc=${PIPESTATUS[0]}
  set -e
  took[$p]=$((SECONDS - start))
  read -r passed[$p] failed[$p] skipped[$p] < <(qvparse_tally "$logs/$p.log")
  if ((rc == 0)); then
    result[$p]=passed
  else
    result[$p]=FAILED
    # A phase that failed before or beside its tests (a build, lintian, a package check)
    # counts as one failure of its own.
    ((failed[$p] > 0)) || failed[$p]=1
  fi
  printf '==== %s: %s in %ss (log: %s/%s.log)\n' "$p" "${result[$p]}" "${took[$p]}" "$logs" "$p"
done

duration() { (($1 >= 60)) && printf '%dm %02ds' $(($1 / 60)) $(($1 % 60)) || printf '%ds' "$1"; }

all_passed=0 all_failed=0 any_failed=0
printf '\n==== summary\n'
printf '%-11s %-8s %7s %7s %8s %9s\n' phase result passed failed skipped time
for p in "${phases[@]}"; do
  if [[ -z ${result[$p]+set} ]]; then
    printf '%-11s %-8s %7s %7s %8s %9s\n' "$p" "not run" - - - -
    continue
  fi
  printf '%-11s %-8s %7d %7d %8d %9s\n' "$p" "${result[$p]}" "${passed[$p]}" "${failed[$p]}" "${skipped[$p]}" \
    "$(duration "${took[$p]}")"
  all_passed=$((all_passed + passed[$p]))
  all_failed=$((all_failed + failed[$p]))
  [[ ${result[$p]} == passed ]] || any_failed=1
done
if [[ -n ${result[native]+set} ]] &&
   [[ $(ctest --test-dir build -N -R '^Reports\.' 2>/dev/null | sed -n 's/^Total Tests: //p') == 0 ]]; then
  echo "not registered: the Reports.* tests (the SARIF and JUnit reports against their published schemas);" \
    "QVPARSE_REPORT_SCHEMAS names their folder (.ci/run sets it)"
fi
echo "$all_passed passed, $all_failed failed"
exit "$any_failed"
