/*
 * Turns settings that cannot run into one refusal line before any work starts. runRefusal sends
 * the case of no selected routine to noRoutine, which tells apart a file of another kind, an
 * unparsable code, a missing code and a code that only lacks an input file. Otherwise it checks,
 * in this order, experiment settings, shard settings, and the i-bound, cache-bound and tree-file
 * needs of the search routines. unwritableOutput separately tries each result file that the
 * routine would write.
 */
#include "program/run_checks.h"

#include <cctype>

#include "base/format.h"
#include "driver/algorithm_codes.h"
#include "driver/keys.h"
#include "driver/report.h"
#include "experiments/experiment_instances.h"
#include "experiments/shard.h"

namespace {

// No key of a parameter file begins with a digit, a sign, a dot or a slash;
// the lines of networks, evidence and value files do.
bool isForeignLine(const ParamWarning& w) {
    // The cast keeps std::isdigit defined for bytes above 127, which it is not for negative char
    // values.
    const unsigned char c = static_cast<unsigned char>(w.key[0]);
    return std::isdigit(c) || c == '-' || c == '+' || c == '.' || c == '/';
}

// Called only when no routine was selected, and every path returns a reason, the most specific one
// it can find.
std::optional<std::string> noRoutine(const Params& p, const std::string& file,
                                     const std::vector<ParamWarning>& warnings) {
    // One foreign-looking line settles it, so a network or evidence file passed where the
    // parameter file goes is reported before any algorithm-code message.
    for (const ParamWarning& w : warnings)
        if (isForeignLine(w))
            return formatText(
                "%s is not a parameter file (line %d reads \"%s\"); the arguments are <input "
                "file> [<evidence file>] <parameter file> <output file>",
                file.c_str(), w.line, w.key.c_str());
    // A code that does not parse says so on its own line.
    if (p.algorithm == 0)
        for (auto w = warnings.rbegin(); w != warnings.rend(); ++w)
            if (w->key == "a" || w->key.rfind("a=", 0) == 0)
                return warningLine(file, *w).substr(std::string("tolvane: ").size());
    if (p.algorithm == 0)
        return file + ": no algorithm code: set a (tolvane --help lists the codes)";
    // Retrying with a placeholder input file separates a known code that only lacked its input
    // file from a code that no routine knows.
    Params withFile = p;
    withFile.inputFile = "network";
    if (selectRunRoutine(withFile) != RunRoutine::None)
        return formatText("algorithm %d needs an input file", p.algorithm);
    return formatText("%s: unknown algorithm code %d (tolvane --help lists the codes)",
                      file.c_str(), p.algorithm);
}

}  // namespace

std::optional<std::string> runRefusal(const Params& p, RunRoutine routine,
                                      const std::string& parameterFile,
                                      const std::vector<ParamWarning>& warnings) {
    // Without a routine none of the later checks apply.
    if (routine == RunRoutine::None) return noRoutine(p, parameterFile, warnings);
    // Experiment runs end at their own settings error or at the shard check, and skip the search
    // checks below.
    if (const std::optional<ExperimentKind> kind = experimentKindOf(p)) {
        const std::string error = experimentSettingsError(*kind, p);
        if (!error.empty()) return error;
        return shardSettingsProblem(p);
    }
    if (const std::optional<std::string> shard = shardSettingsProblem(p)) return shard;
    // Only these three routines need an i-bound; an mbmemory budget above 0 stands in for an empty
    // ib list.
    const bool searches = routine == RunRoutine::MiniBucket ||
                          routine == RunRoutine::DepthFirstFromFile ||
                          routine == RunRoutine::BestFirstFromFile;
    if (searches && p.iBounds.empty() && p.heuristicBudget <= 0)
        return formatText("algorithm %d needs an i-bound: set ib or mbmemory", p.algorithm);
    if (routine == RunRoutine::DepthFirstFromFile && p.cacheBounds.empty())
        return formatText("algorithm %d needs a cache bound: set cb (0: no caching)", p.algorithm);
    if (p.orderingHeuristic == TreeMethod::File && p.orderingFile.empty())
        return "h = file needs the tree file: set ft";
    return std::nullopt;
}

// The local search skips the output-file check. The assignment and JSON files are checked only
// when they are set and when the code's table row says the routine reads that key.
std::optional<std::string> unwritableOutput(const Params& p, RunRoutine routine) {
    if (routine != RunRoutine::LocalSearchFromFile)
        if (const std::optional<std::string> why = unwritableReason(p.outputFile))
            return "cannot write the output file " + p.outputFile + ": " + *why;
    // An unknown code gives a null row, which skips both optional files.
    const AlgorithmCode* row = findAlgorithmCode(p.algorithm);
    if (!p.assignmentFile.empty() && row != nullptr && readsKey(*row, routine, "assignment"))
        if (const std::optional<std::string> why = unwritableReason(p.assignmentFile))
            return "cannot write the assignment file " + p.assignmentFile + ": " + *why;
    if (!p.jsonFile.empty() && row != nullptr && readsKey(*row, routine, "json"))
        if (const std::optional<std::string> why = unwritableReason(p.jsonFile))
            return "cannot write the JSON file " + p.jsonFile + ": " + *why;
    return std::nullopt;
}
