/*
 * Entry point of the program. It answers --help, --version and --settings on their own, then lets
 * runMode take the call, and otherwise reads the command line and parameter file. Runs that cannot
 * solve or cannot write their value are refused before any work, and parameter warnings are
 * printed in line order. It then runs the selected routine. Exceptions thrown by runMode or by the
 * run end in status 1 with one line on standard error.
 */
#include <algorithm>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/process_heap.h"
#include "base/version.h"
#include "driver/help.h"
#include "driver/ignored_keys.h"
#include "driver/params.h"
#include "experiments/shard.h"
#include "program/dispatch.h"
#include "program/modes.h"
#include "program/run_checks.h"

namespace {

// The status of run(), or 1 with one line when it throws.
template <typename Run>
std::optional<int> guarded(Run run) {
    // run's optional comes back unchanged, so an empty one still means "not handled". std::cout is
    // flushed first so that earlier output precedes the error line.
    try {
        return run();
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        std::cerr << "tolvane: out of memory\n";
        return 1;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "tolvane: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    prepareProcessHeap();
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        writeHelp(std::cout);
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << "tolvane " << programVersion() << "\n";
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--settings") {
        Params p;
        if (!readParameterFile(argv[2], p, std::cerr)) return 1;
        writeSettings(std::cout, p);
        return 0;
    }
    // runMode returns a status when it handled the arguments itself; an empty result falls through
    // to the ordinary run.
    if (const std::optional<int> status =
            guarded([&] { return runMode(argc, argv, std::cout, std::cerr); }))
        return *status;
    Params& p = params();
    // An unusable command line prints the usage line and exits with status 0.
    if (!parseCommandLine(argc, argv, p)) {
        std::cout
            << "Call with input file, (optional) evidence file, parameter file and output file"
            << std::endl;
        return 0;
    }
    std::vector<ParamWarning> warnings;
    if (!parseParameterFile(argc, argv, p, std::cerr, &warnings)) return 1;
    const std::string parameterFile = parameterFileName(argc, argv);
    const RunRoutine routine = selectRunRoutine(p);
    // A run that cannot solve anything says why in one line, the warnings
    // that led there aside.
    if (const std::optional<std::string> refusal =
            runRefusal(p, routine, parameterFile, warnings)) {
        std::cerr << "tolvane: " << *refusal << "\n";
        return 1;
    }
    // A value that cannot be written would be lost after the whole solve.
    if (const std::optional<std::string> unwritable = unwritableOutput(p, routine)) {
        std::cerr << "tolvane: " << *unwritable << "\n";
        return 1;
    }
    // Keys this run never reads, among the other warnings in line order.
    const std::vector<ParamWarning> ignored = ignoredKeyWarnings(p, routine);
    warnings.insert(warnings.end(), ignored.begin(), ignored.end());
    // stable_sort keeps warnings of the same line in their order, with the parameter-file warnings
    // before the ignored keys.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ParamWarning& a, const ParamWarning& b) { return a.line < b.line; });
    for (const ParamWarning& w : warnings) std::cerr << warningLine(parameterFile, w) << "\n";
    RunContext ctx(std::cout, std::cerr);
    // The lambda always returns a value, so the optional is engaged whether the run returns or
    // throws.
    return *guarded([&] {
        return std::optional<int>(
            reportRunStatus(runRoutine(routine, p, ctx), std::cout, std::cerr));
    });
}
