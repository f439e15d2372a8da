// The one summary writer in both layouts, and the block writers' value line.
#include "driver/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "driver/report.h"
#include "driver/search_report.h"
#include "model/table_algebra.h"
#include "model/value_scale.h"

namespace {

// Builds three rows that differ only in ib, the solved flag and the out-of-memory flag. Both
// layout tests expect the two unsolved rows to print cost 0, not the -3 they carry, so the cost
// column shows a value only for solved rows.
std::vector<ResultRow> twoRows() {
    ResultRow solved;
    solved.code = 3;
    solved.iBound = 2;
    solved.cacheBound = 4;
    solved.width = 5;
    solved.height = 7;
    solved.wall = 1.5;
    solved.time = 0.25;
    solved.nodes = 123;
    solved.cost = -3;  // log10 of 0.001
    solved.solved = true;
    // Each further row is copied from the one before, so every other column stays equal and each
    // printed row differs only in ib, cost, solved and the trailing note.
    ResultRow unsolved = solved;
    unsolved.iBound = 6;
    unsolved.solved = false;
    ResultRow stopped = unsolved;
    stopped.outOfMemory = true;
    return {solved, unsolved, stopped};
}

// The flags false, true, true give whole-number averages, a cb column and a line end after the
// last row; the next test flips all three and loses each of those.
TEST(Summary, DepthFirstLayoutHasTheCacheBoundColumnAndAFinalLineEnd) {
    std::ostringstream out;
    // The heading text is written verbatim after the "Number of instances: 1" line, and 5 and 7
    // become the average width and height.
    writeSummary(out, SummaryLayout{"\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n", false, true, true}, 5,
                 7, twoRows());
    // Each number after a tab is right-aligned in ten characters (seven spaces and "1.5", eight
    // spaces and "-3"). The out-of-memory row adds a comma, a tab and the note after its solved
    // column.
    EXPECT_EQ(out.str(),
              "\nAverage induced width: 5\nAverage pseudo-tree height: 7\nNumber of instances: 1"
              "\nAlgorithm: AOMB w/ HEUR_SMBE\n\n\n"
              "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
              "\n3,\t2,\t4,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t        -3,\t1"
              "\n3,\t6,\t4,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t         0,\t0"
              "\n3,\t6,\t4,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t         0,\t0,"
              "\tout of memory\n");
}

TEST(Summary, BestFirstLayoutHasRealAveragesAndNoCacheBound) {
    std::ostringstream out;
    writeSummary(out, SummaryLayout{"\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n", true, false, false}, 5,
                 7, twoRows());
    // The averages take two decimals with one extra leading space, and the text ends right after
    // the note, with no line end.
    EXPECT_EQ(out.str(),
              "\nAverage induced width:  5.00\nAverage pseudo-tree height:  7.00"
              "\nNumber of instances: 1\nAlgorithm: AOBF w/ HEUR_DMBE\n\n\n"
              "\na,\tib,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved"
              "\n3,\t2,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t        -3,\t1"
              "\n3,\t6,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t         0,\t0"
              "\n3,\t6,\t5,\t7,\t       1.5,\t      0.25,\t       123,\t         0,\t0,"
              "\tout of memory");
}

TEST(Summary, NoRowsWritesTheHeaderOnly) {
    std::ostringstream out;
    // With no rows the header and column line still appear, and the instance count stays 1.
    writeSummary(out, SummaryLayout{"", false, true, true}, 0, 0, {});
    EXPECT_EQ(out.str(),
              "\nAverage induced width: 0\nAverage pseudo-tree height: 0\nNumber of instances: 1"
              "\na,\tib,\tcb,\tw,\th,\twall\ttime,\tnodes,\tcost,\tsolved\n");
}

TEST(Summary, InputNameDropsTheDirectories) {
    // Only the text after the last slash is kept; a lone leading slash leaves "net".
    EXPECT_EQ(summaryInputName("a/b/net.txt"), "net.txt");
    EXPECT_EQ(summaryInputName("net.txt"), "net.txt");
    EXPECT_EQ(summaryInputName("/net"), "net");
}

TEST(ResultBlocks, OutOfTimeShowsTheBestValueWithoutItsLogarithm) {
    RunResult r;
    // An out-of-time result that found a value prints it alone, with no logarithm in parentheses.
    // The CPU times and memory print as 0.0000, since this test never sets them.
    r.outcome = Outcome::OutOfTime;
    r.found = true;
    r.value = 0.5;
    r.scaled = std::log10(0.5);
    r.nodes = 9;
    std::ostringstream out;
    writeBestFirstResult(out, r, kProduct);
    EXPECT_EQ(out.str(),
              "\n   out of time: yes\n   best solution cost:\t0.5"
              "\n   CPU time (preproc):\t      0.0000\n   CPU time (search):\t      0.0000"
              "\n   CPU time (total):\t      0.0000\n   number of nodes:\t\t9"
              "\n   memory usage:\t\t0.0000 MB\nEND.\n");
    RunSettings run;
    std::ostringstream late;
    // The depth-first writer gives the same two lines for the same result under default settings.
    writeDepthFirstResult(late, run, r, kProduct);
    EXPECT_NE(late.str().find("\n   out of time: yes\n   best solution cost:\t0.5\n"),
              std::string::npos);
    // Solved switches the label to "optimal solution cost" and appends the "%g" logarithm, here
    // log10(0.5) ≈ -0.30103.
    r.outcome = Outcome::Solved;
    std::ostringstream solved;
    writeDepthFirstResult(solved, run, r, kProduct);
    EXPECT_NE(solved.str().find(formatText("optimal solution cost:\t0.5 (%g)", std::log10(0.5))),
              std::string::npos);
    // In a depth-first block the cache usage line comes last, just before END.
    EXPECT_NE(solved.str().find("\n   cache usage:\t\t\t0.0000 %\nEND.\n"), std::string::npos);
    // Propagation runs leave the cache usage out.
    run.propagation = true;
    std::ostringstream propagated;
    writeDepthFirstResult(propagated, run, r, kProduct);
    EXPECT_NE(propagated.str().find("\n   memory usage:\t\t0.0000 MB\nEND.\n"), std::string::npos);
}

// A stop before any solution keeps the cost line (0, which scripts read) and
// says in the next line that there is none; a solution never gets that line.
TEST(ResultBlocks, NoSolutionIsSaidInWords) {
    const std::string none = "\n   no solution found: the cost above stands for none\n";
    RunResult r;
    r.outcome = Outcome::OutOfTime;
    // A scaled value of kLogZero prints as cost 0, which scripts still read. The following "no
    // solution found" line is what tells it apart from a real value.
    r.scaled = kLogZero;
    std::ostringstream best, depth;
    writeBestFirstResult(best, r, kProduct);
    EXPECT_NE(best.str().find("best solution cost:\t0" + none), std::string::npos);
    writeDepthFirstResult(depth, RunSettings(), r, kProduct);
    EXPECT_NE(depth.str().find("best solution cost:\t0" + none), std::string::npos);
    // Out of memory takes the place of out of time, but the cost and no-solution lines stay the
    // same.
    r.outcome = Outcome::OutOfMemory;
    std::ostringstream memory;
    writeBestFirstResult(memory, r, kProduct);
    EXPECT_NE(memory.str().find("out of memory: yes\n   best solution cost:\t0" + none),
              std::string::npos);
    // With found set while the value stays kLogZero, the no-solution line disappears, so that line
    // follows the flag and not the value.
    r.found = true;
    std::ostringstream found;
    writeBestFirstResult(found, r, kProduct);
    EXPECT_EQ(found.str().find("no solution found"), std::string::npos);
}

TEST(ResultBlocks, HeadersShowTheSettings) {
    RunSettings run;
    run.iBound = 3;
    run.cacheBound = 2;
    run.heuristic = HeuristicKind::Dynamic;
    run.scheme = CachingScheme::Adaptive;
    run.timeLimit = 7;
    std::ostringstream depthFirst;
    // The third argument is printed as "# cached". Dynamic shows as DMBE and Adaptive as
    // "adaptive", and the header ends without a line end.
    writeDepthFirstHeader(depthFirst, run, 5);
    EXPECT_EQ(depthFirst.str(),
              "\nAOBB started ...\n   time limit:\t7\n   i-bound:\t3\n   c-bound:\t2"
              "\n   cache sch:\tadaptive\n   cache impl:\thash\n   # cached:\t5"
              "\n   heuristic:\tDMBE\n   ordering:\tSVO\n   BCP:\t\tfalse");
    std::ostringstream bestFirst;
    // The best-first header has no c-bound or cache lines; a "search: graph" line takes their
    // place.
    writeBestFirstHeader(bestFirst, run);
    EXPECT_EQ(bestFirst.str(),
              "\nAOBF started ...\n   time limit:\t7\n   i-bound:\t3\n   search:\tgraph"
              "\n   heuristic:\tDMBE");
}

TEST(SearchEvents, LinesOfTheListener) {
    std::ostringstream out;
    PrintingListener quiet(out, kProduct, false);
    // A listener built with false prints no incumbent line, so lineEnded stays false.
    quiet.incumbent(1, 2, -3, kNoBound);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(quiet.lineEnded());
    PrintingListener listener(out, kProduct, true);
    // The bound is shown as a value with its log10 to four decimals, -0.60206 rounding to -0.6021.
    listener.globalBound(std::log10(0.25));
    // Each line ends as it is printed; the first ends the header's line.
    EXPECT_EQ(out.str(), "\n   GUB:\t\t0.25 (-0.6021)\n");
    // With kNoBound the bound part is left out; the next call shows log10(0.75) back as the value
    // 0.75.
    listener.progress(2, 40, 3, 1, std::log10(0.5), kNoBound);
    listener.progress(3, 50, 3, 1, std::log10(0.5), std::log10(0.75));
    // 1048576 bytes print as 1.0MB, so memory is divided by 2^20.
    listener.graphProgress(1, 7, 1048576);
    // The incumbent time takes four decimals, while the log10 and the bound keep "%g" style.
    listener.incumbent(0.5, 11, -1.5, kNoBound);
    listener.incumbent(0.6, 12, -1.25, -1.125);
    // The same value again prints nothing.
    listener.incumbent(0.7, 13, -1.25, -1.2);
    // The last printed line ended itself, so a block written next needs no leading line end.
    EXPECT_TRUE(listener.lineEnded());
    EXPECT_EQ(out.str(),
              "\n   GUB:\t\t0.25 (-0.6021)\n"
              "    -time        2.0, nodes 40, open 3, closed 1, cost 0.5\n"
              "    -time        3.0, nodes 50, open 3, closed 1, cost 0.5 (bound 0.75)\n"
              "    -time        1.0, nodes 7, memory 1.0MB\n"
              "    -incumbent: time 0.5000, nodes 11, log10 -1.5\n"
              "    -incumbent: time 0.6000, nodes 12, log10 -1.25 (bound -1.125)\n");
}

// Records the text written so far at every flush.
class FlushLog : public std::stringbuf {
  public:
    // Each entry holds the whole buffer at that flush, not just the new text.
    std::vector<std::string> flushed;

  protected:
    // A stream flush calls sync, and returning 0 tells the stream the flush succeeded.
    int sync() override {
        flushed.push_back(str());
        return 0;
    }
};

// A reader of a pipe gets each line whole when it is printed: every line
// is flushed with its end.
TEST(SearchEvents, EveryLineIsFlushedWithItsEnd) {
    FlushLog log;
    std::ostream out(&log);
    PrintingListener listener(out, kProduct, true);
    listener.incumbent(0.5, 11, -1.5, -1);
    listener.progress(1, 40, 3, 1, -1.5, -1);
    listener.round(4, 50, -1, -1.5);
    listener.roundEnd(4, 1.5, 50, true, -1.5, -1);
    listener.incumbent(2, 60, -1.25, -1);
    // Five calls and five flushes: round and roundEnd flush once each, and no call flushes twice.
    ASSERT_EQ(log.flushed.size(), 5u);
    for (const std::string& text : log.flushed) EXPECT_EQ(text.back(), '\n') << text;
    // The last flush holds all the text, so nothing is left unflushed.
    EXPECT_EQ(log.flushed.back(), log.str());
}

// The log10 line that ends each round of ibtime: the best solution and the
// bound as the incumbent lines show them, "none" before any solution.
TEST(SearchEvents, RoundEndLines) {
    struct Case {
        bool found;
        double value, bound;
        const char* line;
    };
    // -85.75781 prints with six digits as -85.7578. With found false the value prints as "none",
    // and with kNoBound the parenthesis is dropped.
    const Case cases[] = {
        {true, -85.75781, -81.40791,
         "    -round end: i-bound 12, time 2.5000, nodes 1234, log10 -85.7578 (bound -81.4079)\n"},
        {false, kLogZero, -81.5,
         "    -round end: i-bound 12, time 2.5000, nodes 1234, log10 none (bound -81.5)\n"},
        {true, -3, kNoBound, "    -round end: i-bound 12, time 2.5000, nodes 1234, log10 -3\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        PrintingListener listener(out, kProduct, false);
        listener.roundEnd(12, 2.5, 1234, c.found, c.value, c.bound);
        // A fresh listener has an open line behind it, so its first output starts with "\n".
        EXPECT_EQ(out.str(), std::string("\n") + c.line);
    }
}

// A result block after the listener's lines starts at the line's start: the
// bytes are those of a block that ends the last line itself; a time-out
// shows the bound and the gap.
TEST(SearchEvents, ResultBlockAfterLines) {
    RunSettings run;
    RunResult result;
    result.outcome = Outcome::OutOfTime;
    result.scaled = -2;
    result.found = true;
    result.bound = -1.5;
    std::ostringstream open;
    writeDepthFirstResult(open, run, result, kProduct);
    std::ostringstream ended;
    // The last argument says the line is already ended; the only difference from the other block
    // is the missing leading line end.
    writeDepthFirstResult(ended, run, result, kProduct, true);
    EXPECT_EQ("\n" + ended.str(), open.str());
    // rfind from position 0 checks for a prefix. The scaled value -2 shows as 0.01, the bound -1.5
    // as 10^-1.5 ≈ 0.0316228, and the gap -1.5 - (-2) as 0.5000.
    EXPECT_EQ(ended.str().rfind("   out of time: yes\n   best solution cost:\t0.01"
                                "\n   bound on the optimum:\t0.0316228 (-1.5)"
                                "\n   gap (log10):\t\t0.5000\n",
                                0),
              0u)
        << ended.str();
    // Without a bound, or when the search proved its value, no such lines.
    result.bound = kNoBound;
    std::ostringstream none;
    writeDepthFirstResult(none, run, result, kProduct);
    EXPECT_EQ(none.str().find("bound on the optimum"), std::string::npos);
    result.outcome = Outcome::Solved;
    result.bound = -2;
    std::ostringstream solved;
    writeDepthFirstResult(solved, run, result, kProduct);
    EXPECT_EQ(solved.str().find("bound on the optimum"), std::string::npos);
    std::ostringstream bestFirst;
    // For a solved result the best-first block still says "out of time: no" as its first line.
    writeBestFirstResult(bestFirst, result, kProduct, true);
    EXPECT_EQ(bestFirst.str().rfind("   out of time: no\n", 0), 0u);
}

}  // namespace
