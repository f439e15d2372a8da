// The depth-first runs through the program: console blocks, trace lines,
// solution-value file and summary files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/factor_models.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"
#include "support/sls_report.h"

namespace {

::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("aobb_program"));

// Runs tolvane on the Asia network (or the given input) with the parameter
// text, in the test's working directory.
ProgramRun solveWith(const std::string& parameters, const std::string& output,
                     std::vector<std::string> inputs = {}) {
    // Only the default inputs carry an evidence file. Callers that pass their own inputs give a
    // single model file, and the parameter file and output path are appended after them either
    // way.
    if (inputs.empty()) inputs = {examplesDir() + "/asia.net", examplesDir() + "/asia.evid"};
    // The parameter text always goes to the same file in the working directory, so each call
    // overwrites what the previous call wrote.
    std::ofstream("aobb_program_params.txt") << parameters;
    // Deleting the output first means a later readFile or fileExists check only sees what this run
    // wrote, never a leftover from an earlier test.
    std::remove(output.c_str());
    // The program takes its arguments in this order: model inputs, then the parameter file, then
    // the output path.
    inputs.push_back("aobb_program_params.txt");
    inputs.push_back(output);
    return runTolvane(inputs);
}

// True when the file can be opened for reading. Tests use it to prove that a refused or
// report-only run left no file behind.
bool fileExists(const std::string& name) { return std::ifstream(name).good(); }

// True only when at least one character exists from `from` on and every such character is in
// `allowed`. For example, allOf("12a", 0, digits) is false, and allOf("12", 2, digits) is false
// because nothing is left.
bool allOf(const std::string& s, size_t from, const char* allowed) {
    return from < s.size() && s.find_first_not_of(allowed, from) == std::string::npos;
}

// A trace line parses with its format and prints back to the same text;
// the bound on the optimum follows the cost.
bool isTraceLine(const std::string& line) {
    // In sscanf, each whitespace in the format, including the leading newline, matches any run of
    // whitespace. Parsing alone therefore does not pin down the spacing.
    double time = 0, cost = 0, bound = 0;
    long nodes = 0;
    int open = 0, closed = 0;
    if (std::sscanf(line.c_str(),
                    "\n    -time %lf, nodes %ld, open %d, closed %d, cost %lg (bound %lg)", &time,
                    &nodes, &open, &closed, &cost, &bound) != 6)
        return false;
    // Printing the parsed fields back with the exact width format and comparing the texts is what
    // enforces the layout. For example, a time of 1 must appear as "       1.0" in ten columns. A
    // line longer than the buffer is truncated and so fails the comparison.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "\n    -time %10.1f, nodes %ld, open %d, closed %d, cost %g (bound %g)", time,
                  nodes, open, closed, cost, bound);
    // The trace's bound is an upper bound on the optimum, so a line whose bound is below its cost
    // is rejected.
    return line == buffer && bound >= cost;
}

bool holeAccepts(const std::string& hole, const std::string& s) {
    // Index of the first non-blank character. The right-aligned holes {W} and {T} allow leading
    // padding before it; {N}, {G} and {S} do not.
    const size_t digits = s.find_first_not_of(' ');
    // A non-empty run of digits only, so no sign is allowed.
    if (hole == "{N}") return allOf(s, 0, "0123456789");
    // A loose check of the characters of a %g number; it accepts "-1.58614" or "2.7e-02" but not
    // "inf".
    if (hole == "{G}") return allOf(s, 0, "-+0123456789.e");
    if (hole == "{W}") return digits != std::string::npos && allOf(s, digits, "-+0123456789.e");
    // Both holes need digits, a dot and exactly four digits after it (size == dot + 5). For
    // example, {T} accepts "      0.0123": from is 6, dot is 7, size is 12. {S} has no sign and no
    // padding.
    if (hole == "{S}" || hole == "{T}") {
        const size_t from = hole == "{T}" ? digits : 0;
        const size_t dot = s.find('.');
        return from != std::string::npos && dot != std::string::npos && dot > from &&
               s.size() == dot + 5 && allOf(s.substr(0, dot), from, "0123456789") &&
               allOf(s, dot + 1, "0123456789");
    }
    // The text must begin with a newline and split into pieces that each start at a newline and
    // each parse as a trace line.
    if (hole == "{TRACE}") {
        if (s.empty() || s[0] != '\n') return false;
        for (size_t at = 0; at < s.size();) {
            // Searching from at + 1 skips the piece's own leading newline, so each piece runs up
            // to, but not including, the next newline.
            const size_t next = std::min(s.find('\n', at + 1), s.size());
            if (!isTraceLine(s.substr(at, next - at))) return false;
            at = next;
        }
        return true;
    }
    // {ANY} takes any text, including empty text; an unknown hole name matches nothing.
    return hole == "{ANY}";
}

// Matches text against a template in which {T} stands for a "%12.4f" time,
// {S} for a "%.4f" number, {N} for an integer, {G} for a "%g" number, {W}
// for a "%10g" number, {TRACE} for one or more trace lines and {ANY} for
// anything; everything else is literal.
bool matchFrom(const std::string& text, size_t t, const std::string& pattern, size_t p) {
    // Holes are tried in this order at each pattern position. A pattern text that starts with one
    // of these names is always read as a hole, never as literal text.
    static const char* const holes[] = {"{T}", "{S}", "{N}", "{G}", "{W}", "{TRACE}", "{ANY}"};
    // Literal characters advance the text and pattern positions together; holes jump the text
    // position by the length of their match.
    for (; p < pattern.size(); ++p, ++t) {
        for (const char* hole : holes) {
            const std::string name = hole;
            if (pattern.compare(p, name.size(), name) != 0) continue;
            // Only the last two holes span lines.
            const bool multiLine = name == "{TRACE}" || name == "{ANY}";
            // A single-line hole may only extend up to the next newline in the text, which limits
            // backtracking. {TRACE} and {ANY} may extend to the end of the text.
            const size_t last = multiLine ? text.size() : std::min(text.find('\n', t), text.size());
            // Candidate ends run from longest to empty (end = last down to t). A hole is greedy
            // first and backtracks one character at a time until both the hole and the rest of the
            // pattern match.
            for (size_t end = last + 1; end-- > t;)
                if (holeAccepts(name, text.substr(t, end - t)) &&
                    matchFrom(text, end, pattern, p + name.size()))
                    return true;
            // No split worked for this hole, so this branch of the search fails instead of
            // treating the hole as literal text.
            return false;
        }
        // Text exhausted or a literal mismatch: fail.
        if (t >= text.size() || text[t] != pattern[p]) return false;
    }
    // The template must consume the whole text; a match of only a prefix does not count.
    return t == text.size();
}

// Anchored at both ends; use a leading or trailing {ANY} to match a part of the output.
bool matchesTemplate(const std::string& text, const std::string& pattern) {
    return matchFrom(text, 0, pattern, 0);
}

// The nodes column of every row of a summary file.
std::vector<long> summaryNodes(const std::string& rows) {
    // The loop reads only rows whose algorithm column is 3; the header row starts with "a," and is
    // skipped.
    std::vector<long> out;
    for (size_t at = rows.find("\n3,"); at != std::string::npos; at = rows.find("\n3,", at + 1)) {
        int code, ib, cb, w, h;
        double wall, time;
        long nodes;
        // Tabs in the format match any whitespace, so padded %10g columns parse. Nodes is the
        // eighth field. Rows that do not yield all eight fields are dropped.
        if (std::sscanf(rows.c_str() + at, "\n%d,\t%d,\t%d,\t%d,\t%d,\t%lf,\t%lf,\t%ld,", &code,
                        &ib, &cb, &w, &h, &wall, &time, &nodes) == 8)
            out.push_back(nodes);
    }
    return out;
}

std::vector<long> numbersAfter(const std::string& text, const std::string& label) {
    std::vector<long> out;
    // Each occurrence of the label gives the integer right after it. std::stol skips leading
    // blanks and throws when no digits follow. Searching from at + 1 finds every occurrence in
    // order.
    for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1))
        out.push_back(std::stol(text.substr(at + label.size())));
    return out;
}

const char kAsiaStructure[] =
    "\nBAYES: number of tuples:\t30"
    "\nBAYES: number of nogoods:\t4"
    "\nBAYES: degree of determinism:\t13.3333 %\n"
    "\nPP: forced connected:\t\tno"
    "\nPP: number of variables:\t6"
    "\nPP: number of functions:\t8"
    "\nPP: domain size bound:\t\t2"
    "\nPP: constraint arity:\t\t3"
    "\nPP: channel noise:\t\t0.2200"
    "\nPP: induced width:\t\t2"
    "\nPP: pseudo-tree depth:\t\t3"
    "\nPP: number of nodes in graph:\t6"
    "\nPP: number of edges in graph:\t7"
    "\nPP: graph density:\t\t46.6667 %"
    "\nPP: preprocessing time:\t\t{S} seconds"
    "\nPP: pseudo-tree time:\t\t{S} seconds\n";

// The summary file's preamble for one Asia instance run with a = 3 and the static heuristic; one
// data row per run follows the column header.
const char kSummaryHead[] =
    "\nAverage induced width: 2"
    "\nAverage pseudo-tree height: 3"
    "\nNumber of instances: 1"
    "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n"
    "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved";

TEST(AobbProgram, PrintsHeaderAndResultBlockPerCacheBound) {
    // The summary name joins the input's base name with the code, cache scheme, pseudo-tree and
    // bound flags. C1 is classic caching; the adaptive case in a later test gives C2.
    const std::string summary = "summary_asia.net_A3_C1_PT1_LUB0_GUB0.txt";
    std::remove(summary.c_str());
    // Two cache bounds give two runs in order, each with its own header, result block and summary
    // row.
    const ProgramRun r = solveWith("a = 3\nh = minfill\nib = 2\ncb = 0,3\n", "aobb_asia.sol");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Both cache bounds must reach the same optimum, so the result block text is shared.
    const std::string block =
        "\n   out of time: no"
        "\n   optimal solution cost:\t0.0259334 (-1.58614)"
        "\n   CPU time (preproc):\t{T}"
        "\n   CPU time (search):\t{T}"
        "\n   CPU time (total):\t{T}"
        "\n   number of nodes:\t\t{N}";
    // With c-bound 0 there is no "# cached" line and usage prints as zero. With c-bound 3 the
    // cached count and the usage figures vary, so they are holes.
    const std::string expected =
        std::string(kAsiaStructure) +
        "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t2\n   c-bound:\t0"
        "\n   cache sch:\tclassic\n   cache impl:\thash"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse" +
        block +
        "\n   memory usage:\t\t0.0000 MB\n   cache usage:\t\t\t0.0000 %\nEND.\n"
        "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t2\n   c-bound:\t3"
        "\n   cache sch:\tclassic\n   cache impl:\thash\n   # cached:\t{N}"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse" +
        block + "\n   memory usage:\t\t{S} MB\n   cache usage:\t\t\t{S} %\nEND.\n";
    EXPECT_TRUE(matchesTemplate(r.out, expected)) << r.out;

    // The input path has directories; the summary lands here all the same.
    const std::string rows = readFile(summary);
    // The w and h columns repeat the induced width 2 and pseudo-tree height 3 from the structure
    // block; the cost column holds log10 of the optimum.
    EXPECT_TRUE(
        matchesTemplate(rows, std::string(kSummaryHead) +
                                  "\n3,\t2,\t0,\t2,\t3,\t{W},\t{W},\t{W},\t  -1.58614,\t1"
                                  "\n3,\t2,\t3,\t2,\t3,\t{W},\t{W},\t{W},\t  -1.58614,\t1\n"))
        << rows;
    // Node counts in the summary must equal the console's, run for run and in the same order.
    EXPECT_EQ(summaryNodes(rows), numbersAfter(r.out, "number of nodes:\t\t"));
    // The value file holds only log10 of the optimum, with no newline; the last run's value is
    // what remains.
    EXPECT_EQ(readFile("aobb_asia.sol"), "-1.58614");
}

// The header shows the i-bound the heuristic memory budget picked: the
// exact one (Asia has induced width 2) when everything fits, 1 when nothing
// does, and a cap on each listed i-bound. The optimum never changes.
TEST(AobbProgram, HeuristicMemoryBudgetPicksTheIBound) {
    struct Case {
        std::string parameters;
        std::vector<long> iBounds;
    };
    // The fourth case lists ib = 1,5 with cb = 0,5, which gives four runs. The i-bound changes
    // more slowly than the cache bound, and the cap turns 5 into 3, so the runs show 1, 1, 3, 3.
    const Case cases[] = {
        {"a = 3\nh = minfill\ncb = 0\nmbmemory = 1000\n", {3}},
        {"a = 3\nh = minfill\ncb = 0\ntighten = jglp\nmbmemory = 1000\n", {3}},
        {"a = 4\nh = minfill\ncb = 0\ntighten = mm\nmbmemory = 0.000001\n", {1}},
        {"a = 3\nh = minfill\ncb = 0,5\nib = 1,5\nmbmemory = 1000\n", {1, 1, 3, 3}},
        {"a = 9\nh = minfill\ntighten = mm\nmbmemory = 1000\n", {3}},
    };
    // Each case must also keep the Asia optimum in the value file whatever i-bound was picked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const ProgramRun r = solveWith(c.parameters, "aobb_budget.sol");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(numbersAfter(r.out, "i-bound:\t"), c.iBounds) << r.out;
        EXPECT_EQ(readFile("aobb_budget.sol"), "-1.58614");
    }
}

// With the i-bound picked for the time the files are those of a plain run
// and the result block names the i-bound used, for every depth-first code
// (those that do not run in rounds use the cap).
TEST(AobbProgram, IBoundForTheTimeWritesWhatAPlainRunWrites) {
    const std::string settings[] = {
        "a = 3\nh = minfill\ncb = 20\ndeterminism = yes\ntighten = mm\nmbmemory = 1000\n",
        "a = 30\nh = minfill\ncb = 0\nib = 2\n",
        "a = 300\nh = minfill\ncb = 20\nib = 3\n",
        "a = 4\nh = minfill\ncb = 20\nib = 2\nl = 10\n",
    };
    for (const std::string& base : settings) {
        SCOPED_TRACE(base);
        // The assignment file is part of what the two runs must agree on.
        const std::string common = base + "assignment = aobb_ibtime.mpe\n";
        const ProgramRun plain = solveWith(common, "aobb_ibtime.sol");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::string value = readFile("aobb_ibtime.sol");
        const std::string assignment = readFile("aobb_ibtime.mpe");
        // Removing it before the timed run means its presence afterwards proves the timed run
        // wrote it, rather than leaving the plain run's copy.
        std::remove("aobb_ibtime.mpe");
        const ProgramRun timed = solveWith(common + "ibtime = yes\n", "aobb_ibtime.sol");
        ASSERT_EQ(timed.status, 0) << timed.err;
        EXPECT_EQ(readFile("aobb_ibtime.sol"), value);
        EXPECT_EQ(readFile("aobb_ibtime.mpe"), assignment);
        // The timed run reports the i-bound it used, and that must be the one the plain run's
        // header showed.
        EXPECT_EQ(numbersAfter(timed.out, "i-bound used:\t"), numbersAfter(plain.out, "i-bound:\t"))
            << timed.out;
        // The plain run must not print the "i-bound used" line.
        EXPECT_EQ(plain.out.find("i-bound used:"), std::string::npos);
    }
}

// The console output without the lines that carry times.
std::string withoutTimes(const std::string& out) {
    // Every line containing "time" is dropped; this covers the time limit, out-of-time and CPU or
    // pseudo-tree time lines. Every kept line gets a trailing newline, including a last line that
    // had none.
    std::istringstream in(out);
    std::string line, kept;
    while (std::getline(in, line))
        if (line.find("time") == std::string::npos) kept += line + "\n";
    return kept;
}

// consistency = none is the run without the key, byte for byte but the
// times; every level writes the same value and assignment, for every
// depth-first code.
TEST(AobbProgram, ConsistencyLevelsWriteWhatThePlainRunWrites) {
    const std::string settings[] = {
        "a = 3\nh = minfill\ncb = 20\ndeterminism = yes\ntighten = mm\nmbmemory = 1000\nibtime = "
        "yes\n",
        "a = 30\nh = minfill\ncb = 0\nib = 2\n",
        "a = 400\nh = minfill\ncb = 20\nib = 3\n",
        "a = 4000\nh = minfill\ncb = 20\nib = 2\nanytime = yes\n",
    };
    for (const std::string& base : settings) {
        SCOPED_TRACE(base);
        const std::string common = base + "assignment = aobb_layer.mpe\n";
        const ProgramRun plain = solveWith(common, "aobb_layer.sol");
        ASSERT_EQ(plain.status, 0) << plain.err;
        const std::string value = readFile("aobb_layer.sol");
        const std::string assignment = readFile("aobb_layer.mpe");
        // "none" comes first; each level is checked against the plain run without the consistency
        // key.
        for (const char* level : {"none", "nc", "ac", "dac"}) {
            SCOPED_TRACE(level);
            // As in the test above, removal makes each level write its own assignment.
            std::remove("aobb_layer.mpe");
            const ProgramRun r =
                solveWith(common + "consistency = " + level + "\n", "aobb_layer.sol");
            ASSERT_EQ(r.status, 0) << r.err;
            // Error text must match the plain run for every level, including any warnings it
            // prints.
            EXPECT_EQ(r.err, plain.err);
            EXPECT_EQ(readFile("aobb_layer.sol"), value);
            EXPECT_EQ(readFile("aobb_layer.mpe"), assignment);
            // Only "none" is held to the plain console output. The other levels are held to the
            // same error text, value and assignment.
            if (std::string(level) == "none") {
                EXPECT_EQ(withoutTimes(r.out), withoutTimes(plain.out));
            }
        }
    }
}

TEST(AobbProgram, SummaryNamesFollowCodeSchemeAndBounds) {
    struct Case {
        std::string parameters;
        std::string summary;
        std::string algorithm;
    };
    // Each case shows which heuristic and algorithm name its code writes to the summary. Setting
    // fs replaces the derived name with summary_<fs>.txt.
    const Case cases[] = {
        {"a = 4\nh = minfill\nib = 1\ncb = 2\n", "summary_asia.net_A4_C1_PT1_LUB0_GUB0.txt",
         "\nAlgorithm: AOMB w/ HEUR_DMBE\n\n\n"},
        {"a = 30\nh = minfill\nib = 1\ncb = 2\nubl = mb\n",
         "summary_asia.net_A30_C1_PT1_LUB1_GUB0.txt", "\nAlgorithm: BBMB w/ HEUR_SMBE\n\n\n"},
        {"a = 40\nh = minfill\nib = 1\ncb = 2\ncs = adaptive\n",
         "summary_asia.net_A40_C2_PT1_LUB0_GUB0.txt", "\nAlgorithm: BBMB w/ HEUR_DMBE\n\n\n"},
        {"a = 3\nh = minfill\nib = 1\ncb = 2\nfs = aobb_stem\n", "summary_aobb_stem.txt",
         "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        std::remove(c.summary.c_str());
        const ProgramRun r = solveWith(c.parameters, "aobb_codes.sol");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\n   optimal solution cost:\t0.0259334 (-1.58614)"),
                  std::string::npos);
        // The cache scheme line follows the cs key; classic is the default.
        EXPECT_NE(r.out.find(c.parameters.find("adaptive") != std::string::npos
                                 ? "\n   cache sch:\tadaptive"
                                 : "\n   cache sch:\tclassic"),
                  std::string::npos);
        const std::string rows = readFile(c.summary);
        EXPECT_NE(rows.find(c.algorithm), std::string::npos) << rows;
        EXPECT_NE(rows.find("\t  -1.58614,\t1\n"), std::string::npos) << rows;
        EXPECT_EQ(readFile("aobb_codes.sol"), "-1.58614");
    }
}

// Without a cache bound there is nothing to solve: one line, and no file.
TEST(AobbProgram, EmptyCacheBoundListIsRefused) {
    const std::string summary = "summary_aobb_empty.txt";
    // Removed beforehand so that the check that no summary file exists afterwards is meaningful.
    std::remove(summary.c_str());
    // An ib list is given, but no cb key.
    const ProgramRun r =
        solveWith("a = 3\nh = minfill\nib = 2,4\nfs = aobb_empty\n", "aobb_empty.sol");
    // Refusal happens before any output: status 1, nothing on stdout, and one exact stderr line.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "tolvane: algorithm 3 needs a cache bound: set cb (0: no caching)\n");
    EXPECT_FALSE(fileExists(summary));
    EXPECT_FALSE(fileExists("aobb_empty.sol"));
}

TEST(AobbProgram, RefusesSettingsItCannotRun) {
    // In the first setting, h = none leaves no pseudo tree. The second setting omits h altogether
    // with a different code.
    const char* const settings[] = {
        // A search needs a pseudo tree.
        "a = 3\nh = none\nib = 2\ncb = 0\nfs = aobb_refused\n",
        "a = 3000\nib = 2\ncb = 0\nfs = aobb_refused\n",
    };
    for (const char* parameters : settings) {
        SCOPED_TRACE(parameters);
        std::remove("summary_aobb_refused.txt");
        const ProgramRun r = solveWith(parameters, "aobb_refused.sol");
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        // The message must start with the program name.
        EXPECT_TRUE(matchesTemplate(r.err, "tolvane: {ANY}\n")) << r.err;
        // The first newline must be the last character, so the refusal is exactly one line.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line";
        EXPECT_FALSE(fileExists("aobb_refused.sol"));
        EXPECT_FALSE(fileExists("summary_aobb_refused.txt"));
    }
}

TEST(AobbProgram, LocalSearchBoundsKeepTheOptimumAndNameTheSummary) {
    struct Case {
        std::string parameters;
        std::string summary;
    };
    // ubl = gls appears as LUB3 and ubg = gls as GUB1. ubl_ubg sets both; cs = adaptive also
    // changes C to 2.
    const Case cases[] = {
        {"a = 3\nubl = gls\n", "summary_asia.net_A3_C1_PT1_LUB3_GUB0.txt"},
        {"a = 4\nubg = gls\n", "summary_asia.net_A4_C1_PT1_LUB0_GUB1.txt"},
        {"a = 30\nubl_ubg = gls\n", "summary_asia.net_A30_C1_PT1_LUB3_GUB1.txt"},
        {"a = 40\nubl = gls\nubg = gls\ncs = adaptive\n",
         "summary_asia.net_A40_C2_PT1_LUB3_GUB1.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        std::remove(c.summary.c_str());
        // Two i-bounds by two cache bounds give four runs, hence the count of four below.
        const ProgramRun r =
            solveWith(c.parameters + "h = minfill\nib = 1,2\ncb = 0,2\n", "aobb_gls.sol");
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Whether the global bound is on is read from the expected summary name.
        const bool global = c.summary.find("GUB1") != std::string::npos;
        size_t solved = 0;
        // Counts every result block with the Asia optimum; each of the four runs must find it.
        for (size_t at = r.out.find("\n   optimal solution cost:\t0.0259334 (-1.58614)");
             at != std::string::npos;
             at = r.out.find("\n   optimal solution cost:\t0.0259334 (-1.58614)", at + 1))
            ++solved;
        EXPECT_EQ(solved, 4u) << r.out;
        // From a file the global bound makes no try: it starts at 0.
        EXPECT_EQ(r.out.find("\n   GUB:\t\t0 (-inf)\n   out of time: no") != std::string::npos,
                  global)
            << r.out;
        // The rows must contain a solved row with the Asia log value.
        const std::string rows = readFile(c.summary);
        EXPECT_NE(rows.find("\t  -1.58614,\t1\n"), std::string::npos) << rows;
        EXPECT_EQ(readFile("aobb_gls.sol"), "-1.58614");
    }
}

TEST(AobbProgram, GlobalBoundRunPrintsGubLineBetweenHeaderAndResult) {
    const ProgramRun r =
        solveWith("a = 3\nh = minfill\nib = 2\ncb = 0\nubg = gls\nfs = aobb_gub\n", "aobb_gub.sol");
    ASSERT_EQ(r.status, 0) << r.err;
    // The GUB line sits between the header's BCP line and the out-of-time line; the rest matches a
    // plain run.
    const std::string expected =
        std::string(kAsiaStructure) +
        "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t2\n   c-bound:\t0"
        "\n   cache sch:\tclassic\n   cache impl:\thash"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse"
        "\n   GUB:\t\t0 (-inf)"
        "\n   out of time: no"
        "\n   optimal solution cost:\t0.0259334 (-1.58614)"
        "\n   CPU time (preproc):\t{T}"
        "\n   CPU time (search):\t{T}"
        "\n   CPU time (total):\t{T}"
        "\n   number of nodes:\t\t{N}"
        "\n   memory usage:\t\t0.0000 MB\n   cache usage:\t\t\t0.0000 %\nEND.\n";
    EXPECT_TRUE(matchesTemplate(r.out, expected)) << r.out;
    // Removes the summary this run wrote, so later tests start without it.
    std::remove("summary_aobb_gub.txt");
}

// A three-variable network in the text format; its all-zero assignment has
// probability 0.3 * 0.1 * 0.9 = 0.027.
const char kSmallBayesText[] =
    "c a small network\n"
    "small\n"
    "o msb\n"
    "3\n"
    "v 10 2 0 A\n"
    "v 20 3 1 B\n"
    "v 30 2 2 C\n"
    "p 10\n0.3 0.7\n"
    "p 20 10\n0.1 0.5\n0.2 0.3\n0.7 0.2\n"
    "p 30 10 20\n0.9 0.8 0.7 0.6 0.5 0.4\n0.1 0.2 0.3 0.4 0.5 0.6\n";

// The counts follow from the tables: 2 + 2·3 + 2·3·2 = 20 tuples. No entry is zero, so there are
// no nogoods. Three variables linked pairwise give 3 edges, which is all 3 possible pairs, so the
// density is 100 %.
const char kSmallStructure[] =
    "\nBAYES: number of tuples:\t20"
    "\nBAYES: number of nogoods:\t0"
    "\nBAYES: degree of determinism:\t0.0000 %\n"
    "\nPP: forced connected:\t\tno"
    "\nPP: number of variables:\t3"
    "\nPP: number of functions:\t3"
    "\nPP: domain size bound:\t\t3"
    "\nPP: constraint arity:\t\t3"
    "\nPP: channel noise:\t\t0.2200"
    "\nPP: induced width:\t\t2"
    "\nPP: pseudo-tree depth:\t\t2"
    "\nPP: number of nodes in graph:\t3"
    "\nPP: number of edges in graph:\t3"
    "\nPP: graph density:\t\t100.0000 %"
    "\nPP: preprocessing time:\t\t{S} seconds"
    "\nPP: pseudo-tree time:\t\t{S} seconds\n";

TEST(AobbProgram, LocalSearchRunReportsOnTheTextFormat) {
    std::ofstream("small.bn") << kSmallBayesText;
    std::remove("aobb_ls.sol");
    // Without a time limit the single try makes no step.
    const ProgramRun r = solveWith("a = 80\nh = minfill\nv = yes\n", "aobb_ls.sol", {"small.bn"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The all-zero start scores log10(0.027) = -1.568636. With no steps taken, every best, worst
    // and average in the report is that value.
    const std::string report =
        "... allocate memory for data structures\n"
        "... preprocessStructuredParts\n"
        "... initializeAllDataStructuresFromVarsAndPots\n"
        "effective pertubation strength = 2\n"
        "begin parameters\n"
        "  preprocessingBound 1000.000000\n"
        "  =====================\n"
        "  optimalLogMPE "
        "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469"
        "985856815104.000000\n"
        "  maxRuns 1\n  seed 1\n  maxTime 0.000000\n  maxSteps 100000000\n"
        "  maxIterations 100000000\n  caching 3\n  init 2\n  algo GLS (1)\n"
        "   GLS increment1.000000\n   GLS smoothing factor0.999000\n"
        "   GLS scaling interval200\n   Real GLS 1\n"
        "   GLS penalty multiplication factor 10000.000000\n  EPS = 1e-05\nend parameters\n\n"
        "Begin problem unknown\n\n"
        "begin try 1\nseed: 1\n...init changing data structures\n...init caching\n"
        "  best    -1.568636    1th    -1.000000    flip        0    it        0    time  T    "
        "p.str 2   #goodV 2 \n"
        "Running algorithm GLS+\nstarting GLS at time T\n"
        "Ran 0 iterations, 0 of which were LMs\n"
        "end try 1\n\nbegin solution 1\n  best -1.568636\n  time T\n  iteration 0\n  flip 0\n"
        "  seed 1\n\nOptimal MPE found: no\n\nend solution 1\n\n"
        "begin solutiondata 1\nend solutiondata 1\n\n"
        "begin further_infos1\n  Preprocessing time (same each run): 0.000000\n"
        "  Init time for run: T\n  Total time for run: T\n"
        "  Total #(steps) and #(iterations) this run: 0, 0\nend further_infos1\n\n"
        "end problem unknown\n\nbegin further_global_infos 1\n"
        "\tInstance contains 3 variables\n\tRead in and init took T seconds\n"
        "\n================== STATS ================\n"
        "Worst solution quality found: -1.568636\nAverage solution quality found: -1.568636\n"
        "Best solution quality found: -1.568636\n0/1 runs found optimal MPE.\n"
        "=========================================\n\n"
        "  Best found log probability: -1.568636, prob: 2.700000e-02\n"
        "  Experiment took T seconds of CPU time, best solution was found after T seconds of "
        "run 1.\n"
        "end further_global_infos 1\n\nbegin system 1\nend system 1\n\n"
        "Done. Wrote to dummy.sls. Exiting.\n";
    // Times in the report are compared in masked form, as the T entries in the expected text show.
    const std::string out = maskReportTimes(r.out);
    // The split point is the first report line; everything before it is the structure block.
    const size_t split = out.find("... allocate");
    ASSERT_NE(split, std::string::npos) << r.out;
    // The structure block is matched on the raw output, because its {S} holes need the real
    // digits.
    EXPECT_TRUE(matchesTemplate(r.out.substr(0, r.out.find("... allocate")), kSmallStructure))
        << r.out;
    EXPECT_EQ(out.substr(split), report);
    // No solution-value file and no summary.
    EXPECT_FALSE(fileExists("aobb_ls.sol"));

    // With v = no the run prints only the structure block.
    const ProgramRun quiet =
        solveWith("a = 80\nh = minfill\nv = no\n", "aobb_ls.sol", {"small.bn"});
    ASSERT_EQ(quiet.status, 0) << quiet.err;
    EXPECT_TRUE(matchesTemplate(quiet.out, kSmallStructure)) << quiet.out;
}

TEST(AobbProgram, LocalSearchRunRefusesMalformedTextFiles) {
    // Both variable lines use the number 1.
    std::ofstream("bad.bn") << "c comment\ntitle\no msb\n2\nv 1 2 0 a\nv 1 2 0 b\n";
    const ProgramRun r = solveWith("a = 80\nh = minfill\nv = yes\n", "aobb_bad.sol", {"bad.bn"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The message names the file, the sixth line where the duplicate appears, the number, and the
    // positions of both variable lines among the variable lines.
    EXPECT_EQ(r.err, "bad.bn: line 6: variable number 1 is used twice (variable lines 1 and 2)\n");

    // A missing input exits with status 1 and prints exactly this text, with no trailing newline.
    const ProgramRun missing =
        solveWith("a = 80\nh = minfill\n", "aobb_bad.sol", {"no_such_file.bn"});
    EXPECT_EQ(missing.status, 1);
    // The missing-file message goes to stdout, not stderr.
    EXPECT_EQ(missing.out, "\nFile not found.");
}

TEST(AobbProgram, TimeLimitEndsSearchWithBestSolutionAndTraces) {
    // 10 x 10 grid of domain 3 at i-bound 1 without caching: far more than
    // two seconds of search, so one trace line (after a second) and then the
    // out-of-time block.
    std::mt19937 rng(77);
    // 100 variables of domain 3, written to a file so the program reads it like any other input.
    writeNetwork(gridSpec(rng, 10, 10, 3, false, 0.0), "aobb_grid.net");
    std::remove("summary_aobb_grid.txt");
    // l = 2 sets the time limit shown in the header; v = yes turns on the trace lines.
    const ProgramRun r =
        solveWith("a = 3\nh = minfill\nib = 1\ncb = 0\nl = 2\nv = yes\nfs = aobb_grid\n",
                  "aobb_grid.sol", {"aobb_grid.net"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The leading {ANY} skips the structure block, whose figures depend on the random grid.
    const std::string expected =
        "{ANY}\nPP: pseudo-tree time:\t\t{S} seconds\n"
        "\nAOBB started ...\n   time limit:\t2\n   i-bound:\t1\n   c-bound:\t0"
        "\n   cache sch:\tclassic\n   cache impl:\thash"
        "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\tfalse{TRACE}"
        "\n   out of time: yes"
        "\n   best solution cost:\t{G}"
        "\n   bound on the optimum:\t{G} ({G})"
        "\n   gap (log10):\t\t{S}"
        "\n   CPU time (preproc):\t{T}"
        "\n   CPU time (search):\t{T}"
        "\n   CPU time (total):\t{T}"
        "\n   number of nodes:\t\t{N}"
        "\n   memory usage:\t\t0.0000 MB\n   cache usage:\t\t\t0.0000 %\nEND.\n";
    ASSERT_TRUE(matchesTemplate(r.out, expected)) << r.out;

    const std::string costLabel = "best solution cost:\t";
    // The best cost is parsed from the console, up to the end of its number.
    const double best = std::stod(r.out.substr(r.out.find(costLabel) + costLabel.size()));
    EXPECT_GT(best, 0.0);
    // The value file holds log10 of the best solution, so 10 to that power over the console's cost
    // must be about 1. Both are printed rounded, hence the tolerance.
    EXPECT_NEAR(std::pow(10.0, std::stod(readFile("aobb_grid.sol"))) / best, 1.0, 1e-4);
    // Unsolved rows report cost 0 and solved 0.
    const std::string rows = readFile("summary_aobb_grid.txt");
    // An unsolved row still has w and h. Its cost column is a padded 0 and its solved flag is 0.
    EXPECT_TRUE(
        matchesTemplate(rows, "{ANY}\n3,\t1,\t0,\t{N},\t{N},\t{W},\t{W},\t{W},\t         0,\t0\n"))
        << rows;
}

// A -> B -> C, all binary. A = 0 is impossible, B = 1 needs A = 1 and
// C = 0 needs B = 0: the engine rules out A = 0 before the search. The MPE
// is A = 1, B = 1, C = 1 with 1 * 0.7 * 1 = 0.7.
FactorSpec deterministicChain() {
    // With the child fastest, A's table gives P(A=0) = 0. B's rows are A = 0: (1, 0) and A = 1:
    // (0.3, 0.7). C's rows are B = 0: (0.2, 0.8) and B = 1: (0, 1). log10(0.7) = -0.154902 is the
    // value the tests expect.
    return bayesianNetwork({2, 2, 2}, {{}, {0}, {1}},
                           {{0.0, 1.0}, {1.0, 0.0, 0.3, 0.7}, {0.2, 0.8, 0.0, 1.0}});
}

// Skips the structure block and ends at its last line, so the engine lines must follow at once.
const char kChainStructureEnd[] = "{ANY}\nPP: pseudo-tree time:\t\t{S} seconds\n";

// The engine's lines that open each propagation run, before its AOBB header.
const char kChainInit[] =
    "\nINIT: number of clauses: 9"
    "\nINIT: number of variables: 6"
    "\n2 vars set during preprocess; \n";

TEST(AobbProgram, PropagationRunPrintsEngineLinesHeaderAndBlock) {
    writeNetwork(deterministicChain(), "aobb_chain.net");
    std::remove("summary_aobb_chain.txt");
    const ProgramRun r = solveWith("a = 300\nh = minfill\nib = 1\ncb = 0,2\nfs = aobb_chain\n",
                                   "aobb_chain.sol", {"aobb_chain.net"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Builds one run's block. Propagation runs print BCP true and no cache usage line, unlike the
    // plain runs above.
    const auto run = [](const std::string& cBoundLines, const std::string& memory) {
        return std::string(kChainInit) + "\nAOBB started ...\n   time limit:\t0\n   i-bound:\t1" +
               cBoundLines +
               "\n   heuristic:\tSMBE\n   ordering:\tSVO\n   BCP:\t\ttrue"
               "\n   out of time: no"
               "\n   optimal solution cost:\t0.7 (-0.154902)"
               "\n   CPU time (preproc):\t{T}"
               "\n   CPU time (search):\t{T}"
               "\n   CPU time (total):\t{T}"
               "\n   number of nodes:\t\t{N}"
               "\n   memory usage:\t\t" +
               memory + " MB\nEND.\n";
    };
    // Two runs, for c-bound 0 and 2. Only the second shows a cached count and a variable memory
    // figure.
    const std::string expected =
        std::string(kChainStructureEnd) +
        run("\n   c-bound:\t0\n   cache sch:\tclassic\n   cache impl:\thash", "0.0000") +
        run("\n   c-bound:\t2\n   cache sch:\tclassic\n   cache impl:\thash\n   # cached:\t{N}",
            "{S}");
    EXPECT_TRUE(matchesTemplate(r.out, expected)) << r.out;
    EXPECT_EQ(readFile("aobb_chain.sol"), "-0.154902");

    const std::string rows = readFile("summary_aobb_chain.txt");
    // The summary names the algorithm with +SAT; both rows must be solved with log value
    // -0.154902.
    EXPECT_TRUE(matchesTemplate(rows,
                                "{ANY}\nAlgorithm: AOMB+SAT w/ HEUR_SMBE\n\n\n"
                                "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
                                "\n300,\t1,\t0,\t{N},\t{N},\t{W},\t{W},\t{W},\t -0.154902,\t1"
                                "\n300,\t1,\t2,\t{N},\t{N},\t{W},\t{W},\t{W},\t -0.154902,\t1\n"))
        << rows;
}

TEST(AobbProgram, PropagationCodesNameTheirSummaries) {
    struct Case {
        const char* code;
        const char* algorithm;
    };
    // Each propagation code with the algorithm and heuristic name its summary must carry.
    const Case cases[] = {{"400", "AOMB+SAT w/ HEUR_DMBE"},
                          {"3000", "BBMB+SAT w/ HEUR_SMBE"},
                          {"4000", "BBMB+SAT w/ HEUR_DMBE"}};
    writeNetwork(deterministicChain(), "aobb_chain.net");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The derived name uses the input file's base name, extension included, plus the code.
        const std::string summary =
            std::string("summary_aobb_chain.net_A") + c.code + "_C1_PT1_LUB0_GUB0.txt";
        std::remove(summary.c_str());
        const ProgramRun r =
            solveWith(std::string("a = ") + c.code + "\nh = minfill\nib = 2\ncb = 1\n",
                      "aobb_codes.sol", {"aobb_chain.net"});
        ASSERT_EQ(r.status, 0) << r.err;
        // The engine lines must come directly before the AOBB header.
        EXPECT_NE(r.out.find(std::string(kChainInit) + "\nAOBB started ..."), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("\n   BCP:\t\ttrue\n   out of time: no"
                             "\n   optimal solution cost:\t0.7 (-0.154902)"),
                  std::string::npos)
            << r.out;
        const std::string rows = readFile(summary);
        EXPECT_NE(rows.find(std::string("\nAlgorithm: ") + c.algorithm + "\n\n\n"),
                  std::string::npos)
            << rows;
        EXPECT_NE(rows.find("\t -0.154902,\t1\n"), std::string::npos) << rows;
    }
}

TEST(AobbProgram, PropagationRunWithoutSolutionPrintsOnlyTheEngineLines) {
    // B has no possible value once A = 1, and A = 0 is impossible.
    FactorSpec net = deterministicChain();
    // Under A = 1 both values of B now have weight 0, and A = 0 was already impossible, so every
    // assignment has probability 0.
    net.tables[1] = {1.0, 0.0, 0.0, 0.0};
    writeNetwork(net, "aobb_empty_chain.net");
    std::remove("summary_aobb_none.txt");
    // A stale value is written first, so the check below proves the run overwrote it.
    std::ofstream("aobb_none.sol") << "-0.5";
    const ProgramRun r = solveWith("a = 3000\nh = minfill\nib = 1\ncb = 0\nfs = aobb_none\n",
                                   "aobb_none.sol", {"aobb_empty_chain.net"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The output ends at the conflict line: no AOBB block is printed.
    EXPECT_TRUE(matchesTemplate(r.out, std::string(kChainStructureEnd) +
                                           "\nINIT: number of clauses: 11"
                                           "\nINIT: number of variables: 6"
                                           "\n CONFLICT during preprocess \n"))
        << r.out;
    // The proof is the answer: the value 0, whatever an earlier run wrote.
    EXPECT_EQ(readFile("aobb_none.sol"), "-inf");
    // The row reports the value 0 of the model and no search.
    const std::string rows = readFile("summary_aobb_none.txt");
    // The row reports no search: a padded 0 in the nodes column, -inf as the cost and solved 1.
    EXPECT_TRUE(
        matchesTemplate(rows,
                        "{ANY}\nAlgorithm: BBMB+SAT w/ HEUR_SMBE\n\n\n{ANY}"
                        "\n3000,\t1,\t0,\t{N},\t{N},\t{W},\t{W},\t         0,\t      -inf,\t1\n"))
        << rows;
}

}  // namespace
