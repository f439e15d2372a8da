#pragma once

#include <cstdio>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "driver/params.h"
#include "experiments/experiment_rows.h"
#include "experiments/shard.h"

// What one shard of an experiment solved: its rows, every field at full
// precision, and the width and height sums of its instances.
//
// The file is text: a first line naming the format, then "settings", "kind",
// "shard", "width-sum", "height-sum" and "rows" lines, one line per row with
// the thirteen fields of ExperimentRow separated by tabs (a fourteenth, "out
// of memory", on a row stopped by the memory budget), and "end". Reals are
// written with 17 significant digits, which reads back to the same double.
struct RowFile {
    std::string settings;  // experimentSettings of the run that wrote it
    ExperimentKind kind = ExperimentKind::DepthFirst;
    Shard shard;
    ExperimentTotals totals;
    std::vector<ExperimentRow> rows;
};

// The settings that decide an experiment's instances and rows, as one line of
// key=value words with the parameter file's keys; two runs with equal lines
// draw and solve the same instances. Names of output files, console switches
// and the shard are left out.
std::string experimentSettings(const Params& p);

void writeRowFile(std::FILE* out, const RowFile& file);

// Reads a row file; on failure returns what is wrong with it (with the line
// number), and file is then unspecified.
std::optional<std::string> readRowFile(std::istream& in, RowFile& file);

// The word of a kind in row files: "depth-first", "or", "best-first".
const char* experimentKindWord(ExperimentKind kind);
