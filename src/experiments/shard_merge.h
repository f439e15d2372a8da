#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/params.h"
#include "driver/run_status.h"
#include "driver/runs.h"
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

// Writes the summary file of the experiment that the parameter file runs
// into the working directory, from the row files of all its shards, and
// names it in summaryName. On any fault returns what is wrong, and nothing
// is written.
std::optional<std::string> mergeShards(const std::string& parameterFile,
                                       const std::vector<std::string>& rowFiles,
                                       std::string& summaryName);

// The name of the summary file of the experiment that the parameter file
// runs, or what is wrong with the file.
std::optional<std::string> shardSummaryName(const std::string& parameterFile, std::string& name);

// The last step of an experiment: the summary file, or the row file when the
// settings select a shard, in ctx's folder. An unopenable summary file is skipped; an
// unwritable row file fails the run, since its merge would fail.
RunStatus finishExperiment(ExperimentKind kind, const Params& p,
                           const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals,
                           const RunContext& ctx);
