# Shared by the project's scripts, which source it: how many parallel jobs, which Debian
# packages are missing, and the heading of a step. Defines functions only; changes nothing.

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
