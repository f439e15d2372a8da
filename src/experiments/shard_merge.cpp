/*
 * Combines the row files of all shards of one experiment into the single summary an unsharded run
 * writes, and writes those row files at the end of a sharded run. mergeShards reads the parameter
 * file, then each row file, and hands them to mergeRowFiles. mergeRowFiles checks that they share
 * the settings line, kind and shard count and cover every index once, then joins their rows and
 * sums. finishExperiment is the other end: without a shard it writes the summary directly,
 * otherwise it writes the shard's row file that the merge later reads.
 */
#include "experiments/shard_merge.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "base/whole_file.h"

namespace {

std::string shardText(const Shard& shard) {
    return std::to_string(shard.index) + "/" + std::to_string(shard.count);
}

// The first key=value word in which two settings lines differ, as
// "(n=9 there, n=8 here)".
std::string settingsDifference(const std::string& there, const std::string& here) {
    std::istringstream a(there), b(here);
    std::string x, y;
    while (true) {
        const bool hasX = static_cast<bool>(a >> x);
        const bool hasY = static_cast<bool>(b >> y);
        if (!hasX && !hasY) return "";
        // A line that runs out first shows as "nothing", so "n=9 m=2" against "n=9" gives " (m=2
        // there, nothing here)".
        if (!hasX) x = "nothing";
        if (!hasY) y = "nothing";
        if (x != y) return " (" + x + " there, " + y + " here)";
    }
}

// The settings of a parameter file and the experiment they run, or the
// message that says why there is none.
std::optional<std::string> readExperimentSettings(const char* name, Params& p,
                                                  ExperimentKind& kind) {
    std::ifstream in(name);
    if (!in) return std::string("cannot read parameter file ") + name;
    parseParameters(in, p);
    const std::optional<ExperimentKind> k = experimentKindOf(p);
    if (!k)
        return std::string("parameter file ") + name +
               " runs no experiment (an input file is set, or the code is no search code)";
    // An empty summary name is taken to mean the generator has no experiment, and the merge would
    // have no file to write.
    if (experimentSummaryName(*k, p).empty())
        return std::string("parameter file ") + name + " names a generator no experiment has";
    kind = *k;
    return std::nullopt;
}

std::optional<std::string> readNamedRowFile(const std::string& name, NamedRowFile& file) {
    // Set before opening, so the caller can name this file in later messages even when reading it
    // fails.
    file.name = name;
    std::ifstream in(name);
    if (!in) return "cannot read row file " + name;
    if (const std::optional<std::string> fault = readRowFile(in, file.file))
        return "row file " + name + " is corrupted: " + *fault;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> mergeRowFiles(const Params& p, ExperimentKind kind,
                                         const std::vector<NamedRowFile>& files,
                                         std::vector<ExperimentRow>& rows,
                                         ExperimentTotals& totals) {
    if (files.empty()) return std::string("no row files");
    const std::string settings = experimentSettings(p);
    // The first file's count is the reference. Every other file must match it before its index is
    // used, and parseShard keeps each index below its count, so the index always falls inside
    // byShard.
    const int count = files.front().file.shard.count;
    std::vector<const NamedRowFile*> byShard(count, nullptr);
    for (const NamedRowFile& f : files) {
        // Settings lines are compared as whole strings; the message then names either the
        // differing kind or the first differing key=value word.
        if (f.file.settings != settings || f.file.kind != kind)
            return "row file " + f.name + " belongs to another experiment" +
                   (f.file.kind != kind ? std::string(" (") + experimentKindWord(f.file.kind) +
                                              " there, " + experimentKindWord(kind) + " here)"
                                        : settingsDifference(f.file.settings, settings));
        if (f.file.shard.count != count)
            return "row file " + f.name + " is shard " + shardText(f.file.shard) + " but " +
                   files.front().name + " is shard " + shardText(files.front().file.shard);
        const NamedRowFile*& slot = byShard[f.file.shard.index];
        if (slot != nullptr)
            return "shard " + shardText(f.file.shard) + " is given twice: " + slot->name + " and " +
                   f.name;
        slot = &f;
    }
    std::string missing;
    // With 3 shards and only 0/3 given, this collects "1/3, 2/3", and the message reads "shards
    // 1/3, 2/3 are missing".
    for (int k = 0; k < count; ++k) {
        if (byShard[k] == nullptr)
            missing += (missing.empty() ? "" : ", ") + shardText(Shard{k, count});
    }
    if (!missing.empty())
        return (missing.find(',') == std::string::npos ? "shard " + missing + " is missing"
                                                       : "shards " + missing + " are missing");
    rows.clear();
    totals = ExperimentTotals{};
    // Rows are gathered in shard index order, and the sums are added because each shard's sums
    // cover only its own instances.
    for (const NamedRowFile* f : byShard) {
        rows.insert(rows.end(), f->file.rows.begin(), f->file.rows.end());
        totals.widthSum += f->file.totals.widthSum;
        totals.heightSum += f->file.totals.heightSum;
    }
    // Each instance belongs to one shard, whose rows keep their order.
    std::stable_sort(rows.begin(), rows.end(), [](const ExperimentRow& a, const ExperimentRow& b) {
        return a.instance < b.instance;
    });
    return std::nullopt;
}

std::optional<std::string> mergeShards(const std::string& parameterFile,
                                       const std::vector<std::string>& rowFiles,
                                       std::string& summaryName) {
    Params p;
    ExperimentKind kind = ExperimentKind::DepthFirst;
    std::vector<NamedRowFile> files(rowFiles.size());
    // Row files are read only while no fault has been found, so the first problem is the one
    // reported.
    std::optional<std::string> fault = readExperimentSettings(parameterFile.c_str(), p, kind);
    for (size_t i = 0; i < rowFiles.size() && !fault; ++i)
        fault = readNamedRowFile(rowFiles[i], files[i]);
    std::vector<ExperimentRow> rows;
    ExperimentTotals totals;
    if (!fault) fault = mergeRowFiles(p, kind, files, rows, totals);
    if (fault) return fault;
    // The summary goes under the bare name from experimentSummaryName, not joined with a run
    // folder as in finishExperiment.
    summaryName = experimentSummaryName(kind, p);
    if (!writeWholeFile(summaryName,
                        [&](std::FILE* f) { writeExperimentSummary(f, kind, p, rows, totals); }))
        return "cannot write summary file " + summaryName;
    return std::nullopt;
}

// Gives the name that merging would write, after the same checks of the parameter file, without
// reading any row file.
std::optional<std::string> shardSummaryName(const std::string& parameterFile, std::string& name) {
    Params p;
    ExperimentKind kind = ExperimentKind::DepthFirst;
    if (std::optional<std::string> fault = readExperimentSettings(parameterFile.c_str(), p, kind))
        return fault;
    name = experimentSummaryName(kind, p);
    return std::nullopt;
}

RunStatus finishExperiment(ExperimentKind kind, const Params& p,
                           const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals,
                           const RunContext& ctx) {
    const std::optional<Shard> shard = selectedShard(p);
    if (!shard) {
        std::FILE* f = std::fopen(ctx.path(experimentSummaryName(kind, p)).c_str(), "w");
        if (f == nullptr) return RunStatus();
        writeExperimentSummary(f, kind, p, rows, totals);
        std::fclose(f);
        return RunStatus();
    }
    // The settings line stored here is what mergeRowFiles compares with the parameter file, so
    // shards are merged only with the run that produced them.
    const RowFile file{experimentSettings(p), kind, *shard, totals, rows};
    const std::string name = ctx.path(shardRowFileName(kind, p, *shard));
    if (!writeWholeFile(name, [&](std::FILE* f) { writeRowFile(f, file); }))
        return RunStatus::failed("cannot write row file " + name);
    return RunStatus();
}
