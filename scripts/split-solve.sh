# Sourced by slurm-solve and parallel-solve: lays out the working folder of
# one network solved as N subproblems, and tells what is left to run.
#
#   W = OUTPUT.split           the split's own folder, written by tolvane
#                              --split/--solve-subproblem: its manifest (last),
#                              the subproblem files and a result-K per
#                              solved subproblem
#   W/jobs/params.txt          PARAMS with "split = N" in place of any split line
#   W/jobs/arguments           what the folder belongs to: the network, the
#                              evidence, the starting folder, N and PARAMS
#   W/jobs/split.sh            runs the split             log W/jobs/split.log
#   W/jobs/solve.sh K          solves subproblem K        log W/jobs/solve-K.log
#                              (on the budget BUDGET, CPU seconds, when set)
#   W/jobs/again.sh K          splits subproblem K, over its budget, again
#                              into at most N (W/again-K)  log W/jobs/again-K.log
#   W/jobs/solve-again.sh K/J  solves subproblem J of W/again-K, with no
#                              budget                     log W/jobs/solve-K-J.log
#   W/jobs/again-all.sh        runs again.sh for every subproblem over its
#                              budget whose second round is not split yet
#   W/jobs/solve-round.sh J    solves subproblem J of every second round
#                              that has one without a result (a task of the
#                              second Slurm array)
#   W/jobs/combine.sh          writes OUTPUT              log W/jobs/combine.log
#
# A rerun with the same arguments finds what is done by the files alone: no
# manifest, the split is still to run; a manifest, the subproblems without a
# result are; then the second round of each subproblem whose result says
# "over-budget": its split (W/again-K/manifest) if not made yet, then its
# subproblems without a result; then the combine. The jobs run in the folder the command was
# started from, so that relative paths in PARAMS (`f`, `assignment`) mean
# what they mean to a single run. TOLVANE_BIN names the program (see
# jobs-common.sh).

source "$(dirname "${BASH_SOURCE[0]}")/jobs-common.sh"

# split_arguments ARGS...: sets NETWORK, EVIDENCE (maybe empty), PARAMS,
# OUTPUT and N from the leading arguments that do not start with "-" (four
# or five), and REST to the ones after them.
split_arguments() {
  local positional=()
  while [ $# -gt 0 ] && [[ "$1" != -* ]]; do
    positional+=("$1")
    shift
  done
  REST=("$@")
  EVIDENCE=""
  case ${#positional[@]} in
    4) NETWORK=${positional[0]} PARAMS=${positional[1]} OUTPUT=${positional[2]} N=${positional[3]} ;;
    5) NETWORK=${positional[0]} EVIDENCE=${positional[1]} PARAMS=${positional[2]} OUTPUT=${positional[3]} N=${positional[4]} ;;
    *) return 2 ;;
  esac
}

# replace_file PATH [MODE]: writes standard input to PATH through a
# temporary name, so that a job of an earlier run that is reading or
# starting PATH finds the whole old file or the whole new one.
replace_file() {
  cat >"$1.tmp$$" && chmod "${2:-644}" "$1.tmp$$" && mv -f "$1.tmp$$" "$1"
}

# job_script PATH COMMENT LINE: an executable script of one line.
job_script() {
  printf '#!/usr/bin/env bash\n# %s\n%s\n' "$2" "$3" | replace_file "$1" 755
}

# prepare_split: checks the arguments that split_arguments set, makes or
# reopens the working folder and writes its job scripts. Sets W, JOBS and
# SOLVE_ARGS (the network and evidence, absolute).
prepare_split() {
  local output_dir here quoted budget=""
  check_readable "$NETWORK" "network file"
  [ -z "$EVIDENCE" ] || check_readable "$EVIDENCE" "evidence file"
  check_readable "$PARAMS" "parameter file"
  check_count "$N" subproblems
  if [ -n "${BUDGET:-}" ]; then
    [[ "$BUDGET" =~ ^[0-9]+([.][0-9]+)?$ ]] ||
      script_fail "BUDGET must be CPU seconds, a number of 0 or more, not '$BUDGET'"
    budget=" --budget $BUDGET"
  fi
  find_tolvane
  OUTPUT=$(realpath -m "$OUTPUT")
  output_dir=$(dirname "$OUTPUT")
  [ -d "$output_dir" ] || script_fail "no folder $output_dir for the value file"
  W=$OUTPUT.split
  JOBS=$W/jobs
  here=$(pwd)
  SOLVE_ARGS=("$(realpath "$NETWORK")")
  [ -z "$EVIDENCE" ] || SOLVE_ARGS+=("$(realpath "$EVIDENCE")")

  local new
  new=$({
    printf 'network %s\nevidence %s\nfolder %s\nsubproblems %s\nparameters:\n' \
      "${SOLVE_ARGS[0]}" "${SOLVE_ARGS[1]:-}" "$here" "$N"
    cat "$PARAMS"
  })
  if [ -f "$JOBS/arguments" ]; then
    [ "$new" = "$(cat "$JOBS/arguments")" ] ||
      script_fail "$W belongs to a run with other arguments, parameters or starting folder (see $JOBS/arguments): remove it to start again"
  elif [ -e "$W" ] && [ -n "$(ls -A "$W")" ]; then
    script_fail "$W exists and was not made by this script: remove it or choose another value file"
  fi
  mkdir -p "$JOBS"
  printf '%s\n' "$new" | replace_file "$JOBS/arguments"
  # The program reads the last line of a key; dropping every other split
  # line keeps the file free of contradictions.
  { grep -Ev '^[[:space:]]*split([[:space:]]|=|$)' "$PARAMS" || true; printf '\nsplit = %s\n' "$N"; } |
    replace_file "$JOBS/params.txt"

  quoted=$(printf ' %q' "${SOLVE_ARGS[@]}")
  job_script "$JOBS/split.sh" "Splits the network into at most $N subproblems (the manifest comes last)." \
    "cd $(printf %q "$here") && exec $(printf %q "$TOLVANE") --split$quoted $(printf '%q %q' "$JOBS/params.txt" "$W") >$(printf %q "$JOBS/split.log") 2>&1"
  job_script "$JOBS/solve.sh" "Solves subproblem \$1 (nothing to do when the split made fewer)." \
    "cd $(printf %q "$here") && exec $(printf '%q --solve-subproblem %q' "$TOLVANE" "$W") \"\$1\"$budget >$(printf %q "$JOBS")/solve-\"\$1\".log 2>&1"
  job_script "$JOBS/again.sh" "Splits subproblem \$1, which ran past its budget, again (its second round)." \
    "cd $(printf %q "$here") && exec $(printf '%q --split-subproblem %q' "$TOLVANE" "$W") \"\$1\" $N >$(printf %q "$JOBS")/again-\"\$1\".log 2>&1"
  job_script "$JOBS/solve-again.sh" "Solves subproblem J of the second round of K, given as K/J." \
    "k=\${1%/*} j=\${1#*/}; cd $(printf %q "$here") && exec $(printf '%q --solve-subproblem %q' "$TOLVANE" "$W")/again-\"\$k\" \"\$j\" >$(printf %q "$JOBS")/solve-\"\$k-\$j\".log 2>&1"
  local w jobs
  w=$(printf %q "$W")
  jobs=$(printf %q "$JOBS")
  printf '%s\n' '#!/usr/bin/env bash' '# Splits again every subproblem over its budget that has no second round yet.' \
    "status=0" \
    "for r in $w/result-[0-9]*; do" \
    "  grep -qx 'outcome over-budget' \"\$r\" || continue" \
    "  k=\${r##*/result-}" \
    "  [ -f $w/again-\$k/manifest ] || $jobs/again.sh \"\$k\" || status=1" \
    "done" \
    "exit \$status" | replace_file "$JOBS/again-all.sh" 755
  printf '%s\n' '#!/usr/bin/env bash' '# Solves subproblem $1 of every second round that has one without a result.' \
    "status=0" \
    "for m in $w/again-*/manifest; do" \
    "  [ -f \"\$m\" ] || continue" \
    "  d=\${m%/manifest} k=\${d##*/again-}" \
    "  count=\$(awk '\$1 == \"subproblems\" && NF == 2 { print \$2; exit }' \"\$m\")" \
    "  [ \"\$1\" -lt \"\${count:-0}\" ] && [ ! -e \"\$d/result-\$1\" ] || continue" \
    "  $jobs/solve-again.sh \"\$k/\$1\" || status=1" \
    "done" \
    "exit \$status" | replace_file "$JOBS/solve-round.sh" 755
  job_script "$JOBS/combine.sh" "Writes the value file from the results of all subproblems." \
    "cd $(printf %q "$here") && exec $(printf '%q --combine %q %q' "$TOLVANE" "$W" "$OUTPUT") >$(printf %q "$JOBS/combine.log") 2>&1"
}

# read_progress: sets SUBPROBLEMS to the number the split made (empty while
# there is no manifest), PENDING to those without a result, UNSPLIT to
# those over their budget whose second round is not split yet and
# PENDING_AGAIN to the subproblems of second rounds without a result (K/J).
read_progress() {
  local k j count
  SUBPROBLEMS=""
  PENDING=()
  UNSPLIT=()
  PENDING_AGAIN=()
  [ -f "$W/manifest" ] || return 0
  [ "$(head -n 1 "$W/manifest")" = "tolvane split 1" ] || script_fail "$W/manifest is not the manifest of a split"
  SUBPROBLEMS=$(awk '$1 == "subproblems" && NF == 2 { print $2; exit }' "$W/manifest")
  [[ "$SUBPROBLEMS" =~ ^[0-9]+$ ]] && ((SUBPROBLEMS <= N)) ||
    script_fail "$W/manifest gives no number of subproblems from 0 to $N"
  for ((k = 0; k < SUBPROBLEMS; k++)); do
    if [ ! -e "$W/result-$k" ]; then
      PENDING+=("$k")
    elif grep -qx 'outcome over-budget' "$W/result-$k"; then
      if [ ! -f "$W/again-$k/manifest" ]; then
        UNSPLIT+=("$k")
        continue
      fi
      count=$(awk '$1 == "subproblems" && NF == 2 { print $2; exit }' "$W/again-$k/manifest")
      [[ "$count" =~ ^[0-9]+$ ]] || script_fail "$W/again-$k/manifest gives no number of subproblems"
      for ((j = 0; j < count; j++)); do
        [ -e "$W/again-$k/result-$j" ] || PENDING_AGAIN+=("$k/$j")
      done
    fi
  done
}
