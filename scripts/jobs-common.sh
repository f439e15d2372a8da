# Sourced by the scripts that run tolvane as jobs, on Slurm or with GNU
# parallel (experiment-shards.sh, split-solve.sh): the checks and calls they
# share.

# script_fail MESSAGE...: one line on standard error, named after the
# script, and status 1.
script_fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# check_readable FILE WHAT: FILE must be a readable file.
check_readable() {
  [ -f "$1" ] && [ -r "$1" ] || script_fail "cannot read $2 $1"
}

# check_count N WHAT: N (the number of WHAT) must be a positive integer.
check_count() {
  [[ "$1" =~ ^[1-9][0-9]{0,5}$ ]] || script_fail "the number of $2 must be a positive integer, not '$1'"
}

# find_tolvane: sets TOLVANE to the absolute path of the program the jobs
# run: TOLVANE_BIN, else tolvane on the PATH, else build/tolvane of this
# checkout.
find_tolvane() {
  local root
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  TOLVANE=${TOLVANE_BIN:-$(command -v tolvane || echo "$root/build/tolvane")}
  [ -x "$TOLVANE" ] || script_fail "no tolvane program at $TOLVANE (build it, or set TOLVANE_BIN)"
  TOLVANE=$(realpath "$TOLVANE")
}

# need_sbatch: the Slurm scripts stop early without Slurm, pointing at their
# local twin.
need_sbatch() {
  command -v sbatch >/dev/null || script_fail "sbatch not found; scripts/$1 runs the jobs on this machine"
}

# need_parallel: GNU parallel (not the program of the same name from
# moreutils), installed on first use.
need_parallel() {
  parallel --version 2>/dev/null | grep -q '^GNU parallel' ||
    "$(dirname "${BASH_SOURCE[0]}")/deps.sh" parallel >&2 || script_fail "GNU parallel could not be installed"
}

# submit_job SBATCH-ARGUMENTS...: submits one job (or array) and prints its
# id, without the cluster name that --parsable may add.
submit_job() {
  local id
  id=$(sbatch --parsable "$@") || script_fail "sbatch refused the job"
  echo "${id%%;*}"
}
