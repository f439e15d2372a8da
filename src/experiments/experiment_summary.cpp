// The summary file of a generated-instance experiment: its name, the
// averages table keyed by bound values and the list of every solve.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/algorithm_codes.h"
#include "driver/report.h"
#include "experiments/experiment_rows.h"

namespace {

// Divisor for the memory columns: 1048576 bytes make one megabyte, so 3145728 bytes print as
// 3.0000.
constexpr double kBytesPerMegabyte = 1048576.0;

// The sums of the solves that share one setting of the bounds.
struct SettingSums {
    double time = 0;
    double preprocessTime = 0;
    double nodes = 0;
    double memory = 0;
    int rows = 0;
    int solved = 0;

    // Nodes are summed as a double, so a mean over the rows is a real division rather than a
    // truncated long one; solved counts the solved rows, which the tables print as a count rather
    // than a mean.
    void add(const ExperimentRow& r) {
        time += r.time;
        preprocessTime += r.preprocessTime;
        nodes += static_cast<double>(r.nodes);
        memory += r.memory;
        ++rows;
        if (r.solved) ++solved;
    }
    // A setting solved once per instance has as many rows as instances; a
    // bound value listed twice doubles the rows, not the mean. A setting
    // without rows (cache bound 0 past the first scheme, or no instance at
    // all) has means 0.
    double mean(double sum) const { return rows > 0 ? sum / rows : 0.0; }
};

// Scans every row for each setting and keeps those whose scheme, i-bound and cache bound all
// match; with i-bounds {2,4}, sumsOf(rows, 0, 4, 0) sums only the rows at i-bound 4 that carry 0
// for scheme and cache bound.
SettingSums sumsOf(const std::vector<ExperimentRow>& rows, int scheme, int iBound, int cacheBound) {
    SettingSums s;
    for (const ExperimentRow& r : rows)
        if (r.cachingScheme == scheme && r.iBound == iBound && r.cacheBound == cacheBound) s.add(r);
    return s;
}

// Divides by the instance count of the settings, not by a row count; with zero instances the
// averages print as 0.00.
double perInstance(double sum, int instances) { return instances > 0 ? sum / instances : 0.0; }

double megabytes(double bytes) { return bytes / kBytesPerMegabyte; }

// An unsolved row prints cost 0 whatever value it holds.
double shownCost(const ExperimentRow& r) { return r.solved ? r.cost : 0.0; }

// Writes one averages line per caching scheme, i-bound and cache bound, with a blank line after
// each scheme, and then the row list.
void writeDepthFirstTables(std::FILE* f, const Params& p, const std::vector<ExperimentRow>& rows) {
    std::vector<int> schemes;
    for (CachingScheme s : p.cachingSchemes) schemes.push_back(static_cast<int>(s));
    // With no caching scheme set, rows are averaged under the integer value of
    // CachingScheme::Classic, so they match only if they carry that value.
    if (schemes.empty()) schemes.push_back(static_cast<int>(CachingScheme::Classic));
    std::fputs("\n", f);
    std::fputs("\nib,\tcb,\tcs,\ttime,\tmbe,\tnodes,\tsolved\tmemory", f);
    for (int scheme : schemes) {
        for (int iBound : p.iBounds)
            for (int cacheBound : p.cacheBounds) {
                // Every combination gets a line even when no row matches; such a line then shows
                // means of 0 and solved 0.
                const SettingSums s = sumsOf(rows, scheme, iBound, cacheBound);
                std::fprintf(f, "\n%d,\t%d,\t%d,\t%10g,\t%10g,\t%10g,\t%d\t%.4f", iBound,
                             cacheBound, scheme, s.mean(s.time), s.mean(s.preprocessTime),
                             s.mean(s.nodes), s.solved, megabytes(s.mean(s.memory)));
            }
        std::fputs("\n", f);
    }
    // The row list follows in the order the rows were recorded, and each line ends with its memory
    // in megabytes.
    std::fputs("\ni,\tcs,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved", f);
    for (const ExperimentRow& r : rows)
        std::fprintf(f, "\n%d,\t%d,\t%d,\t%d,\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d,\t%.4f",
                     r.instance, r.cachingScheme, r.iBound, r.cacheBound, r.width, r.height, r.time,
                     r.preprocessTime, r.nodes, shownCost(r), r.solved ? 1 : 0,
                     megabytes(r.memory));
}

// The averages per i-bound of the OR and best-first experiments; only the OR
// table has the preprocessing column.
void writeIBoundAverages(std::FILE* f, const Params& p, const std::vector<ExperimentRow>& rows,
                         bool withPreprocessing) {
    std::fputs("\n", f);
    std::fputs("\nib,\ttime,\tanode,\tsolved\tmemory", f);
    for (int iBound : p.iBounds) {
        // Scheme 0 and cache bound 0 are the keys here, so only rows carrying 0 in both fields
        // enter these averages.
        const SettingSums s = sumsOf(rows, 0, iBound, 0);
        if (withPreprocessing)
            std::fprintf(f, "\n%d,\t%10g,\t%10g,\t%10g,\t%d\t%.4f", iBound, s.mean(s.time),
                         s.mean(s.preprocessTime), s.mean(s.nodes), s.solved,
                         megabytes(s.mean(s.memory)));
        else
            std::fprintf(f, "\n%d,\t%10g,\t%10g,\t%d\t%.4f", iBound, s.mean(s.time),
                         s.mean(s.nodes), s.solved, megabytes(s.mean(s.memory)));
    }
    std::fputs("\n", f);
}

void writeOrTables(std::FILE* f, const Params& p, const std::vector<ExperimentRow>& rows) {
    writeIBoundAverages(f, p, rows, true);
    std::fputs("\ni,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved", f);
    for (const ExperimentRow& r : rows)
        std::fprintf(f, "\n%d,\t%d,\t%d,\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d,\t%.4f",
                     r.instance, r.iBound, r.cacheBound, r.width, r.height, r.time,
                     r.preprocessTime, r.nodes, shownCost(r), r.solved ? 1 : 0,
                     megabytes(r.memory));
}

void writeBestFirstTables(std::FILE* f, const Params& p, const std::vector<ExperimentRow>& rows) {
    writeIBoundAverages(f, p, rows, false);
    std::fputs("\ni,\tib,\tcb,\tw,\th,\ttime,\tnodes,\tcost,\tsolved\tmemory", f);
    for (const ExperimentRow& r : rows) {
        // The cache-bound field is printed as 0 whatever the row holds, and time takes four
        // decimals instead of the %10g of the other lists.
        std::fprintf(f, "\n%d,\t%d,\t%d,\t%d,\t%d,\t%.4f,\t%10ld,\t%10g,\t%d,\t%.4f", r.instance,
                     r.iBound, 0, r.width, r.height, r.time, r.nodes, shownCost(r),
                     r.solved ? 1 : 0, megabytes(r.memory));
        // As the rows of a run from a file end.
        if (r.outOfMemory) std::fputs(",\tout of memory", f);
    }
}

}  // namespace

std::string experimentSummaryName(ExperimentKind kind, const Params& p) {
    // Only the depth-first experiment has local and global bounds to name.
    const std::string bounds = kind == ExperimentKind::DepthFirst
                                   ? formatText("_LUB%d_GUB%d", static_cast<int>(p.localBound),
                                                static_cast<int>(p.globalBound))
                                   : std::string();
    switch (p.generator) {
        case 0:
            // The generator settings, the algorithm code and the tree method's integer value make
            // up the name: 50 variables, domain size 2, 2 parents, 50 tables, 5 evidence,
            // algorithm 1 and method 1 give summary_rand_N50K2P2C50E5A1_PT1.txt for a kind other
            // than depth-first.
            return formatText("summary_rand_N%dK%dP%dC%dE%dA%d_PT%d", p.genVars, p.genDomainSize,
                              p.genParents, p.genTables, p.genEvidence, p.algorithm,
                              static_cast<int>(p.orderingHeuristic)) +
                   bounds + ".txt";
        case 1:
            return formatText("summary_grid_N%dM%dK%dE%dA%d_PT%d", p.genVars, p.genColumns,
                              p.genDomainSize, p.genEvidence, p.algorithm,
                              static_cast<int>(p.orderingHeuristic)) +
                   bounds + ".txt";
        case 2:
            // The noise is printed with two decimals, so 0.3 becomes S0.30 in the name.
            return formatText("summary_coding_N%dP%dS%3.2fA%d_PT%d", p.genVars, p.genParents,
                              p.genNoise, p.algorithm, static_cast<int>(p.orderingHeuristic)) +
                   bounds + ".txt";
        default:
            return std::string();  // no experiment generates such instances
    }
}

void writeExperimentSummary(std::FILE* out, ExperimentKind kind, const Params& p,
                            const std::vector<ExperimentRow>& rows,
                            const ExperimentTotals& totals) {
    // The sums in totals are divided by p.numInstances rather than by the number of rows.
    std::fprintf(out, "\nAverage induced width: %5.2f",
                 perInstance(totals.widthSum, p.numInstances));
    std::fprintf(out, "\nAverage pseudo-tree height: %5.2f",
                 perInstance(totals.heightSum, p.numInstances));
    std::fprintf(out, "\nNumber of instances: %d", p.numInstances);
    // An algorithm code with no table entry leaves out the algorithm line, and the output goes
    // straight to the tables.
    if (const AlgorithmCode* code = findAlgorithmCode(p.algorithm))
        std::fputs(code->experimentLine, out);
    switch (kind) {
        case ExperimentKind::DepthFirst:
            writeDepthFirstTables(out, p, rows);
            break;
        case ExperimentKind::Or:
            writeOrTables(out, p, rows);
            break;
        case ExperimentKind::BestFirst:
            writeBestFirstTables(out, p, rows);
            break;
    }
}
