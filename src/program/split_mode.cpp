/*
 * Checks the command line for the four split modes and hands each one to the split library,
 * passing its status through reportRunStatus. The split mode rebuilds an ordinary from-file
 * argument vector without the mode flag. The usual parsers and runRefusal therefore read it
 * exactly as a normal run, and the parameter file's warnings are printed only once the run is
 * accepted. Budgets from the environment or --budget are parsed strictly, and a bad one is refused
 * with status 1.
 */
#include "program/split_mode.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "driver/params.h"
#include "program/dispatch.h"
#include "program/run_checks.h"
#include "split/split.h"

namespace {

const char kSplitUsage[] =
    "usage: tolvane --split <input file> [<evidence file>] <parameter file> <folder>";
const char kSolveUsage[] =
    "usage: tolvane --solve-subproblem <folder> <number> [--budget <CPU seconds>]";
const char kSplitAgainUsage[] = "usage: tolvane --split-subproblem <folder> <number> <count>";
const char kCombineUsage[] = "usage: tolvane --combine <folder> [<solution-value file>]";

int usage(const char* line, std::ostream& err) {
    err << line << "\n";
    return 1;
}

}  // namespace

// The arguments after --split are those of a from-file run, the folder in
// place of the output file; the parameter file is read and refused as such a
// run would read and refuse it.
int splitMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    // Three or four arguments after the flag: input file, optional evidence file, parameter file,
    // folder.
    if (argc != 5 && argc != 6) return usage(kSplitUsage, err);
    // Dropping argv[1] puts the folder in the output file's slot, so p.outputFile below is the
    // folder.
    std::vector<const char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    const int count = static_cast<int>(args.size());
    Params p;
    parseCommandLine(count, args.data(), p);
    std::vector<ParamWarning> warnings;
    // The warnings are held back so that a refused run prints only its refusal.
    if (!parseParameterFile(count, args.data(), p, err, &warnings)) return 1;
    const std::string parameterFile = parameterFileName(count, args.data());
    if (const std::optional<std::string> refusal =
            runRefusal(p, selectRunRoutine(p), parameterFile, warnings)) {
        err << "tolvane: " << *refusal << "\n";
        return 1;
    }
    for (const ParamWarning& w : warnings) err << warningLine(parameterFile, w) << "\n";
    // The tests of the scripts need subproblems from networks that the
    // split would solve on its own: this setting sets its budget (0: none).
    double ownReadings = kSplitOwnReadings;
    // A set variable replaces kSplitOwnReadings; anything but a fully numeric string of 0 or more,
    // NaN included, is refused.
    if (const char* budget = std::getenv("TOLVANE_SPLIT_READINGS")) {
        char* end = nullptr;
        ownReadings = std::strtod(budget, &end);
        if (end == budget || *end != '\0' || !(ownReadings >= 0)) {
            err << "tolvane: TOLVANE_SPLIT_READINGS: \"" << budget
                << "\" is no budget; a number of clock readings, 0 or more, was expected\n";
            return 1;
        }
    }
    return reportRunStatus(runSplit(p, parameterFile, p.outputFile, out, err, ownReadings), out,
                           err);
}

int solveSubproblemMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    // Exactly two arguments after the flag, or four with --budget third; a --budget without its
    // value gets the usage line.
    if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--budget") == 0))
        return usage(kSolveUsage, err);
    // -1 means no budget was given. A given budget must be finite and not negative, so "1e400",
    // which strtod turns into infinity, is refused.
    double budget = -1;
    if (argc == 6) {
        char* end = nullptr;
        budget = std::strtod(argv[5], &end);
        if (end == argv[5] || *end != '\0' || !(budget >= 0) || !std::isfinite(budget)) {
            err << "tolvane: --budget: \"" << argv[5]
                << "\" is no budget; CPU seconds, 0 or more, were expected\n";
            return 1;
        }
    }
    return reportRunStatus(runSubproblem(argv[2], argv[3], out, err, nullptr, budget), out, err);
}

int splitSubproblemMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    if (argc != 5) return usage(kSplitAgainUsage, err);
    return reportRunStatus(runSplitSubproblem(argv[2], argv[3], argv[4], out, err), out, err);
}

int combineMode(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    if (argc != 3 && argc != 4) return usage(kCombineUsage, err);
    // An omitted solution-value file is passed on as an empty string.
    return reportRunStatus(runCombine(argv[2], argc == 4 ? argv[3] : "", out, err), out, err);
}
