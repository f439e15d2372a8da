// Codes 9 and 10 through the tolvane program: console output, solution-value
// file, summary file and the pseudo-tree file round trip.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "driver/report.h"
#include "model/loader.h"
#include "search/aobf_models.h"
#include "support/oracle.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace fs = std::filesystem;

namespace {

// A polytree (induced width 1): A -> B, A -> C, C -> D; domains 2, 3, 2, 2.
const char* kTreeNetwork =
    "4\n2 3 2 2\n0\n1 0\n1 0\n1 2\n/\n"
    "0 0.6 0.4\n0 0.7 0.2 0.1 0.2 0.5 0.3\n0 0.9 0.1 0.3 0.7\n0 0.8 0.2 0.4 0.6\n"
    "/\n0 A\n1 B\n2 C\n3 D\n";

// The depth the structure statistics report.
int treeDepth(const std::string& out) {
    // Returns the integer that follows the label in the run's statistics, or -1 when the label is
    // absent; std::stoi skips the whitespace after the colon.
    const std::string label = "pseudo-tree depth:";
    const size_t at = out.find(label);
    return at == std::string::npos ? -1 : std::stoi(out.substr(at + label.size()));
}

// Loads the network into a fresh Problem and enumerates every assignment for the exact MPE value.
// A failed load is only recorded with EXPECT, so the caller still gets a number to compare
// against.
double exactValue(const std::string& networkPath) {
    Problem p(0);
    const LoadStatus status = load(p, kFormatNetworkWithEvidence, networkPath, nullptr);
    EXPECT_TRUE(status.ok()) << status.message;
    return bruteForceMpe(p);
}

// Builds the expected header of the summary file. Width and height are printed as %5.2f averages
// over the single instance. Code 9 names SMBE and any other code names DMBE. The last line lists
// the nine column names of the data row.
std::string summaryHeader(int width, int height, int code) {
    return formatText(
               "\nAverage induced width: %5.2f\nAverage pseudo-tree height: %5.2f"
               "\nNumber of instances: 1\nAlgorithm: AOBF w/ HEUR_%s\n\n\n",
               static_cast<double>(width), static_cast<double>(height),
               code == 9 ? "SMBE" : "DMBE") +
           "\na,\tib,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved";
}

// Each instance runs the whole program once with its code, 9 or 10, as the algorithm number.
class AobfProgramCodes : public ::testing::TestWithParam<int> {};

TEST_P(AobfProgramCodes, PrintsHeaderAndResultBlockAndWritesTheSummary) {
    const int code = GetParam();
    const ScratchDir dirScratch("aobf_program");
    const fs::path dir = dirScratch.root();
    writeFile((dir / "net.txt").string(), kTreeNetwork);
    // The parameters file selects the algorithm by code, sets i-bound 2 and builds the pseudo tree
    // by min-fill.
    writeFile((dir / "params.txt").string(), formatText("a = %d\nib = 2\nh = minfill\n", code));
    // The file arguments are given relative to the scratch directory. value.txt is where the
    // program writes the solution value.
    const ProgramRun run = runTolvane({"net.txt", "params.txt", "value.txt"}, dir.string());
    ASSERT_EQ(run.status, 0);

    // With i-bound 2 = width + 1 the heuristic is exact: one AND node per
    // variable is expanded, and the graph holds 4 OR nodes and 2+3+2+2 AND nodes.
    const double value = exactValue((dir / "net.txt").string());
    // The block prints the cost as %g with its log10 in parentheses, and maskTimes turns each time
    // into T. The 13 graph nodes are costed as 65 bytes for the first and 69 for each of the other
    // 12, which gives 893 bytes. That prints as 0.0009 MB under %.4f.
    const std::string expected =
        formatText(
            "\nAOBF started ...\n   time limit:\t0\n   i-bound:\t2\n   search:\tgraph"
            "\n   heuristic:\t%s\n   out of time: no\n   optimal solution cost:\t%g (%g)",
            code == 9 ? "SMBE" : "DMBE", value, std::log10(value)) +
        "\n   CPU time (preproc):\tT\n   CPU time (search):\tT\n   CPU time (total):\tT"
        "\n   number of nodes:\t\t4" +
        formatText("\n   memory usage:\t\t%.4f MB", (65 + 12 * 69) / 1048576.0) + "\nEND.\n";
    // Only the part of the output that fromHeader keeps is compared, so any text printed before
    // the search block does not matter.
    EXPECT_EQ(maskTimes(fromHeader(run.out)), expected);
    // The value file holds only log10 of the MPE value, with no newline.
    EXPECT_EQ(readFile((dir / "value.txt").string()), formatText("%g", std::log10(value)));

    // The height is read from the program's own statistics rather than fixed, because the summary
    // header and row must both repeat it.
    const int height = treeDepth(run.out);
    const std::string summary =
        readFile((dir / formatText("summary_net.txt_A%d_PT1.txt", code)).string());
    // The polytree has induced width 1.
    const std::string header = summaryHeader(1, height, code);
    ASSERT_EQ(summary.substr(0, header.size()), header);
    // code, ib, w, h, wall, time, nodes, cost, solved; the times read back.
    const std::vector<std::string> row = rowFields(summary.substr(header.size()));
    ASSERT_EQ(row.size(), 9u) << summary;
    // The row is rebuilt with the program's formats: code, i-bound 2, width 1, the height, both
    // times, 4 nodes, the log10 cost and 1 for solved.
    EXPECT_EQ(summary.substr(header.size()),
              formatText("\n%d,\t%d,\t%d,\t%d,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d", code, 2, 1,
                         height, std::stod(row[4]), std::stod(row[5]), 4L, std::log10(value), 1));
    // A run that builds its own tree saves it as pseudotree.pt next to the network.
    EXPECT_TRUE(fs::exists(dir / "pseudotree.pt"));
}

// Code 9 runs the static heuristic (SMBE) and code 10 the dynamic one (DMBE).
INSTANTIATE_TEST_SUITE_P(BestFirstCodes, AobfProgramCodes, ::testing::Values(9, 10));

// The first run builds a min-fill tree and saves it. That file is copied into a second directory,
// where the ft parameter makes the second run read it as given.pt.
TEST(AobfProgram, TreeFileWrittenByARunRebuildsTheSameTree) {
    const ScratchDir firstScratch("aobf_program");
    const fs::path first = firstScratch.root();
    const ScratchDir secondScratch("aobf_program");
    const fs::path second = secondScratch.root();
    const FactorSpec grid = binaryGrid(4, 4, 11);
    // The same network goes into both directories, so the two runs differ only in where their tree
    // comes from.
    writeNetwork(grid, (first / "grid.txt").string());
    writeNetwork(grid, (second / "grid.txt").string());
    writeFile((first / "params.txt").string(), "a = 9\nib = 2\nh = minfill\n");
    writeFile((second / "params.txt").string(), "a = 9\nib = 2\nft = given.pt\n");

    const ProgramRun built = runTolvane({"grid.txt", "params.txt", "value.txt"}, first.string());
    ASSERT_EQ(built.status, 0);
    fs::copy_file(first / "pseudotree.pt", second / "given.pt");
    const ProgramRun reread = runTolvane({"grid.txt", "params.txt", "value.txt"}, second.string());
    ASSERT_EQ(reread.status, 0);

    // A run that is given its tree writes no tree file of its own.
    EXPECT_FALSE(fs::exists(second / "pseudotree.pt"));
    // Equal output once times are masked means the same node count, memory and cost under the
    // reread tree.
    EXPECT_EQ(maskTimes(fromHeader(reread.out)), maskTimes(fromHeader(built.out)));
    EXPECT_EQ(treeDepth(reread.out), treeDepth(built.out));
    // Both runs must finish rather than time out; otherwise equal time-out blocks would prove
    // nothing.
    EXPECT_NE(fromHeader(built.out).find("out of time: no"), std::string::npos);

    // The tree itself: parents and child order are those of the min-fill tree.
    auto fromMinfill = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    auto fromFile = std::make_unique<AobfSolver>(0, kProduct, kElimMax);
    ASSERT_TRUE(
        load(*fromMinfill, kFormatNetworkWithEvidence, (first / "grid.txt").string(), nullptr)
            .ok());
    ASSERT_TRUE(
        load(*fromFile, kFormatNetworkWithEvidence, (first / "grid.txt").string(), nullptr).ok());
    ASSERT_EQ(prepareModel(*fromMinfill), "");
    ASSERT_EQ(prepareModel(*fromFile, (second / "given.pt").string()), "");
    EXPECT_EQ(fromFile->parentOf, fromMinfill->parentOf);
    EXPECT_EQ(fromFile->treeChildren, fromMinfill->treeChildren);
}

TEST(AobfProgram, OutOfTimeRowReportsTheLimit) {
    const ScratchDir dirScratch("aobf_program");
    const fs::path dir = dirScratch.root();
    // A 15 by 15 grid at i-bound 1 does not finish within the 2-second limit set by l = 2. With v
    // = yes the program prints progress lines during the search.
    writeNetwork(binaryGrid(15, 15, 5), (dir / "grid.txt").string());
    writeFile((dir / "params.txt").string(), "a = 10\nib = 1\nh = minfill\nl = 2\nv = yes\n");
    const ProgramRun run = runTolvane({"grid.txt", "params.txt", "value.txt"}, dir.string());
    ASSERT_EQ(run.status, 0);

    // One trace line, after a second of search; the limit ends the search
    // before a second one is due.
    std::string out = fromHeader(run.out);
    // The search includes the newline before the trace line, and traceLine is cut to exclude it.
    const std::string tracePrefix = "\n    -time ";
    const size_t trace = out.find(tracePrefix);
    ASSERT_NE(trace, std::string::npos) << out;
    const size_t traceEnd = out.find('\n', trace + 1);
    const std::string traceLine = out.substr(trace + 1, traceEnd - trace - 1);
    double seconds = 0, megabytes = 0;
    long nodes = 0;
    // Three bytes hold a unit of up to two characters and its terminator. A count of 4 from sscanf
    // means the unit was present.
    char unit[3] = {};
    ASSERT_EQ(std::sscanf(traceLine.c_str(), "    -time %lf, nodes %ld, memory %lf%2s", &seconds,
                          &nodes, &megabytes, unit),
              4)
        << traceLine;
    // Printing the parsed numbers again with %10.1f checks the exact layout of the trace line, not
    // just that it parses.
    EXPECT_EQ(
        traceLine,
        formatText("    -time %10.1f, nodes %ld, memory %.1f", seconds, nodes, megabytes) + "MB");
    EXPECT_GE(seconds, 1.0);
    // This removes the trace line from its leading newline up to the next newline, so the rest of
    // the block can be compared as one string.
    out.erase(trace, traceEnd - trace);
    EXPECT_EQ(out.find(tracePrefix), std::string::npos) << out;

    // The node count and memory depend on how far the search got within the limit, so both are
    // masked.
    out = maskField(maskTimes(out), "number of nodes:\t\t", "N");
    EXPECT_EQ(maskField(out, "memory usage:\t\t", "M"),
              "\nAOBF started ...\n   time limit:\t2\n   i-bound:\t1\n   search:\tgraph"
              "\n   heuristic:\tDMBE\n   out of time: yes\n   best solution cost:\t2.14748e+09"
              "\n   no solution found: the cost above stands for none"
              "\n   CPU time (preproc):\tT\n   CPU time (search):\tT\n   CPU time (total):\tT"
              "\n   number of nodes:\t\tN\n   memory usage:\t\tM\nEND.\n");

    const std::string summary = readFile((dir / "summary_grid.txt_A10_PT1.txt").string());
    const std::string last = summary.substr(summary.rfind('\n'));
    const std::vector<std::string> row = rowFields(last);
    // Width and height are taken from the row itself, and so is the node count, because this test
    // does not fix them.
    ASSERT_EQ(row.size(), 9u) << summary;
    // Time and wall are the limit, the cost 0, not solved.
    EXPECT_EQ(last,
              formatText("\n%d,\t%d,\t%s,\t%s,\t%10g,\t%10g,\t%10ld,\t%10g,\t%d", 10, 1,
                         row[2].c_str(), row[3].c_str(), 2.0, 2.0, std::stol(row[6]), 0.0, 0));
}

// Without an i-bound there is nothing to solve: one line, and no file.
TEST(AobfProgram, NoIBoundsIsRefused) {
    const ScratchDir dirScratch("aobf_program");
    const fs::path dir = dirScratch.root();
    writeFile((dir / "net.txt").string(), kTreeNetwork);
    // There is no ib and no mbmemory. fs = run1 would name the summary file summary_run1.txt.
    writeFile((dir / "params.txt").string(), "a = 10\nh = minfill\nfs = run1\n");
    const ProgramRun run = runTolvane({"net.txt", "params.txt", "value.txt"}, dir.string());
    // The run is refused before any search: a nonzero exit status, empty standard output and a
    // single line on standard error.
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tolvane: algorithm 10 needs an i-bound: set ib or mbmemory\n");
    EXPECT_FALSE(fs::exists(dir / "summary_run1.txt"));
    EXPECT_FALSE(fs::exists(dir / "value.txt"));
}

TEST(AobfProgram, AllEvidenceNetworkSolvesWithoutSearch) {
    const ScratchDir dirScratch("aobf_program");
    const fs::path dir = dirScratch.root();
    writeFile((dir / "net.txt").string(), kTreeNetwork);
    // The last line sets A=1, B=2, C=0 and D=1, so every variable is observed.
    writeFile((dir / "evidence.txt").string(), "/\nskipped\n0 1 1 2 2 0 3 1\n");
    writeFile((dir / "params.txt").string(), "a = 9\nib = 2\nh = minfill\n");
    const ProgramRun run =
        runTolvane({"net.txt", "evidence.txt", "params.txt", "value.txt"}, dir.string());
    ASSERT_EQ(run.status, 0);
    // The product is P(A=1)=0.4 times P(B=2|A=1)=0.3, P(C=0|A=1)=0.3 and P(D=1|C=0)=0.2, which is
    // 0.0072.
    const double value = 0.4 * 0.3 * 0.3 * 0.2;
    const std::string out = maskTimes(fromHeader(run.out));
    EXPECT_NE(
        out.find(formatText("\n   optimal solution cost:\t%g (%g)", value, std::log10(value))),
        std::string::npos)
        << out;
    // With no variable left to search, no node is expanded and no pseudo tree is written.
    EXPECT_NE(out.find("\n   number of nodes:\t\t0\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "pseudotree.pt"));
}

}  // namespace
