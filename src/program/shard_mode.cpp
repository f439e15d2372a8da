/*
 * Runs the two shard modes. Each checks its argument count and prints its usage line with status 1
 * on a mismatch. It then calls the shard merge code and turns any fault returned into one prefixed
 * line on err, with status 1.
 */
#include "program/shard_mode.h"

#include <ostream>
#include <string>
#include <vector>

#include "experiments/shard_merge.h"

namespace {

const char kMergeUsage[] = "usage: tolvane --merge <parameter file> <row file>...";
const char kNameUsage[] = "usage: tolvane --summary-name <parameter file>";

int failed(const std::string& fault, std::ostream& err) {
    err << "tolvane: " << fault << "\n";
    return 1;
}

}  // namespace

int mergeMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    if (argc < 4) {
        err << kMergeUsage << "\n";
        return 1;
    }
    // Every argument after the parameter file is a row file; an argc of at least 4 gives at least
    // one.
    const std::vector<std::string> rowFiles(argv + 3, argv + argc);
    std::string name;
    if (const std::optional<std::string> fault = mergeShards(argv[2], rowFiles, name))
        return failed(*fault, err);
    out << "Merged " << rowFiles.size() << " shards into " << name << "\n";
    return 0;
}

int summaryNameMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    if (argc != 3) {
        err << kNameUsage << "\n";
        return 1;
    }
    std::string name;
    if (const std::optional<std::string> fault = shardSummaryName(argv[2], name))
        return failed(*fault, err);
    out << name << "\n";
    return 0;
}
