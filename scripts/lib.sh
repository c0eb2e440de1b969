# Shared by the project's scripts, which source it: how many parallel jobs, which Debian
# packages are missing, the heading of a step and the tally of a run's tests. Defines
# functions only; changes nothing.

# Parallel build and test jobs: QVPARSE_JOBS, else the cores, at most eight (the machine
# may be shared).
qvparse_jobs() {
  echo "${QVPARSE_JOBS:-$(( $(nproc) < 8 ? $(nproc) : 8 ))}"
}

# Installs those of the named Debian packages that are not installed yet, through sudo
# unless running as root. LABEL names the script in its one line of output.
# Usage: qvparse_install_missing LABEL PACKAGE...
qvparse_install_missing() {
  local label=$1 p sudo=""
  shift
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  echo "$label: installing ${missing[*]}" >&2
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# A step's heading, with the seconds since the script started; QVPARSE_STEP_LABEL, when
# set, comes first.
step() {
  printf '\n== %s%s (%ss)\n' "${QVPARSE_STEP_LABEL:+$QVPARSE_STEP_LABEL: }" "$*" "$SECONDS" >&2
}

# The tests a run's log reports, as "PASSED FAILED SKIPPED": the sum over every CTest summary
# in it ("97% tests passed, 3 tests failed out of 100", whose count holds the skipped tests
# but not the disabled ones, both listed after "The following tests did not run:"), and
# each fuzzer's outcome as scripts/fuzz.sh prints it (one test per harness).
# Usage: qvparse_tally LOG
qvparse_tally() {
  awk '
    /^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ {
      passed += $NF - $4; failed += $4
    }
    /^[ \t]+[0-9]+ - .* \(Skipped\)$/ { passed--; skipped++ }
    /^[ \t]+[0-9]+ - .* \(Disabled\)$/ { skipped++ }
    /^fuzz_[a-z_]+: [0-9]+ executions in / { passed++ }
    /^== fuzz_[a-z_]+ found a fault:/ { passed--; failed++ }
    END { printf "%d %d %d\n", passed, failed, skipped }
  ' "$1"
}
