#pragma once

#include <iosfwd>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "search/common/settings.h"
#include "split/split_files.h"

class AobbSolver;
struct AlgorithmCode;
struct OriginalVariables;
struct Params;

// The depth-first runs of a split: its own, the solve of a network it does
// not cut, and the subproblems'.

// The depth-first code of params; null when it names none.
const AlgorithmCode* depthFirstCode(const Params& params);

// One depth-first run of the prepared solver with the split's settings
// (the first i-bound and cache bound; an i-bound lowered to fit the machine
// is a warning on err); the assignment is recorded in the input file's
// values. A listener, when given, hears the run's progress every
// run.traceInterval of its clock.
SubproblemResult solvePrepared(AobbSolver& solver, const Params& params,
                               const OriginalVariables& original, RunSettings run,
                               std::ostream& err, SearchListener* listener = nullptr);

// solvePrepared, pruning against a known solution of log10 `known` (minus
// infinity: none), in the solver's own scale: its fixed values' tables went
// into its global constant, and against the solutions the other
// subproblems publish (shared, when given). A run that finds nothing above
// the bounds ends below-bound, with no value; one out of time keeps its
// best solution only when it beats them.
class SharedSolutions;
SubproblemResult solveAbove(AobbSolver& solver, const Params& params,
                            const OriginalVariables& original, RunSettings run, double known,
                            std::ostream& err, SearchListener* listener = nullptr,
                            SharedSolutions* shared = nullptr);

// The best solutions the subproblems of a split share while they run: the
// search of subproblem k hands its better solutions over (published as
// found-K) and gets back the best value the others published (read from
// their found files), with the slack of a known solution, in the solver's
// scale. A file that cannot be read or written is passed over: sharing only
// speeds the solve up.
class SharedSolutions : public SharedBound {
  public:
    SharedSolutions(const std::string& dir, const std::string& id, int k, int count,
                    const AobbSolver& solver, const OriginalVariables& original, double known);
    double exchange(double incumbent, const std::vector<int>& assignment) override;
    // Publishes a solution of the input file's numbering when it is better
    // than this subproblem's last and the others'.
    void publish(double log10, const std::vector<int>& inputAssignment);
    // The best value (log10) the others published that the search was
    // handed; minus infinity: none.
    double received() const { return received_; }

  private:
    std::string dir_;
    std::string id_;
    int k_;
    int count_;
    const AobbSolver& solver_;
    const OriginalVariables& original_;
    double known_;      // log10 of the split's known solution
    double published_;  // log10 of this subproblem's found file
    double received_;
};

// The progress of one of a split's runs as a user follows it in a log: a
// line per progress event, flushed, with the process's CPU seconds (since
// `start`, timerSeconds), the nodes, the best value, the search's bound and,
// with shared, the best value the other subproblems published:
//   subproblem 3: 12.0 CPU seconds, 81920 nodes, best log10 -85.37, bound log10 -80.12, shared
//   log10 -82.27
class ProgressLines : public SearchListener {
  public:
    ProgressLines(std::ostream& out, std::string name, double start,
                  const SharedSolutions* shared = nullptr)
        : out_(out), name_(std::move(name)), start_(start), shared_(shared) {}
    void progress(double seconds, long nodes, int open, int closed, double scaledIncumbent,
                  double scaledBound) override;
    // A round of small i-bounds that ended without a proof (its compile
    // and search are long stretches without progress events).
    void round(int iBound, long nodes, double scaledBound, double scaledIncumbent) override;
    // A solution known from before the search (log10): the best shown is
    // the better of it and the search's own, which starts from nothing.
    void setKnown(double log10) { known_ = log10; }

  private:
    double best(double scaledIncumbent) const;

    std::ostream& out_;
    std::string name_;
    double start_;
    const SharedSolutions* shared_;
    double known_ = -std::numeric_limits<double>::infinity();
};
