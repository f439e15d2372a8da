// The failures of loading as the program reports them: the status that
// loadProblem returns and what main prints for each kind of status.
#include "driver/prepare.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "driver/run_status.h"
#include "model/loader.h"
#include "model/problem.h"
#include "model/two_variables.h"
#include "support/scratch_dir.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("prepare"));

namespace {

std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

TEST(LoadProblem, FailuresComeBackAsStatusesWithTheirMessages) {
    const std::string bad = writeFile("exit_bad.net", "2\n2 0\n");
    const std::string good = writeFile("exit_good.net", kTwoVariables);
    const std::string missingEvidence = "exit_missing.evid";
    struct Case {
        const char* what;
        int format;
        std::string file;
        const std::string* evidence;
        RunStatus::Kind kind;
        std::string message;
    };
    const Case cases[] = {
        {"missing problem file", kFormatNetworkWithEvidence, "none.net", nullptr,
         RunStatus::Kind::FileNotFound, "File not found."},
        {"bad domain size", kFormatNetworkWithEvidence, bad, nullptr, RunStatus::Kind::BadInput,
         "exit_bad.net: line 2: domain size 0 of variable 1 is below 1"},
        {"missing evidence file", kFormatNetworkWithEvidence, good, &missingEvidence,
         RunStatus::Kind::BadInput, "exit_missing.evid: cannot be opened"},
        // The text format's code is told which format it reads.
        {"wrong format", kFormatBayesText, good, nullptr, RunStatus::Kind::Failed,
         "exit_good.net is a network-with-evidence file; algorithm 80 reads the "
         "Bayesian-network text format only"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Problem p(0);
        const RunStatus s = loadProblem(p, c.format, c.file, c.evidence);
        EXPECT_EQ(s.kind, c.kind);
        EXPECT_EQ(s.message, c.message);
    }
    // The missing file's name follows on standard error.
    Problem missing(0);
    EXPECT_EQ(loadProblem(missing, kFormatNetworkWithEvidence, "none.net", nullptr).detail,
              "none.net: cannot be opened");
    Problem p(0);
    EXPECT_TRUE(loadProblem(p, kFormatNetworkWithEvidence, good, nullptr).ok());
    EXPECT_EQ(p.numVars, 2);
}

// The bytes of every report, standard output first: a combined log shows
// what the run printed before its failure.
TEST(ReportRunStatus, EachKindGoesToItsStreamAsTheProgramPrintsIt) {
    struct Case {
        RunStatus::Kind kind;
        const char* message;
        const char* out;
        const char* err;
        int exitStatus;
    };
    const Case cases[] = {
        {RunStatus::Kind::Ok, "", "", "", 0},
        {RunStatus::Kind::FileNotFound, "File not found.", "\nFile not found.", "", 1},
        {RunStatus::Kind::Disconnected, "Hypergraph is disconnected.",
         "\nHypergraph is disconnected.", "", 1},
        {RunStatus::Kind::BadInput, "net.uai: line 2: bad", "", "net.uai: line 2: bad\n", 1},
        {RunStatus::Kind::Failed, "no tree", "", "tolvane: no tree\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::ostringstream out, err;
        EXPECT_EQ(reportRunStatus(RunStatus{c.kind, c.message}, out, err), c.exitStatus);
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    // A missing file's name follows on standard error.
    std::ostringstream out, err;
    reportRunStatus(
        RunStatus{RunStatus::Kind::FileNotFound, "File not found.", "none.net: cannot be opened"},
        out, err);
    EXPECT_EQ(out.str(), "\nFile not found.");
    EXPECT_EQ(err.str(), "none.net: cannot be opened\n");
}

}  // namespace
