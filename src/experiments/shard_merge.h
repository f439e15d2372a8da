#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/params.h"
#include "driver/run_status.h"
#include "experiments/experiment_rows.h"
#include "experiments/row_file.h"

struct NamedRowFile {
    std::string name;
    RowFile file;
};

// Joins the row files of all shards of the experiment that p and kind run into
// the rows and totals the single process would have collected: rows in
// instance order, and within an instance in the order its shard solved them.
// Returns what is wrong, naming the file or shard at fault, when a file
// belongs to another experiment or to another split, or when a shard is
// missing or given twice; rows and totals are then unspecified.
std::optional<std::string> mergeRowFiles(const Params& p, ExperimentKind kind,
                                         const std::vector<NamedRowFile>& files,
                                         std::vector<ExperimentRow>& rows,
                                         ExperimentTotals& totals);

// The modes of the program that work on sharded experiments, chosen by the
// first argument:
//   --merge <parameter file> <row file>...  writes the experiment's summary
//       file into the working directory from the row files of all its shards;
//       on any fault one line on err, status 1 and nothing written;
//   --summary-name <parameter file>  prints the summary file's name.
// Returns nullopt when the first argument selects neither mode, else the
// exit status.
std::optional<int> runShardMode(int argc, const char* const argv[], std::ostream& out,
                                std::ostream& err);

// The last step of an experiment: the summary file, or the row file when the
// settings select a shard. An unopenable summary file is skipped; an
// unwritable row file fails the run, since its merge would fail.
RunStatus finishExperiment(ExperimentKind kind, const Params& p,
                           const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals);
