# Sourced by slurm-experiment and parallel-experiment: lays out the folders of
# an experiment split into N shards.
#
#   RUN/params.txt          the parameter file, as given
#   RUN/shard-K/params.txt  the same with "shard = K/N" added; the shard runs,
#                           logs (log.txt) and writes its row file here
#   RUN/shard.sh K          runs shard K
#   RUN/merge.sh            merges the row files into RUN/<summary file>
#
# RUN is EXPERIMENT_DIR when set, else <parameter file name>-shards in the
# working directory; it must not exist yet. TOLVANE_BIN names the program
# (default: tolvane on the PATH, else build/tolvane of this checkout).

source "$(dirname "${BASH_SOURCE[0]}")/jobs-common.sh"

# prepare_shards PARAMS N: checks the arguments, makes the folders and sets
# RUN, SUMMARY (path of the summary file to come) and SHARDS (N).
prepare_shards() {
  local params=$1 n=$2 name rows k
  check_readable "$params" "parameter file"
  check_count "$n" shards
  find_tolvane
  name=$("$TOLVANE" --summary-name "$params") || exit 1
  RUN=${EXPERIMENT_DIR:-$(basename "$params")-shards}
  [ -e "$RUN" ] && script_fail "$RUN exists already: remove it or set EXPERIMENT_DIR"
  mkdir -p "$RUN"
  RUN=$(realpath "$RUN")
  SHARDS=$n
  SUMMARY=$RUN/$name
  cp "$params" "$RUN/params.txt"
  rows=""
  for ((k = 0; k < n; k++)); do
    mkdir "$RUN/shard-$k"
    { cat "$params"; printf '\nshard = %d/%d\n' "$k" "$n"; } >"$RUN/shard-$k/params.txt"
    rows="$rows shard-$k/${name%.txt}_shard${k}of${n}.rows"
  done
  cat >"$RUN/shard.sh" <<SCRIPT
#!/bin/sh
# Runs shard \$1 of the experiment in its own folder.
cd "$RUN/shard-\$1" && exec "$TOLVANE" "" params.txt value.txt >log.txt 2>&1
SCRIPT
  cat >"$RUN/merge.sh" <<SCRIPT
#!/bin/sh
# Writes the summary file from the row files of all shards.
cd "$RUN" && exec "$TOLVANE" --merge params.txt$rows
SCRIPT
  chmod +x "$RUN/shard.sh" "$RUN/merge.sh"
}
