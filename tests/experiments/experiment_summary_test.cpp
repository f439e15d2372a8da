// The summary file of the generated-instance experiments: names by generator
// and kind, and the exact text of the averages tables and row lists.

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "experiments/experiment_rows.h"
#include "experiments/shard.h"

namespace {

std::string summaryText(ExperimentKind kind, const Params& p,
                        const std::vector<ExperimentRow>& rows, const ExperimentTotals& totals) {
    // open_memstream gathers the summary in a growing buffer, so each test compares the exact
    // bytes the writer produces.
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    writeExperimentSummary(f, kind, p, rows, totals);
    // buffer and size only hold the final text once the stream is closed, so fclose must come
    // before the copy.
    std::fclose(f);
    std::string text(buffer, size);
    // The memstream buffer is allocated by the stream and is released with free, not delete.
    std::free(buffer);
    return text;
}

// The derived fields feed the expected text: the w column is 3 plus the instance (3 for instance
// 0, 4 for instance 1), and the mbe column is a quarter of the time (1.0 gives 0.25).
ExperimentRow row(int instance, int scheme, int iBound, int cacheBound, double time, long nodes,
                  double cost, bool solved) {
    ExperimentRow r;
    r.instance = instance;
    r.cachingScheme = scheme;
    r.iBound = iBound;
    r.cacheBound = cacheBound;
    r.width = 3 + instance;
    r.height = 5;
    r.time = time;
    r.preprocessTime = time / 4;
    r.nodes = nodes;
    r.cost = cost;
    r.solved = solved;
    return r;
}

// The expected names spell out the generator settings: rand uses N, K, P, C and E; grid puts the
// column count M in place of P and C; coding uses N, P and the noise as S with two decimals. A is
// the algorithm code.
TEST(ExperimentSummaryName, ByGeneratorAndKind) {
    Params p;
    p.genVars = 20;
    p.genColumns = 5;
    p.genDomainSize = 2;
    p.genParents = 3;
    p.genTables = 15;
    p.genEvidence = 4;
    p.genNoise = 0.4;
    p.algorithm = 3;
    p.orderingHeuristic = TreeMethod::Minfill;
    p.localBound = BoundSource::LocalSearch;
    p.globalBound = GlobalBound::LocalSearch;
    struct Case {
        int generator;
        ExperimentKind kind;
        const char* name;
    };
    // Only the depth-first names add the LUB and GUB parts, and generators 3 and 4 give an empty
    // name.
    const Case cases[] = {
        {0, ExperimentKind::DepthFirst, "summary_rand_N20K2P3C15E4A3_PT1_LUB3_GUB1.txt"},
        {1, ExperimentKind::DepthFirst, "summary_grid_N20M5K2E4A3_PT1_LUB3_GUB1.txt"},
        {2, ExperimentKind::DepthFirst, "summary_coding_N20P3S0.40A3_PT1_LUB3_GUB1.txt"},
        {0, ExperimentKind::Or, "summary_rand_N20K2P3C15E4A3_PT1.txt"},
        {1, ExperimentKind::BestFirst, "summary_grid_N20M5K2E4A3_PT1.txt"},
        {2, ExperimentKind::Or, "summary_coding_N20P3S0.40A3_PT1.txt"},
        {3, ExperimentKind::DepthFirst, ""},
        {4, ExperimentKind::BestFirst, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.generator = c.generator;
        EXPECT_EQ(experimentSummaryName(c.kind, p), c.name);
    }
    // Switching both bound sources changes only the last two numbers, here 3 becomes 1 and 1
    // becomes 0.
    p.generator = 0;
    p.localBound = BoundSource::Greedy;
    p.globalBound = GlobalBound::None;
    EXPECT_EQ(experimentSummaryName(ExperimentKind::DepthFirst, p),
              "summary_rand_N20K2P3C15E4A3_PT1_LUB1_GUB0.txt");
}

// Two schemes and cache bounds 0 and 8: cache bound 0 is solved with the
// first scheme only, yet the second scheme's table keeps its zero line.
// Every code's experiment and the algorithm line its summary starts with:
// the OR codes with propagation run the plain OR experiment and name no
// algorithm.
TEST(ExperimentSummary, EachCodeRunsItsExperimentUnderItsAlgorithmLine) {
    struct Case {
        int code;
        std::optional<ExperimentKind> kind;
        const char* line;
    };
    // A null kind means the code runs no generated experiment. Codes 3000 and 4000 run the OR
    // experiment with an empty algorithm line.
    const Case cases[] = {
        {3, ExperimentKind::DepthFirst, "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n"},
        {4, ExperimentKind::DepthFirst, "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"},
        {300, ExperimentKind::DepthFirst, "\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n"},
        {400, ExperimentKind::DepthFirst, "\nAlgorithm: AOMB+SAT w/ HEUR_DMBE\n\n\n"},
        {30, ExperimentKind::Or, "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n"},
        {40, ExperimentKind::Or, "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n"},
        {3000, ExperimentKind::Or, ""},
        {4000, ExperimentKind::Or, ""},
        {9, ExperimentKind::BestFirst, "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n"},
        {10, ExperimentKind::BestFirst, "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n"},
        {1, std::nullopt, nullptr},
        {80, std::nullopt, nullptr},
        {5, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Params p;
        p.algorithm = c.code;
        EXPECT_EQ(experimentKindOf(p), c.kind);
        p.inputFile = "net.uai";
        // Once an input file is set, no code maps to an experiment.
        EXPECT_EQ(experimentKindOf(p), std::nullopt);
        if (!c.kind) continue;
        p.numInstances = 1;
        // With no rows and zero totals the averages print as 0.00. The string is built from c.line
        // only after the null-kind cases have been skipped.
        const std::string text = summaryText(*c.kind, p, {}, ExperimentTotals{});
        const std::string head =
            "\nAverage induced width:  0.00\nAverage pseudo-tree height:  0.00"
            "\nNumber of instances: 1" +
            std::string(c.line) + "\n";
        EXPECT_EQ(text.substr(0, head.size()), head);
    }
}

// The averages are grouped by scheme, then by i-bound and cache bound, with each group in its own
// block. For scheme 1 with cache bound 0 the times are 1 and 2, giving 1.5, and the mbe values
// 0.25 and 0.5 give 0.375. Scheme 2 has no row at cache bound 0, so it prints zeros.
TEST(ExperimentSummary, DepthFirstTablesKeyedByBoundValues) {
    Params p;
    p.numInstances = 2;
    p.algorithm = 4;
    p.iBounds = {2};
    p.cacheBounds = {0, 8};
    p.cachingSchemes = {CachingScheme::Classic, CachingScheme::Adaptive};
    std::vector<ExperimentRow> rows;
    for (int i = 0; i < 2; ++i) {
        rows.push_back(row(i, 1, 2, 0, 1.0 + i, 100, -2.5, true));
        rows.push_back(row(i, 1, 2, 8, 2.0, 40 + i, -2.5, true));
        // Instance 1 with scheme 2 is unsolved, so its list line shows cost 0 and solved 0 instead
        // of -1.25.
        rows.push_back(row(i, 2, 2, 8, 0.5, 30, -1.25, i == 0));
    }
    const std::string expected =
        "\nAverage induced width:  3.50"
        "\nAverage pseudo-tree height:  5.00"
        "\nNumber of instances: 2"
        "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"
        "\n"
        "\nib,\tcb,\tcs,\ttime,\tmbe,\tnodes,\tsolved\tmemory"
        "\n2,\t0,\t1,\t       1.5,\t     0.375,\t       100,\t2\t0.0000"
        "\n2,\t8,\t1,\t         2,\t       0.5,\t      40.5,\t2\t0.0000"
        "\n"
        "\n2,\t0,\t2,\t         0,\t         0,\t         0,\t0\t0.0000"
        "\n2,\t8,\t2,\t       0.5,\t     0.125,\t        30,\t1\t0.0000"
        "\n"
        "\ni,\tcs,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved"
        "\n0,\t1,\t2,\t0,\t3,\t5,\t         1,\t      0.25,\t       100,\t      -2.5,\t1,\t0.0000"
        "\n0,\t1,\t2,\t8,\t3,\t5,\t         2,\t       0.5,\t        40,\t      -2.5,\t1,\t0.0000"
        "\n0,\t2,\t2,\t8,\t3,\t5,\t       0.5,\t     0.125,\t        30,\t     -1.25,\t1,\t0.0000"
        "\n1,\t1,\t2,\t0,\t4,\t5,\t         2,\t       0.5,\t       100,\t      -2.5,\t1,\t0.0000"
        "\n1,\t1,\t2,\t8,\t4,\t5,\t         2,\t       0.5,\t        41,\t      -2.5,\t1,\t0.0000"
        "\n1,\t2,\t2,\t8,\t4,\t5,\t       0.5,\t     0.125,\t        30,\t         0,\t0,\t0.0000";
    // The totals {7, 10} over two instances give the average width 3.50 and height 5.00. The rows'
    // own widths do not feed these figures.
    EXPECT_EQ(summaryText(ExperimentKind::DepthFirst, p, rows, {7, 10}), expected);
}

// No caching schemes are set, yet the row for scheme 1 is still tabulated under cs 1. Code 3000
// prints no algorithm line, so the blank line follows the instance count directly.
TEST(ExperimentSummary, DepthFirstWithoutSchemesUsesTheClassicOne) {
    Params p;
    p.numInstances = 1;
    p.algorithm = 3000;  // no algorithm line
    p.iBounds = {1};
    p.cacheBounds = {3};
    const std::vector<ExperimentRow> rows = {row(0, 1, 1, 3, 0.25, 7, -0.5, true)};
    const std::string expected =
        "\nAverage induced width:  2.00"
        "\nAverage pseudo-tree height:  4.00"
        "\nNumber of instances: 1"
        "\n"
        "\nib,\tcb,\tcs,\ttime,\tmbe,\tnodes,\tsolved\tmemory"
        "\n1,\t3,\t1,\t      0.25,\t    0.0625,\t         7,\t1\t0.0000"
        "\n"
        "\ni,\tcs,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved"
        "\n0,\t1,\t1,\t3,\t3,\t5,\t      0.25,\t    0.0625,\t         7,\t      -0.5,\t1,\t0.0000";
    // The totals {2, 4} over one instance give 2.00 and 4.00. The mbe 0.0625 is 0.25 divided by 4.
    EXPECT_EQ(summaryText(ExperimentKind::DepthFirst, p, rows, {2, 4}), expected);
}

// Rows with scheme 0 make tables with no cs column. Each i-bound gets one averages line: for
// i-bound 3 the time 1.5 gives mbe 0.375 and nodes 30.
TEST(ExperimentSummary, OrTables) {
    Params p;
    p.numInstances = 2;
    p.algorithm = 30;
    p.iBounds = {3, 5};
    std::vector<ExperimentRow> rows;
    for (int i = 0; i < 2; ++i)
        for (int ib : p.iBounds) rows.push_back(row(i, 0, ib, 0, ib * 0.5, 10 * ib, -3, true));
    const std::string expected =
        "\nAverage induced width:  4.00"
        "\nAverage pseudo-tree height: 12.50"
        "\nNumber of instances: 2"
        "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n"
        "\n"
        "\nib,\ttime,\tanode,\tsolved\tmemory"
        "\n3,\t       1.5,\t     0.375,\t        30,\t2\t0.0000"
        "\n5,\t       2.5,\t     0.625,\t        50,\t2\t0.0000"
        "\n"
        "\ni,\tib,\tcb,\tw,\th,\ttime,\tmbe,\tnodes,\tcost,\tsolved"
        "\n0,\t3,\t0,\t3,\t5,\t       1.5,\t     0.375,\t        30,\t        -3,\t1,\t0.0000"
        "\n0,\t5,\t0,\t3,\t5,\t       2.5,\t     0.625,\t        50,\t        -3,\t1,\t0.0000"
        "\n1,\t3,\t0,\t4,\t5,\t       1.5,\t     0.375,\t        30,\t        -3,\t1,\t0.0000"
        "\n1,\t5,\t0,\t4,\t5,\t       2.5,\t     0.625,\t        50,\t        -3,\t1,\t0.0000";
    // The totals {8, 25} over two instances give 4.00 and 12.50.
    EXPECT_EQ(summaryText(ExperimentKind::Or, p, rows, {8, 25}), expected);
}

TEST(ExperimentSummary, BestFirstTablesWithMemory) {
    Params p;
    p.numInstances = 2;
    p.algorithm = 10;
    p.iBounds = {2};
    std::vector<ExperimentRow> rows = {row(1, 0, 2, 0, 0.125, 9, 0.03125, true),
                                       row(2, 0, 2, 0, 60, 500, 0.5, false)};
    // Memory is given in bytes and printed in units of 1048576, so these rows show 1.0000 and
    // 3.0000.
    rows[0].memory = 1048576;
    rows[1].memory = 3 * 1048576;
    // The averages include the unsolved row: the time is (0.125 + 60) / 2 = 30.0625, the nodes are
    // (9 + 500) / 2 = 254.5 and the memory is (1 + 3) / 2 = 2.0000. The best-first list prints
    // times with four decimals and has no mbe column.
    const std::string expected =
        "\nAverage induced width:  3.00"
        "\nAverage pseudo-tree height:  6.00"
        "\nNumber of instances: 2"
        "\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n"
        "\n"
        "\nib,\ttime,\tanode,\tsolved\tmemory"
        "\n2,\t   30.0625,\t     254.5,\t1\t2.0000"
        "\n"
        "\ni,\tib,\tcb,\tw,\th,\ttime,\tnodes,\tcost,\tsolved\tmemory"
        "\n1,\t2,\t0,\t4,\t5,\t0.1250,\t         9,\t   0.03125,\t1,\t1.0000"
        "\n2,\t2,\t0,\t5,\t5,\t60.0000,\t       500,\t         0,\t0,\t3.0000";
    EXPECT_EQ(summaryText(ExperimentKind::BestFirst, p, rows, {6, 12}), expected);
}

// No instance: every mean is 0 rather than a division by zero.
TEST(ExperimentSummary, NoInstancesGivesZeroAverages) {
    // numInstances is left at its default, which the expected text shows as 0.
    Params p;
    p.algorithm = 9;
    p.iBounds = {4};
    const std::string expected =
        "\nAverage induced width:  0.00"
        "\nAverage pseudo-tree height:  0.00"
        "\nNumber of instances: 0"
        "\nAlgorithm: AOBF w/ HEUR_SMBE\n\n\n"
        "\n"
        "\nib,\ttime,\tanode,\tsolved\tmemory"
        "\n4,\t         0,\t         0,\t0\t0.0000"
        "\n"
        "\ni,\tib,\tcb,\tw,\th,\ttime,\tnodes,\tcost,\tsolved\tmemory";
    // With no rows the list keeps its header line and has no entries.
    EXPECT_EQ(summaryText(ExperimentKind::BestFirst, p, {}, {}), expected);
}

// A bound value listed twice shares its sums: both lines show the mean of
// its solves, not twice the mean.
TEST(ExperimentSummary, RepeatedBoundValueSharesItsSums) {
    Params p;
    p.numInstances = 1;
    p.algorithm = 40;
    // Both entries name i-bound 2, and both rows match each of them.
    p.iBounds = {2, 2};
    const std::vector<ExperimentRow> rows = {row(0, 0, 2, 0, 1, 10, -1, true),
                                             row(0, 0, 2, 0, 3, 30, -1, true)};
    const std::string text = summaryText(ExperimentKind::Or, p, rows, {1, 1});
    // Times 1 and 3 give 2, mbe 0.25 and 0.75 give 0.5, and nodes 10 and 30 give 20, with both
    // rows solved.
    const std::string line = "\n2,\t         2,\t       0.5,\t        20,\t2\t0.0000";
    const size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    // The search restarts past the first match, so finding the line again shows that the second
    // entry prints the same mean.
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << text;
}

}  // namespace
