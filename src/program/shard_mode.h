#pragma once

#include <iosfwd>

// The modes of the program that work on sharded experiments
// (experiments/shard_merge.h); each takes the whole command line and
// returns the process status:
//   --merge <parameter file> <row file>...  writes the experiment's summary
//       file into the working directory from the row files of all its shards;
//       on any fault one line on err, status 1 and nothing written;
//   --summary-name <parameter file>  prints the summary file's name.
int mergeMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
int summaryNameMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
