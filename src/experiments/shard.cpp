/*
 * Parses and applies the K/N shard setting that splits an experiment's instances among processes,
 * and maps algorithm codes to experiment kinds. parseShard checks the text, and selectedShard and
 * shardSettingsProblem read it from the parameters. The remaining routines give a shard its row
 * file name and its progress line, and give a row's instance its 0-based place in the series.
 */
#include "experiments/shard.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <ostream>

#include "base/format.h"
#include "base/timer.h"
#include "driver/algorithm_codes.h"

namespace {

// Decimal digits only, no sign or blanks, within int.
std::optional<int> parseCount(const std::string& text) {
    // At most nine digits keeps the value below 1,000,000,000, so it cannot overflow int; an empty
    // part, as in "/3", is refused.
    if (text.empty() || text.size() > 9) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

// Splits at the first slash: "2/3" gives index 2 of 3, while "3/3", "0/0" and "1/2/3" (whose count
// part holds a slash) all give nullopt.
std::optional<Shard> parseShard(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const std::optional<int> index = parseCount(text.substr(0, slash));
    const std::optional<int> count = parseCount(text.substr(slash + 1));
    if (!index || !count || *count < 1 || *index >= *count) return std::nullopt;
    return Shard{*index, *count};
}

std::optional<Shard> selectedShard(const Params& p) {
    if (p.shard.empty()) return std::nullopt;
    return parseShard(p.shard);
}

std::optional<ExperimentKind> experimentKindOf(const Params& p) {
    if (!p.inputFile.empty()) return std::nullopt;
    return experimentKindOfCode(p.algorithm);
}

std::optional<ExperimentKind> experimentKindOfCode(int code) {
    const AlgorithmCode* row = findAlgorithmCode(code);
    if (row == nullptr) return std::nullopt;
    // The code's routine without an input file decides the kind; a depth-first code whose search
    // space is OR runs the OR experiment.
    switch (row->withoutFile) {
        case RunRoutine::DepthFirstExperiment:
            return row->space == SearchSpace::Or ? ExperimentKind::Or : ExperimentKind::DepthFirst;
        case RunRoutine::BestFirstExperiment:
            return ExperimentKind::BestFirst;
        default:
            return std::nullopt;
    }
}

std::optional<std::string> shardSettingsProblem(const Params& p) {
    if (p.shard.empty()) return std::nullopt;
    if (!parseShard(p.shard))
        return "malformed shard \"" + p.shard + "\": expected K/N with 0 <= K < N";
    if (!experimentKindOf(p))
        return "shard = " + p.shard +
               " applies only to experiments (no input file and a search code)";
    return std::nullopt;
}

// For a summary named "results.txt" and shard 1/4 this gives "results_shard1of4.rows"; a name
// without the .txt ending is kept whole.
std::string shardRowFileName(ExperimentKind kind, const Params& p, const Shard& shard) {
    std::string name = experimentSummaryName(kind, p);
    const std::string extension = ".txt";
    if (name.size() >= extension.size() &&
        name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
        name.erase(name.size() - extension.size());
    return name + "_shard" + std::to_string(shard.index) + "of" + std::to_string(shard.count) +
           ".rows";
}

void reportShardProgress(std::ostream& out, const Shard& shard, int number, int total) {
    out << formatText("\nShard %d/%d: instance %d of %d finished, %.2f s CPU\n", shard.index,
                      shard.count, number, total, timerSeconds());
    out.flush();
}

int seriesPosition(ExperimentKind kind, int instance) {
    return kind == ExperimentKind::BestFirst ? instance - 1 : instance;
}
