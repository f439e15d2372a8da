/*
 * Checks which parameter-file keys get reported as ignored for a given run routine. Each case
 * parses its text into a Params record, asks ignoredKeyWarnings for the case's routine, and
 * compares the resulting (line, text) pairs with the expected list, in order. Line numbers count
 * from the first line of the text, so the "a" line is 1. Only routines that read from a file get
 * an input file, so warnings that depend on having or lacking one see the state that routine would
 * see.
 */
#include "driver/ignored_keys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Lines = std::vector<std::pair<int, std::string>>;

// Parses text the way the run would and returns the ignored-key warnings as (line, text) pairs.
// The warnings that parseParameters itself returns are dropped, so a refused value such as
// "tighten = bogus" in the local-search case is not part of any expectation.
Lines ignoredIn(const std::string& text, RunRoutine routine) {
    Params p;
    // Any non-empty name works here; the routines that do not run from a file get an empty input
    // file, which the experiment cases need.
    p.inputFile = isFromFileRoutine(routine) ? "net.net" : "";
    std::istringstream in(text);
    parseParameters(in, p);
    Lines found;
    for (const ParamWarning& w : ignoredKeyWarnings(p, routine)) found.emplace_back(w.line, w.text);
    return found;
}

// One routine and parameter text with the warnings expected for it, in the order they must come;
// name labels the case in a failure trace.
struct Case {
    const char* name;
    std::string text;
    RunRoutine routine;
    Lines expected;
};

const std::string kSearch = "h = minfill\nib = 2\ncb = 4\n";  // lines 2 to 4 after "a"
// Shared endings of the expected warning texts, so every code that lists the same readers compares
// against one spelling.
const std::string kDepthFirstCodes = "algorithms 3, 4, 30, 40, 300, 400, 3000 and 4000 read it";
const std::string kIBoundCodes =
    "algorithms 1, 3, 4, 30, 40, 300, 400, 3000, 4000, 9 and 10 read it";

TEST(IgnoredKeys, EachKeyARunNeverReadsIsNamedOnce) {
    const Case cases[] = {
        {"every key read",
         "a = 3\n" + kSearch +
             "cs = adaptive\nubl = gls\nubg = none\n"
             "anytime = yes\nmemory = 5\nassignment = x\nfs = s\nl = 9\nv = yes\ntighten = jglp\n"
             "rounds = 3\nmbmemory = 9\ndeterminism = yes\nprune = yes\norderings = 2\nibtime = "
             "yes\ngls = yes\nconsistency = dac\ndee = yes\n",
         RunRoutine::DepthFirstFromFile,
         {}},
        {"a split key in a run from a file",
         "a = 3\n" + kSearch + "split = 4\n",
         RunRoutine::DepthFirstFromFile,
         {{5, "key \"split\" is ignored: only tolvane --split reads it"}}},
        {"the best-first search keeps no consistency bound",
         "a = 9\n" + kSearch + "consistency = ac\n",
         RunRoutine::BestFirstFromFile,
         {{4, "key \"cb\" is ignored by algorithm 9; " + kDepthFirstCodes},
          {5, "key \"consistency\" is ignored by algorithm 9; " + kDepthFirstCodes}}},
        {"only the static heuristic compiles in rounds",
         "a = 4\n" + kSearch + "ibtime = yes\n",
         RunRoutine::DepthFirstFromFile,
         {{5, "key \"ibtime\" is ignored by algorithm 4; algorithms 3 and 30 read it"}}},
        {"a global bound compiles the heuristic once, so no rounds",
         "a = 3\n" + kSearch + "ubg = gls\nibtime = yes\n",
         RunRoutine::DepthFirstFromFile,
         {{6,
           "key \"ibtime\" is ignored: the global bound of line 5 compiles the heuristic once"}}},
        {"propagation takes no outside bounds",
         "a = 300\n" + kSearch + "ubl = mb\nubg = gls\ngls = yes\n",
         RunRoutine::DepthFirstFromFile,
         {{5, "key \"ubl\" is ignored by algorithm 300; algorithms 3, 4, 30 and 40 read it"},
          {6, "key \"ubg\" is ignored by algorithm 300; algorithms 3, 4, 30 and 40 read it"},
          {7, "key \"gls\" is ignored by algorithm 300; algorithms 3, 4, 30 and 40 read it"}}},
        {"one line sets both bounds",
         "a = 9\n" + kSearch + "ubl_ubg = gls\n",
         RunRoutine::BestFirstFromFile,
         {{4, "key \"cb\" is ignored by algorithm 9; " + kDepthFirstCodes},
          {5, "key \"ubl_ubg\" is ignored by algorithm 9; algorithms 3, 4, 30 and 40 read it"}}},
        {"code 1 solves once, without a search",
         "a = 1\nh = minfill\nib = 2,6\ncb = 4\ncs = classic\nanytime = yes\nverbose = no\n",
         RunRoutine::MiniBucket,
         {{3, "key \"ib\" is ignored: algorithm 1 solves once, with the first i-bound, 2"},
          {6, "key \"anytime\" is ignored by algorithm 1; " + kDepthFirstCodes},
          {7,
           "key \"verbose\" is ignored by algorithm 1; algorithms 3, 4, 30, 40, 300, 400, "
           "3000, 4000, 9, 10 and 80 read it"}}},
        {"local search builds no heuristic",
         "a = 80\nh = minfill\nib = 2\ntighten = mm\nmbmemory = 3\ntighten = bogus\n",
         RunRoutine::LocalSearchFromFile,
         {{3, "key \"ib\" is ignored by algorithm 80; " + kIBoundCodes},
          {4, "key \"tighten\" is ignored by algorithm 80; " + kIBoundCodes},
          {5, "key \"mbmemory\" is ignored by algorithm 80; " + kIBoundCodes}}},
        {"settings that others make moot",
         "a = 4\n" + kSearch + "cs = adaptive,classic\nft = tree.pt\nrounds = 3\n",
         RunRoutine::DepthFirstFromFile,
         {{2, "key \"h\" is ignored: the pseudo tree is read from the tree file of line 6"},
          {5,
           "key \"cs\" is ignored: a run from a file takes one caching scheme; with 2 it "
           "runs classic"},
          {7, "key \"rounds\" is ignored: the rounds are those of tighten = jglp"}}},
        {"nothing cached",
         "a = 3\nh = file\nft = t.pt\nib = 2\ncb = 0,0\ncs = adaptive\nmemory = 1\n",
         RunRoutine::DepthFirstFromFile,
         {{6, "key \"cs\" is ignored: every cache bound is 0, so nothing is cached"},
          {7, "key \"memory\" is ignored: every cache bound is 0, so nothing is cached"}}},
        {"experiment keys with a file",
         "a = 10\nh = minfill\nib = 2\ng = grid\ns = 3\nshard = 0/2\n",
         RunRoutine::BestFirstFromFile,
         {{4,
           "key \"g\" is ignored by algorithm 10; it sets up the experiments, which run "
           "without an input file"},
          {5,
           "key \"s\" is ignored by algorithm 10; it sets up the experiments, which run "
           "without an input file"},
          {6,
           "key \"shard\" is ignored by algorithm 10; it sets up the experiments, which run "
           "without an input file"}}},
        {"file keys and other sizes in an OR experiment",
         "a = 30\n" + kSearch +
             "g = coding\nn = 8\np = 2\nsg = 0.1\nm = 3\nft = t.pt\n"
             "assignment = x\nubl = mb\n",
         RunRoutine::DepthFirstExperiment,
         {{4,
           "key \"cb\" is ignored by the experiments of algorithm 30; algorithms 3, 4, 300 "
           "and 400 read it"},
          {9,
           "key \"m\" is ignored: the coding generator (g = coding) does not take it, the "
           "grid one does"},
          {10, "key \"ft\" is ignored by the experiments of algorithm 30; it needs an input file"},
          {11,
           "key \"assignment\" is ignored by the experiments of algorithm 30; it needs an "
           "input file"},
          {12,
           "key \"ubl\" is ignored by the experiments of algorithm 30; algorithms 3 and 4 "
           "read it"}}},
        {"sizes of the random generator",
         "a = 3\n" + kSearch + "g = random\nn = 8\nk = 2\nsg = 1\n",
         RunRoutine::DepthFirstExperiment,
         {{8,
           "key \"sg\" is ignored: the random generator (g = random) does not take it, the "
           "coding one does"}}},
        {"a routine that runs nothing", "a = 5\ncb = 3\n", RunRoutine::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The whole vector is compared, so an extra warning, a missing one or a change of order
        // each fails the case.
        EXPECT_EQ(ignoredIn(c.text, c.routine), c.expected);
    }
}

}  // namespace
