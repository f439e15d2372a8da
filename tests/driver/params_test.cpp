/*
 * Tests parseParameters, the parameter-file reader, and the command-line readers parseCommandLine
 * and parseParameterFile. Most tests run a table of texts through runCases: each text is parsed
 * into a record set up as the command line would leave it. The result is compared field by field
 * with the same starting record after the case's change, so a line that touches a field it should
 * not shows up as a mismatch. Separate tests check the warnings parseParameters returns, the
 * keyLines it records, and which argument the command-line readers treat as the parameter file.
 */
#include "driver/params.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// Every field, so that a line that touches the wrong setting shows up.
void expectSameParams(const Params& actual, const Params& expected) {
    // One EXPECT_EQ per field, so a failure names the exact field that differs instead of
    // reporting the whole record.
    EXPECT_EQ(actual.inputFile, expected.inputFile);
    EXPECT_EQ(actual.evidenceFile, expected.evidenceFile);
    EXPECT_EQ(actual.outputFile, expected.outputFile);
    EXPECT_EQ(actual.orderingFile, expected.orderingFile);
    EXPECT_EQ(actual.summaryStem, expected.summaryStem);
    EXPECT_EQ(actual.orderingHeuristic, expected.orderingHeuristic);
    EXPECT_EQ(actual.generator, expected.generator);
    EXPECT_EQ(actual.genVars, expected.genVars);
    EXPECT_EQ(actual.genColumns, expected.genColumns);
    EXPECT_EQ(actual.genDomainSize, expected.genDomainSize);
    EXPECT_EQ(actual.genParents, expected.genParents);
    EXPECT_EQ(actual.genTables, expected.genTables);
    EXPECT_EQ(actual.genEvidence, expected.genEvidence);
    EXPECT_EQ(actual.genNoise, expected.genNoise);
    EXPECT_EQ(actual.numInstances, expected.numInstances);
    EXPECT_EQ(actual.algorithm, expected.algorithm);
    EXPECT_EQ(actual.timeLimit, expected.timeLimit);
    EXPECT_EQ(actual.iBounds, expected.iBounds);
    EXPECT_EQ(actual.cacheBounds, expected.cacheBounds);
    EXPECT_EQ(actual.cachingSchemes, expected.cachingSchemes);
    EXPECT_EQ(actual.localBound, expected.localBound);
    EXPECT_EQ(actual.globalBound, expected.globalBound);
    EXPECT_EQ(actual.verbose, expected.verbose);
    EXPECT_EQ(actual.assignmentFile, expected.assignmentFile);
    EXPECT_EQ(actual.anytime, expected.anytime);
    EXPECT_EQ(actual.memoryBudget, expected.memoryBudget);
    EXPECT_EQ(actual.tightening, expected.tightening);
    EXPECT_EQ(actual.tighteningRounds, expected.tighteningRounds);
    EXPECT_EQ(actual.heuristicBudget, expected.heuristicBudget);
    EXPECT_EQ(actual.determinism, expected.determinism);
    EXPECT_EQ(actual.prune, expected.prune);
    EXPECT_EQ(actual.orderingTries, expected.orderingTries);
    EXPECT_EQ(actual.iBoundForTime, expected.iBoundForTime);
    EXPECT_EQ(actual.localSearch, expected.localSearch);
    EXPECT_EQ(actual.consistency, expected.consistency);
    EXPECT_EQ(actual.deadEnds, expected.deadEnds);
}

// The record as the command line leaves it before the parameter file is read.
Params fromCommandLine() {
    // Both names are set so a case can show a line clearing or replacing them; for example "f"
    // alone empties inputFile.
    Params p;
    p.inputFile = "net.uai";
    p.outputFile = "out.txt";
    return p;
}

// A parameter text and the change it must make to the command-line record; every field the change
// leaves alone must stay as it was.
struct ParamCase {
    std::string text;
    std::function<void(Params&)> change;  // applied to fromCommandLine()
};

void runCases(const std::vector<ParamCase>& cases) {
    for (const ParamCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Both the parsed record and the expected one start from fromCommandLine(), so each change
        // lambda states only the difference.
        Params actual = fromCommandLine();
        std::istringstream in(c.text);
        // The returned warnings are dropped here; MistakesAreWarnedAboutLineByLine checks them.
        parseParameters(in, actual);
        Params expected = fromCommandLine();
        c.change(expected);
        expectSameParams(actual, expected);
    }
}

// For lines that must change nothing: glued, unknown or ignored keys, and refused values.
const auto kUnchanged = [](Params&) {};

// Worked examples: "n=20" is one word and changes nothing, and "n 20" works without the equals
// sign. A key with no value, "n" after "n = 5", sets genVars to 0. In "fs = " the "=" itself
// becomes the value, because nothing follows it.
TEST(ParameterFile, LineSplitting) {
    runCases({
        {"n = 20", [](Params& p) { p.genVars = 20; }},
        {"n 20", [](Params& p) { p.genVars = 20; }},
        {"n = 20 trailing", [](Params& p) { p.genVars = 20; }},
        {"n\t=\t20", [](Params& p) { p.genVars = 20; }},
        {"   n = 20", [](Params& p) { p.genVars = 20; }},
        {"n = 20\r", [](Params& p) { p.genVars = 20; }},
        {"n=20", kUnchanged},
        {"n = 5\nn", [](Params& p) { p.genVars = 0; }},
        {"f", [](Params& p) { p.inputFile = ""; }},
        {"fs = ", [](Params& p) { p.summaryStem = "="; }},
        {"n = 5\n\nm = 6\n", [](Params& p) { p.genVars = 5, p.genColumns = 6; }},
    });
}

// A line starting with "#" is skipped whole, even with no space after the sign, and only "a = 3"
// in between takes effect.
TEST(ParameterFile, CommentsAndBlankLinesChangeNothing) {
    runCases({
        {"# a = 4\n\n   \n\t\n#n = 20\n", kUnchanged},
        {"#a = 4\na = 3\n# a = 9", [](Params& p) { p.algorithm = 3; }},
    });
}

// Matching goes past the first letter: "file" reaches the input file, "fft" and "fs_ft" reach the
// ordering file, and "foo", "fb", "fo_fs" and the capital "F" change nothing.
TEST(ParameterFile, FileKeys) {
    runCases({
        {"f = other.uai", [](Params& p) { p.inputFile = "other.uai"; }},
        {"file = net.txt", [](Params& p) { p.inputFile = "net.txt"; }},
        {"foo = x", kUnchanged},
        {"fft = x", [](Params& p) { p.orderingFile = "x"; }},
        {"ft = tree.pt", [](Params& p) { p.orderingFile = "tree.pt"; }},
        {"fb = x", kUnchanged},
        {"fs = run1", [](Params& p) { p.summaryStem = "run1"; }},
        {"fs_ft = x", [](Params& p) { p.orderingFile = "x"; }},
        {"fo_fs = x", kUnchanged},
        {"F = x", kUnchanged},
    });
}

// Values are case-sensitive, and a refused value keeps the earlier one: "g = lattice" after "g =
// grid" leaves generator 1. "consistencies = ac" is not read as consistency; it sets genTables to
// 0.
TEST(ParameterFile, WordSettings) {
    runCases({
        {"h = minfill", [](Params& p) { p.orderingHeuristic = TreeMethod::Minfill; }},
        {"h = hypergraph", [](Params& p) { p.orderingHeuristic = TreeMethod::Hypergraph; }},
        {"h = default", [](Params& p) { p.orderingHeuristic = TreeMethod::Default; }},
        {"h = file", [](Params& p) { p.orderingHeuristic = TreeMethod::File; }},
        {"h = superlink", [](Params& p) { p.orderingHeuristic = TreeMethod::Superlink; }},
        {"h = superlink\nh = none", [](Params& p) { p.orderingHeuristic = TreeMethod::None; }},
        {"h = minfill\nh = Minfill", [](Params& p) { p.orderingHeuristic = TreeMethod::Minfill; }},
        {"h = Minfill", kUnchanged},
        {"heuristic = minfill", kUnchanged},
        {"g = grid", [](Params& p) { p.generator = 1; }},
        {"g = coding", [](Params& p) { p.generator = 2; }},
        {"g = layered", [](Params& p) { p.generator = 3; }},
        {"g = ktree", [](Params& p) { p.generator = 4; }},
        {"g = grid\ng = random", [](Params& p) { p.generator = 0; }},
        {"g = grid\ng = lattice", [](Params& p) { p.generator = 1; }},
        {"v = yes", [](Params& p) { p.verbose = true; }},
        {"verbose = yes", [](Params& p) { p.verbose = true; }},
        {"vo = yes", kUnchanged},
        {"verbose = yes\nverbose = no", kUnchanged},
        {"verbose = yes\nverbose = maybe", [](Params& p) { p.verbose = true; }},
        {"v = YES", kUnchanged},
        // Read as itself, not as the experiments' "c" its first letter would make it.
        {"consistency = ac", [](Params& p) { p.consistency = ConsistencyLevel::Arc; }},
        {"dee = yes", [](Params& p) { p.deadEnds = true; }},
        {"consistency = dac\nconsistency = nc",
         [](Params& p) { p.consistency = ConsistencyLevel::Node; }},
        {"consistency = dac\nconsistency = none", kUnchanged},
        {"consistency = edac", kUnchanged},
        {"consistency = 2", kUnchanged},
        {"consistencies = ac", [](Params& p) { p.genTables = 0; }},
    });
}

// "ubl_ubg = mb" sets only the local bound, since the global bound does not take "mb". "ubl_ubg =
// gls" sets both.
TEST(ParameterFile, BoundSources) {
    runCases({
        {"ubl = mb", [](Params& p) { p.localBound = BoundSource::Greedy; }},
        {"ubl = gls", [](Params& p) { p.localBound = BoundSource::LocalSearch; }},
        {"ubl = gls\nubl = none", kUnchanged},
        {"ubl = yes", kUnchanged},
        {"ubg = gls", [](Params& p) { p.globalBound = GlobalBound::LocalSearch; }},
        {"ubg = mb", kUnchanged},
        {"ubl_ubg = gls",
         [](Params& p) {
             p.localBound = BoundSource::LocalSearch, p.globalBound = GlobalBound::LocalSearch;
         }},
        {"ubl_ubg = mb", [](Params& p) { p.localBound = BoundSource::Greedy; }},
        {"upper = gls", kUnchanged},
    });
}

// The long spellings count, seed and limit reach the same fields as c, s and l. Near misses such
// as "lk", "nn", "ab" and "ev", and capital letters, are not taken.
TEST(ParameterFile, IntegerSettings) {
    runCases({
        {"m = 5", [](Params& p) { p.genColumns = 5; }},
        {"k = 3", [](Params& p) { p.genDomainSize = 3; }},
        {"p = 2", [](Params& p) { p.genParents = 2; }},
        {"c = 40", [](Params& p) { p.genTables = 40; }},
        {"count = 7", [](Params& p) { p.genTables = 7; }},
        {"e = 3", [](Params& p) { p.genEvidence = 3; }},
        {"s = 10", [](Params& p) { p.numInstances = 10; }},
        {"seed = 10", [](Params& p) { p.numInstances = 10; }},
        {"a = 4", [](Params& p) { p.algorithm = 4; }},
        {"l = 60", [](Params& p) { p.timeLimit = 60; }},
        {"limit = 3", [](Params& p) { p.timeLimit = 3; }},
        {"lk = 3", kUnchanged},
        {"nn = 4", kUnchanged},
        {"N = 20", kUnchanged},
        {"A = 4", kUnchanged},
        {"ab = 4", kUnchanged},
        {"ev = 3", kUnchanged},
        {"x = 3", kUnchanged},
    });
}

// The solver keys begin with letters whose rules take exact keys only.
TEST(ParameterFile, SolverKeys) {
    // Exact spellings only: "assign", "pruned", "mem" and "determinismx" change nothing. Words
    // such as "yes" must match case, and a later "no" returns a flag to its starting value.
    runCases({
        {"assignment = mpe.txt", [](Params& p) { p.assignmentFile = "mpe.txt"; }},
        {"assignment = mpe.txt\na = 9",
         [](Params& p) {
             p.assignmentFile = "mpe.txt";
             p.algorithm = 9;
         }},
        {"assign = mpe.txt", kUnchanged},
        {"names = yes", [](Params& p) { p.showNames = true; }},
        {"names = all", kUnchanged},
        {"assignmentlayout = names", [](Params& p) { p.namedAssignment = true; }},
        {"assignmentlayout = names\nassignmentlayout = uai", kUnchanged},
        {"assignmentlayout = words", kUnchanged},
        {"json = out.jsonl", [](Params& p) { p.jsonFile = "out.jsonl"; }},
        {"anytime = yes", [](Params& p) { p.anytime = true; }},
        {"gls = yes", [](Params& p) { p.localSearch = true; }},
        {"gls = often", kUnchanged},
        {"anytime = yes\nanytime = no", kUnchanged},
        {"anytime = maybe", kUnchanged},
        {"determinism = yes", [](Params& p) { p.determinism = true; }},
        {"determinism = yes\ndeterminism = no", kUnchanged},
        {"determinism = Yes", kUnchanged},
        {"determinismx = yes", kUnchanged},
        {"prune = yes", [](Params& p) { p.prune = true; }},
        {"prune = yes\nprune = no", kUnchanged},
        {"pruned = yes", kUnchanged},
        // Exact, before the i-bound rule that takes every key from "ib" on.
        {"ibtime = yes", [](Params& p) { p.iBoundForTime = true; }},
        {"ibtime = yes\nibtime = no", kUnchanged},
        {"ib = 12\nibtime = yes",
         [](Params& p) {
             // The ib line and the ibtime line each keep their own value, so "ibtime" is not read
             // as one more i-bound.
             p.iBounds = {12};
             p.iBoundForTime = true;
         }},
        {"orderings = 50", [](Params& p) { p.orderingTries = 50; }},
        {"orderings = 0", kUnchanged},
        {"orderings = -3", kUnchanged},
        {"memory = 512", [](Params& p) { p.memoryBudget = 512; }},
        {"memory = 0.5", [](Params& p) { p.memoryBudget = 0.5; }},
        {"memory = -3", kUnchanged},
        {"memory = lots", kUnchanged},
        {"mem = 512", kUnchanged},
    });
}

// Keys of the mini-bucket bounds; "mbmemory" is not the generator key "m",
// and no prefix rule takes "tighten" or "rounds".
TEST(ParameterFile, HeuristicKeys) {
    // A negative round count ends at 0, while a negative mbmemory leaves the budget unchanged.
    // "mbmemory" and "m" set separate fields even when both appear.
    runCases({
        {"tighten = mm", [](Params& p) { p.tightening = Tightening::MomentMatching; }},
        {"tighten = jglp", [](Params& p) { p.tightening = Tightening::JoinGraph; }},
        {"tighten = jglp\ntighten = none", kUnchanged},
        {"tighten = MM", kUnchanged},
        {"tightening = mm", kUnchanged},
        {"rounds = 3", [](Params& p) { p.tighteningRounds = 3; }},
        {"rounds = -1", [](Params& p) { p.tighteningRounds = 0; }},
        {"mbmemory = 256", [](Params& p) { p.heuristicBudget = 256; }},
        {"mbmemory = 0.25", [](Params& p) { p.heuristicBudget = 0.25; }},
        {"mbmemory = -4", kUnchanged},
        {"mbmemory = 64\nm = 3",
         [](Params& p) {
             p.heuristicBudget = 64;
             p.genColumns = 3;
         }},
    });
}

// Whole numbers take their leading digits: "12abc" gives 12 and "2.9" gives 2. Values past the int
// range are held at INT_MAX or INT_MIN, and "abc" or "-" gives 0, replacing an earlier 5. For real
// numbers, "abc", ".", "0x10", "inf" and "nan" leave genNoise as in the untouched record, not at
// the 0.2 of the first line.
TEST(ParameterFile, NumberConversions) {
    runCases({
        {"n = -3", [](Params& p) { p.genVars = -3; }},
        {"n = +7", [](Params& p) { p.genVars = 7; }},
        {"n = 007", [](Params& p) { p.genVars = 7; }},
        {"n = 12abc", [](Params& p) { p.genVars = 12; }},
        {"n = 2.9", [](Params& p) { p.genVars = 2; }},
        {"n = 5\nn = abc", [](Params& p) { p.genVars = 0; }},
        {"n = 5\nn = -", [](Params& p) { p.genVars = 0; }},
        {"n = 99999999999", [](Params& p) { p.genVars = INT_MAX; }},
        {"n = -99999999999", [](Params& p) { p.genVars = INT_MIN; }},
        {"sg = 0.25", [](Params& p) { p.genNoise = 0.25; }},
        {"sg = .5", [](Params& p) { p.genNoise = 0.5; }},
        {"sg = 3", [](Params& p) { p.genNoise = 3.0; }},
        {"sg = -1.5e-1", [](Params& p) { p.genNoise = -0.15; }},
        {"sg = 2E2", [](Params& p) { p.genNoise = 200.0; }},
        {"sg = 0.3abc", [](Params& p) { p.genNoise = 0.3; }},
        {"sg = 2e", [](Params& p) { p.genNoise = 2.0; }},
        {"sg = 2e+", [](Params& p) { p.genNoise = 2.0; }},
        {"sg = 0.2\nsg = abc", kUnchanged},
        {"sg = 0.2\nsg = .", kUnchanged},
        {"sg = 0x10", kUnchanged},
        {"sg = inf", kUnchanged},
        {"sg = nan", kUnchanged},
    });
}

// A list text and the three lists it must leave; every other field must stay as on the command
// line.
struct ListCase {
    std::string text;
    std::vector<int> iBounds;
    std::vector<int> cacheBounds;
    std::vector<CachingScheme> cachingSchemes;
};

// Repeated lines append, so "ib = 4,6,8" then "ib = 10" gives four bounds. Empty items are
// skipped, "x" inside the ib list becomes 0, and unknown caching schemes are dropped. "ib = 4, 6"
// keeps only 4, because the value is the word after "=". "cbcs" reaches the cache bounds, while
// "i" is not taken.
TEST(ParameterFile, Lists) {
    const ListCase cases[] = {
        {"ib = 4,6,8\nib = 10", {4, 6, 8, 10}, {}, {}},
        {"ib = 2,,4,", {2, 4}, {}, {}},
        {"ib = ,", {}, {}, {}},
        {"ib", {}, {}, {}},
        {"ib = 3,x,5", {3, 0, 5}, {}, {}},
        {"ibound = 5", {5}, {}, {}},
        {"i = 5", {}, {}, {}},
        {"ib = 4, 6", {4}, {}, {}},
        {"cb = 10,12\ncb = -1", {}, {10, 12, -1}, {}},
        {"cbcs = 1", {}, {1}, {}},
        {"cs = classic,adaptive,bogus,,classic",
         {},
         {},
         {CachingScheme::Classic, CachingScheme::Adaptive, CachingScheme::Classic}},
        {"cs = Classic", {}, {}, {}},
        {"cs = adaptive\ncs = classic", {}, {}, {CachingScheme::Adaptive, CachingScheme::Classic}},
    };
    for (const ListCase& c : cases) {
        // Each list case becomes its own one-case runCases call. The lambda holds c by reference,
        // which stays valid because the call finishes within this loop step.
        runCases({{c.text, [&c](Params& p) {
                       p.iBounds = c.iBounds;
                       p.cacheBounds = c.cacheBounds;
                       p.cachingSchemes = c.cachingSchemes;
                   }}});
    }
}

// Worked example: longKey has 1 + 299 + 2 = 302 characters; the cut keeps "f" and 254 y's, so the
// key is read as an input-file key and "run" becomes the input file.
TEST(ParameterFile, TokensAreCutAt255Characters) {
    const std::string longName(300, 'x');
    // The "fs" that would make it a summary stem lies past the cut.
    const std::string longKey = "f" + std::string(299, 'y') + "fs";
    runCases({
        {"f = " + longName, [](Params& p) { p.inputFile = std::string(255, 'x'); }},
        {longKey + " = run", [](Params& p) { p.inputFile = "run"; }},
    });
}

// A full file: the two ib lines give {4, 6, 8}, and the closing "f" clears the input file from the
// command line.
TEST(ParameterFile, WholeFile) {
    std::istringstream in(
        "# experiment settings\n"
        "a = 4\n"
        "g = grid\n"
        "n = 10\n"
        "m = 12\n"
        "k = 2\n"
        "e = 5\n"
        "s = 20\n"
        "l = 3600\n"
        "ib = 4,6\n"
        "cb = 8\n"
        "cs = adaptive\n"
        "ib = 8\n"
        "ubl = gls\n"
        "verbose = yes\n"
        "h = minfill\n"
        "ft = tree.pt\n"
        "fs = grid10\n"
        "f\n");
    Params actual = fromCommandLine();
    parseParameters(in, actual);
    Params expected = fromCommandLine();
    expected.algorithm = 4;
    expected.generator = 1;
    expected.genVars = 10;
    expected.genColumns = 12;
    expected.genDomainSize = 2;
    expected.genEvidence = 5;
    expected.numInstances = 20;
    expected.timeLimit = 3600;
    expected.iBounds = {4, 6, 8};
    expected.cacheBounds = {8};
    expected.cachingSchemes = {CachingScheme::Adaptive};
    expected.localBound = BoundSource::LocalSearch;
    expected.verbose = true;
    expected.orderingHeuristic = TreeMethod::Minfill;
    expected.orderingFile = "tree.pt";
    expected.summaryStem = "grid10";
    expected.inputFile = "";
    expectSameParams(actual, expected);
}

// Every mistake is one warning naming its line and what was expected; the
// settings come out as they always did (the tables above).
TEST(ParameterFile, MistakesAreWarnedAboutLineByLine) {
    // A parameter text and the (line, text) warnings it must produce, in order.
    struct Case {
        std::string text;
        std::vector<std::pair<int, std::string>> warnings;
    };
    const std::string wholeNumbers = "a comma list of whole numbers";
    const Case cases[] = {
        {"# valid\na = 3\nh = minfill\nib = 4,6\ncb = 0\nl = 60\nlimit = 5\nseed = 3\n"
         "mbmemory = 0.5\nsg = 2E2\nf\nfs = \n   \n",
         {{7, "key \"limit\" is given again: this line replaces line 6"}}},
        // A key given twice: a list adds solves, any other key takes the last line.
        {"ib = 17\nl = 5\nib = 12",
         {{3,
           "key \"ib\" is given again (line 1): the run takes the values of both lines, one "
           "solve each"}}},
        {"cbound = 4\n# again\ncb = 8",
         {{3,
           "key \"cb\" is given again (line 1): the run takes the values of both lines, one "
           "solve each"}}},
        {"l = 5\nl = 10\nl = 20",
         {{2, "key \"l\" is given again: this line replaces line 1"},
          {3, "key \"l\" is given again: this line replaces line 2"}}},
        {"ubg = gls\nubl_ubg = none",
         {{2, "key \"ubl_ubg\" is given again: this line replaces line 1"}}},
        {"json = a.jsonl\nl = 1\njson = b.jsonl",
         {{3, "key \"json\" is given again: this line replaces line 1"}}},
        {"a=3", {{1, "\"a=3\" is one word; write \"a = 3\""}}},
        {"n = 4\nl=5", {{2, "\"l=5\" is one word; write \"l = 5\""}}},
        {"time = 5", {{1, "unknown key \"time\"; the time limit is \"l\""}}},
        {"# first\n\ntimelimit = 5\nx = 1",
         {{3, "unknown key \"timelimit\"; the time limit is \"l\""}, {4, "unknown key \"x\""}}},
        {"heuristic = minfill",
         {{1, "unknown key \"heuristic\"; the pseudo-tree method is \"h\""}}},
        {"foo = x\nlk = 3\nvo = yes\nupper = gls\nfb = 1",
         {{1, "key \"foo\" is ignored"},
          {2, "key \"lk\" is ignored"},
          {3, "key \"vo\" is ignored"},
          {4, "key \"upper\" is ignored"},
          {5, "key \"fb\" is ignored"}}},
        {"a = three",
         {{1, "a takes an algorithm code (tolvane --help lists them), not \"three\""}}},
        {"determinism = true", {{1, "determinism takes \"no\" or \"yes\", not \"true\""}}},
        {"v = YES", {{1, "v takes \"no\" or \"yes\", not \"YES\""}}},
        {"tighten = bogus", {{1, "tighten takes \"none\", \"mm\" or \"jglp\", not \"bogus\""}}},
        {"cs = classic,bogus",
         {{1, "cs takes a comma list of \"classic\" or \"adaptive\", not \"classic,bogus\""}}},
        {"h = Minfill",
         {{1,
           "h takes \"minfill\", \"hypergraph\", \"file\", \"superlink\", \"default\" or "
           "\"none\", not \"Minfill\""}}},
        {"ubl_ubg = mb", {{1, "ubl_ubg takes \"none\" or \"gls\", not \"mb\""}}},
        {"ib = x", {{1, "ib takes " + wholeNumbers + " from 0 to 64, not \"x\""}}},
        {"ib = 2,-1", {{1, "ib takes " + wholeNumbers + " from 0 to 64, not \"2,-1\""}}},
        {"ib = 99", {{1, "ib takes " + wholeNumbers + " from 0 to 64, not \"99\""}}},
        {"ib = ,", {{1, "ib takes " + wholeNumbers + " from 0 to 64, not \",\""}}},
        {"cb = -5", {{1, "cb takes " + wholeNumbers + " of 0 or more, not \"-5\""}}},
        {"memory = -1", {{1, "memory takes a number of megabytes, 0 or more, not \"-1\""}}},
        {"mbmemory = lots", {{1, "mbmemory takes a number of megabytes, 0 or more, not \"lots\""}}},
        {"n = 12abc", {{1, "n takes a whole number of 0 or more, not \"12abc\""}}},
        {"n = 99999999999", {{1, "n takes a whole number of 0 or more, not \"99999999999\""}}},
        {"l = -1", {{1, "l takes a whole number of 0 or more, not \"-1\""}}},
        {"rounds = 2.5", {{1, "rounds takes a whole number of 0 or more, not \"2.5\""}}},
        {"sg = 2e", {{1, "sg takes a number, not \"2e\""}}},
    };
    // Each text starts from a fresh command-line record, and the warnings are compared in order as
    // line and text pairs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Params p = fromCommandLine();
        std::istringstream in(c.text);
        std::vector<std::pair<int, std::string>> found;
        for (const ParamWarning& w : parseParameters(in, p)) found.emplace_back(w.line, w.text);
        EXPECT_EQ(found, c.warnings);
    }
}

// The line of the value in force, under the key's short name; refused
// values and swallowed lines leave no trace.
TEST(ParameterFile, NotesWhereEachKeyTookItsValue) {
    Params p;
    std::istringstream in(
        "limit = 3\nverbose = yes\nib = 2\nib = 4\nubl_ubg = gls\nib = x\nlk = 3\n"
        "h = Minfill\nft = t.pt\ncs = bogus\nfoo = 1\n");
    parseParameters(in, p);
    std::vector<std::tuple<std::string, std::string, int>> lines;
    for (const KeyLine& k : p.keyLines) lines.emplace_back(k.name, k.written, k.line);
    const std::vector<std::tuple<std::string, std::string, int>> expected = {
        {"l", "limit", 1},     {"v", "verbose", 2},   {"ib", "ib", 4},
        {"ubl", "ubl_ubg", 5}, {"ubg", "ubl_ubg", 5}, {"ft", "ft", 9}};
    EXPECT_EQ(lines, expected);
}

// The printed line is "tolvane: ", the file, "line N: ", then the text. The warning's middle
// field, the key, is not printed.
TEST(ParameterFile, WarningLineNamesTheFileAndTheLine) {
    EXPECT_EQ(
        warningLine("params.txt", {3, "time", "unknown key \"time\"; the time limit is \"l\""}),
        "tolvane: params.txt: line 3: unknown key \"time\"; the time limit is \"l\"");
}

// An argument list and what parseCommandLine must accept and set. evidenceFile is nullopt when
// only three arguments are given.
struct CommandLineCase {
    std::vector<const char*> args;  // after the program name
    bool accepted;
    const char* inputFile;
    std::optional<std::string> evidenceFile;
    const char* outputFile;
};

// Fewer than three arguments are turned down and the names stay empty. With three the middle one
// is the parameter file; with four the second is evidence. A fifth argument changes nothing.
TEST(CommandLine, ArgumentRule) {
    const std::vector<CommandLineCase> cases = {
        {{}, false, "", std::nullopt, ""},
        {{"net.uai"}, false, "", std::nullopt, ""},
        {{"net.uai", "params.txt"}, false, "", std::nullopt, ""},
        {{"net.uai", "params.txt", "out.txt"}, true, "net.uai", std::nullopt, "out.txt"},
        {{"net.uai", "ev.txt", "params.txt", "out.txt"}, true, "net.uai", "ev.txt", "out.txt"},
        {{"net.uai", "ev.txt", "params.txt", "out.txt", "extra"},
         true,
         "net.uai",
         "ev.txt",
         "out.txt"},
    };
    for (const CommandLineCase& c : cases) {
        SCOPED_TRACE(c.args.size());
        // argv[0] is the program name, as in a real command line, so the cases list only what
        // follows it.
        std::vector<const char*> argv = {"tolvane"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Params p;
        EXPECT_EQ(parseCommandLine(static_cast<int>(argv.size()), argv.data(), p), c.accepted);
        EXPECT_EQ(p.inputFile, c.inputFile);
        EXPECT_EQ(p.evidenceFile, c.evidenceFile);
        EXPECT_EQ(p.outputFile, c.outputFile);
    }
}

// Writes text to a file in the working directory and returns its name.
std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
    return name;
}

// The argument count decides which one is read as the parameter file. With argc 4 it is argv[2],
// the a = 3 file, even though argv[1] is also a readable parameter file. With argc 5 or 6 it is
// argv[3], the a = 4 file, so an extra sixth argument does not move it.
TEST(CommandLine, ParameterFileFollowsArgumentRule) {
    const std::string three = writeFile("three_args_params.txt", "a = 3\n");
    const std::string four = writeFile("four_args_params.txt", "a = 4\n");

    const char* withoutEvidence[] = {"tolvane", four.c_str(), three.c_str(), "out.txt"};
    Params p;
    std::ostringstream err;
    EXPECT_TRUE(parseParameterFile(4, withoutEvidence, p, err));
    EXPECT_EQ(p.algorithm, 3);

    const char* withEvidence[] = {"tolvane",    "net.uai", three.c_str(),
                                  four.c_str(), "out.txt", three.c_str()};
    for (int argc : {5, 6}) {
        SCOPED_TRACE(argc);
        Params q;
        EXPECT_TRUE(parseParameterFile(argc, withEvidence, q, err));
        EXPECT_EQ(q.algorithm, 4);
    }
    // Successful reads write nothing to the error stream.
    EXPECT_EQ(err.str(), "");
}

// A missing parameter file gives false and one message, and the record keeps the command-line
// settings untouched.
TEST(CommandLine, UnreadableParameterFileKeepsSettings) {
    const char* argv[] = {"tolvane", "net.uai", "no_such_params.txt", "out.txt"};
    Params p = fromCommandLine();
    std::ostringstream err;
    EXPECT_FALSE(parseParameterFile(4, argv, p, err));
    EXPECT_EQ(err.str(), "Problem opening file no_such_params.txt, exiting.\n");
    expectSameParams(p, fromCommandLine());
}

}  // namespace
