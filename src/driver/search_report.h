#pragma once

#include <iosfwd>
#include <string>

#include "search/common/settings.h"

class AobbSolver;
class AobfSolver;
struct EngineStart;

// The console blocks and lines of the two searches, printed from their
// settings, results and events.

// Header of a depth-first run; the number of cached variables shows when
// the run has a positive cache bound.
void writeDepthFirstHeader(std::ostream& out, const RunSettings& run, int cachedCount);

// Result block of a depth-first run; the cache usage line is left out of
// propagation runs, and a time-out adds the bound on the optimum and the
// gap. lineEnded: the last line printed has ended (a PrintingListener's
// line), so the block starts without a line break of its own.
void writeDepthFirstResult(std::ostream& out, const RunSettings& run, const RunResult& result,
                           int combine, bool lineEnded = false);

// Header and result block of a best-first run.
void writeBestFirstHeader(std::ostream& out, const RunSettings& run);
void writeBestFirstResult(std::ostream& out, const RunResult& result, int combine,
                          bool lineEnded = false);

// The "INIT:" lines of the clause engine and what its preprocessing set, or
// its conflict.
void writeEngineStart(std::ostream& out, const EngineStart& start);

// Prints the events of a running search: the "GUB:" line, the progress
// and round lines of v = yes (a log10 line at every round's end) and, when
// anytime is set, one line per better solution. Every line is written with
// its end and flushed at once; the first also ends the line the header
// left open. Every event is then passed on to `events`, when given.
class PrintingListener : public SearchListener {
  public:
    PrintingListener(std::ostream& out, int combine, bool anytime, SearchListener* events = nullptr)
        : out_(out), combine_(combine), anytime_(anytime), events_(events) {}
    void globalBound(double scaled) override;
    void progress(double seconds, long nodes, int open, int closed, double scaledIncumbent,
                  double scaledBound) override;
    void graphProgress(double seconds, long nodes, double memoryBytes) override;
    void incumbent(double seconds, long nodes, double log10Value, double log10Bound) override;
    void round(int iBound, long nodes, double scaledBound, double scaledIncumbent) override;
    void roundEnd(int iBound, double seconds, long nodes, bool found, double log10Value,
                  double log10Bound) override;
    // Whether a line was printed, so that the output stands at a line's start.
    bool lineEnded() const { return lineEnded_; }

  private:
    void line(const std::string& text);

    std::ostream& out_;
    int combine_;
    bool anytime_;
    SearchListener* events_;
    bool lineEnded_ = false;
    std::string lastIncumbent_;  // the value of the last incumbent line
};

// The start of a depth-first run: beginRun, and for a propagation run the
// clause engine with its lines. False when the engine proves the model
// without solution of non-zero value: the run has ended.
bool beginDepthFirst(AobbSolver& solver, const RunSettings& run, std::ostream& out);

// One solve as the program runs it: the depth-first run (with the engine's
// lines first for a propagation run), its header, the search, the
// solution-value file valueFile (none when empty; emptied when the run found
// no solution; -inf when the clause engine proves that the model has none)
// and the result block. A model that the clause engine proves without
// solution of non-zero value prints neither header nor block. The header
// and block show `shown`, the settings as the parameters give them; events,
// when given, hear every event of the search besides the console.
RunResult solveDepthFirst(AobbSolver& solver, const RunSettings& run, const RunSettings& shown,
                          std::ostream& out, const std::string& valueFile, std::ostream& err,
                          SearchListener* events = nullptr);

// The same for a best-first run: header, search, solution-value file and
// result block.
RunResult solveBestFirst(AobfSolver& solver, const RunSettings& run, const RunSettings& shown,
                         std::ostream& out, const std::string& valueFile, std::ostream& err,
                         SearchListener* events = nullptr);
