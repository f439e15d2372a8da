// Guided local search on its own: the potential layout, soundness of the
// returned score against the tables and against enumeration, determinism,
// and the limits of a try.

#include "localsearch/sls_search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/sls_report.h"

namespace {

// The search's records for a problem: one potential per function, evidence
// variables fixed at their values, the others starting at 0.
struct SlsModel {
    // One record per problem variable, indexed by variable number and given that number as its
    // index.
    std::vector<SlsVariable> variables;
    std::vector<SlsPotential> potentials;
    // Pointers into potentials, taken only after potentials has its final size; resizing
    // potentials later, or copying an SlsModel, would leave them pointing at the wrong storage.
    std::vector<SlsPotential*> list;
    // Search start: 0 for free variables, the evidence value for fixed ones.
    std::vector<int> start;

    explicit SlsModel(const Problem& p) {
        variables.resize(p.numVars);
        start.assign(p.numVars, 0);
        for (int i = 0; i < p.numVars; ++i) {
            variables[i].setIndex(i);
            variables[i].allocate(p.domainSizes[i]);
            // Evidence variables are marked fixed, so the search must leave them at their start
            // value.
            variables[i].fixed = p.isEvidence(i);
            if (p.isEvidence(i)) start[i] = p.value[i];
        }
        // Sized once, before any address is taken, so no reallocation can move a potential that
        // list already points to.
        potentials.resize(p.functions.size());
        for (size_t k = 0; k < p.functions.size(); ++k) {
            const Function& f = *p.functions[k];
            potentials[k].build(f.arity, f.scope.data(), f.tableSize, f.table.data(),
                                p.domainSizes);
            list.push_back(&potentials[k]);
        }
    }

    // Hands the records to the search, which writes the best assignment into best; the returned
    // score is a base-10 logarithm of that assignment's value, as the tests compare 10^score with
    // the table product.
    double run(SlsSearch& s, std::vector<int>& best) {
        s.setup(static_cast<int>(variables.size()), start, variables, list);
        double score = 0;
        s.run(best, score);
        return score;
    }
};

TEST(SlsPotential, MovesTheLastVariableFirstAndTakesLogarithms) {
    // Scope (a, b) with domains 2 and 3, b fastest in the function; the
    // potential's scope is (b, a) with a fastest.
    const std::vector<int> domains = {2, 3};
    const int scope[] = {0, 1};
    // Function order is (a, b) with b fastest, so entry (a, b) sits at a*3 + b.
    const double table[] = {1, 0.1, 0.01, 0, 10, 1e-5};
    SlsPotential p;
    p.build(2, scope, 6, table, domains);
    EXPECT_EQ(p.scope, (std::vector<int>{1, 0}));
    EXPECT_EQ(p.strides, (std::vector<int>{2, 1}));
    // Potential entry b*2 + a holds log10 of function entry a*3 + b: for example, index 1 is (b=0,
    // a=1) and reads table[3] = 0, which becomes kSlsZeroLog; index 3 is (b=1, a=1) and reads
    // table[4] = 10, which becomes 1.
    const std::vector<double> expected = {0, kSlsZeroLog, -1, 1, -2, -5};
    ASSERT_EQ(p.logTable.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(p.logTable[i], expected[i], 1e-12);
    // Every entry starts with zero penalty.
    EXPECT_EQ(p.penalties, std::vector<double>(6, 0.0));

    const double constant[] = {0.5};
    // Rebuilding with arity 0 replaces the earlier scope and gives a one-entry table.
    p.build(0, nullptr, 1, constant, domains);
    EXPECT_TRUE(p.scope.empty());
    EXPECT_NEAR(p.logTable[0], std::log10(0.5), 1e-15);
}

std::vector<FactorSpec> smallNetworks() {
    // Fixed seed: the same 300 networks on every run.
    std::mt19937 rng(4242);
    std::vector<FactorSpec> nets;
    for (int i = 0; i < 300; ++i) {
        const bool coarse = i % 2 == 0;
        // Every fifth network has far more zero entries, so some assignments are impossible.
        const double zeroShare = i % 5 == 0 ? 0.3 : 0.05;
        FactorSpec net = i % 3 == 0 ? gridSpec(rng, 2 + i % 2, 3, 2 + i % 2, coarse, zeroShare)
                                    : randomDag(rng, 3 + i % 6, 1 + i % 3, coarse, zeroShare);
        // Evidence on i % 3 variables, taken from the last variable downward, and always fewer
        // than all variables; e modulo the domain keeps the value in range. For i = 2, the last
        // variable gets 0 and the one before it gets 1 % its domain.
        for (int e = 0; e < i % 3 && e < net.size() - 1; ++e)
            net.evidence.push_back({net.size() - 1 - e, e % net.domains[net.size() - 1 - e]});
        nets.push_back(std::move(net));
    }
    return nets;
}

TEST(SlsSearch, BestScoreIsTheValueOfAnAssignmentAndNeverAboveTheOptimum) {
    const std::vector<FactorSpec> nets = smallNetworks();
    int optimal = 0;
    for (size_t k = 0; k < nets.size(); ++k) {
        SCOPED_TRACE("network " + std::to_string(k));
        Problem p(0);
        fillProblem(p, nets[k]);
        const double mpe = bruteForceMpe(p);
        SlsModel model(p);
        SlsSearch s;
        s.maxRuns = 3;
        s.maxSteps = 1000;
        std::vector<int> best;
        const double score = model.run(s, best);
        // The search must return one value per variable, evidence included.
        ASSERT_EQ(static_cast<int>(best.size()), p.numVars);
        for (auto [v, x] : nets[k].evidence) EXPECT_EQ(best[v], x) << "fixed variable moved";
        const double value = assignmentValue(p, best);
        EXPECT_TRUE(closeRelative(s.bestProbability(), value))
            << s.bestProbability() << " vs " << value;
        // Zero-valued assignments are skipped here, since their score is the zero marker and not a
        // true logarithm.
        if (value > 0) {
            EXPECT_TRUE(closeRelative(std::pow(10.0, score), value));
        }
        // A sound score can never exceed the exhaustive optimum, up to rounding.
        EXPECT_LE(value, mpe * (1 + 1e-12));
        if (closeRelative(value, mpe)) ++optimal;
    }
    // With 300 networks, at least 270 must reach the optimum within three tries of 1000 steps.
    EXPECT_GE(optimal, static_cast<int>(nets.size()) * 9 / 10);
}

TEST(SlsSearch, SameSettingsGiveTheSameReportAndResult) {
    std::mt19937 rng(5);
    Problem p(0);
    fillProblem(p, gridSpec(rng, 6, 6, 3, false, 0.1));
    std::string reports[2];
    std::vector<int> best[2];
    double scores[2];
    for (int r = 0; r < 2; ++r) {
        // A fresh model each round, so nothing the first run changed in the records carries into
        // the second.
        SlsModel model(p);
        SlsSearch s;
        s.maxRuns = 3;
        s.maxSteps = 20000;
        s.report = true;
        std::ostringstream out;
        s.out = &out;
        scores[r] = model.run(s, best[r]);
        // Times are masked, since they are the only part of the report allowed to differ between
        // the runs.
        reports[r] = maskReportTimes(out.str());
    }
    EXPECT_EQ(reports[0], reports[1]);
    EXPECT_EQ(best[0], best[1]);
    EXPECT_EQ(scores[0], scores[1]);
    // maxSteps bounds each try, and with maxRuns 3 a third try must begin.
    EXPECT_NE(reports[0].find("Ran 20000 iterations"), std::string::npos);
    EXPECT_NE(reports[0].find("begin try 3\n"), std::string::npos);
}

TEST(SlsSearch, ReportEchoesSettingsAndEndsWithTheStatistics) {
    Problem p(0);
    // One binary variable with prior (0.25, 0.75); the start value 0 scores log10 0.25 =
    // -0.602060, and the single flip to 1 scores log10 0.75 = -0.124939.
    const FactorSpec net = bayesianNetwork({2}, {{}}, {{0.25, 0.75}});
    fillProblem(p, net);
    SlsModel model(p);
    SlsSearch s;
    s.maxRuns = 1;
    s.maxSteps = 10;
    s.report = true;
    std::ostringstream out;
    s.out = &out;
    std::vector<int> best;
    const double score = model.run(s, best);
    EXPECT_NEAR(score, std::log10(0.75), 1e-12);
    EXPECT_EQ(best, std::vector<int>{1});
    // One improving flip; from then on every local minimum penalises the
    // selected entry until moving back pays, so minima and flips alternate.
    const std::string expected =
        "... allocate memory for data structures\n"
        "... preprocessStructuredParts\n"
        "... initializeAllDataStructuresFromVarsAndPots\n"
        "effective pertubation strength = 1\n"
        "begin parameters\n"
        "  preprocessingBound 1000.000000\n"
        "  =====================\n"
        "  optimalLogMPE "
        "10000000000000000159028911097599180468360808563945281389781327557747838772170381060813469"
        "985856815104.000000\n"
        "  maxRuns 1\n  seed 1\n  maxTime 100000000.000000\n  maxSteps 10\n"
        "  maxIterations 100000000\n  caching 3\n  init 2\n  algo GLS (1)\n"
        "   GLS increment1.000000\n   GLS smoothing factor0.999000\n"
        "   GLS scaling interval200\n   Real GLS 1\n"
        "   GLS penalty multiplication factor 10000.000000\n  EPS = 1e-05\nend parameters\n\n"
        "Begin problem unknown\n\n"
        "begin try 1\nseed: 1\n...init changing data structures\n...init caching\n"
        "  best    -0.602060    1th    -1.000000    flip        0    it        0    time  T    "
        "p.str 1   #goodV 1 \n"
        "Running algorithm GLS+\nstarting GLS at time T\n"
        "  best    -0.124939    1th    -1.000000    flip        1    it        0    time  T    "
        "p.str 1   #goodV 0 \n"
        "Ran 10 iterations, 5 of which were LMs\n"
        "end try 1\n\nbegin solution 1\n  best -0.124939\n  time T\n  iteration 0\n  flip 1\n"
        "  seed 1\n\nOptimal MPE found: no\n\nend solution 1\n\n"
        "begin solutiondata 1\nend solutiondata 1\n\n"
        "begin further_infos1\n  Preprocessing time (same each run): 0.000000\n"
        "  Init time for run: T\n  Total time for run: T\n"
        "  Total #(steps) and #(iterations) this run: 10, 0\nend further_infos1\n\n"
        "end problem unknown\n\nbegin further_global_infos 1\n"
        "\tInstance contains 1 variables\n\tRead in and init took T seconds\n"
        "\n================== STATS ================\n"
        "Worst solution quality found: -0.124939\nAverage solution quality found: -0.124939\n"
        "Best solution quality found: -0.124939\n0/1 runs found optimal MPE.\n"
        "=========================================\n\n"
        "  Best found log probability: -0.124939, prob: 7.500000e-01\n"
        "  Experiment took T seconds of CPU time, best solution was found after T seconds of "
        "run 1.\n"
        "end further_global_infos 1\n\nbegin system 1\nend system 1\n\n"
        "Done. Wrote to dummy.sls. Exiting.\n";
    // Every line must match exactly, with each time replaced by T.
    EXPECT_EQ(maskReportTimes(out.str()), expected);
}

TEST(SlsSearch, LimitsOfATry) {
    std::mt19937 rng(9);
    Problem p(0);
    // No zero entries, so the start assignment has a positive value and its logarithm below is
    // finite.
    fillProblem(p, gridSpec(rng, 3, 3, 2, false, 0.0));
    std::vector<int> best;

    // No time: no step, the start assignment is the best.
    {
        SlsModel model(p);
        SlsSearch s;
        s.maxRuns = 1;
        // maxTime 0 allows no step, so the start assignment is returned as found.
        s.maxTime = 0;
        const double score = model.run(s, best);
        EXPECT_EQ(s.lastTrySteps(), 0);
        EXPECT_EQ(best, model.start);
        EXPECT_NEAR(score, std::log10(assignmentValue(p, model.start)), 1e-9);
    }
    // Every variable fixed: only local minima, one step each.
    {
        SlsModel model(p);
        // Overrides the evidence marking: no variable can move at all.
        for (SlsVariable& v : model.variables) v.fixed = true;
        for (int i = 0; i < p.numVars; ++i) model.start[i] = i % 2;
        SlsSearch s;
        s.maxRuns = 2;
        s.maxSteps = 700;
        s.report = true;
        std::ostringstream out;
        s.out = &out;
        model.run(s, best);
        EXPECT_EQ(best, model.start);
        // Two tries of 700 steps each, all of them spent in local minima because no flip is
        // possible.
        EXPECT_EQ(s.totalSteps(), 1400);
        EXPECT_NE(out.str().find("Ran 700 iterations, 700 of which were LMs"), std::string::npos);
    }
    // No try at all: nothing found, the bound is 0.
    {
        SlsModel model(p);
        SlsSearch s;
        s.maxRuns = 0;
        const double score = model.run(s, best);
        // With no try, the score stays at its initial sentinel and the probability at 0.
        EXPECT_EQ(score, -1e100);
        EXPECT_EQ(s.bestProbability(), 0.0);
        EXPECT_EQ(s.tries(), 0);
    }
    // An early stop once the known optimum is reached.
    {
        SlsModel model(p);
        SlsSearch s;
        s.maxRuns = 1;
        s.maxSteps = 1000000;
        // Giving the exhaustive optimum lets a try stop as soon as its score comes within kSlsEps
        // of it, well before the step cap.
        s.optimalLogMPE = std::log10(bruteForceMpe(p));
        const double score = model.run(s, best);
        EXPECT_NEAR(score, s.optimalLogMPE, kSlsEps);
        EXPECT_LT(s.lastTrySteps(), 1000000);
    }
}

TEST(SlsSearch, AZeroEntryGivesABoundOfZeroWhateverTheOtherEntries) {
    // Every assignment selects a zero; the other table's entries are far
    // above 1, so the sum of logarithms alone would offset the zero marker.
    const FactorSpec net =
        bayesianNetwork({2, 2}, {{}, {0}}, {{0, 0}, {1e300, 1e300, 1e300, 1e300}});
    Problem p(0);
    fillProblem(p, net);
    SlsModel model(p);
    SlsSearch s;
    s.maxRuns = 1;
    s.maxSteps = 100;
    std::vector<int> best;
    const double score = model.run(s, best);
    // The score may rise above the zero marker by at most 600, yet the reported probability must
    // still be exactly 0.
    EXPECT_LE(score, kSlsZeroLog + 600);
    EXPECT_EQ(s.bestProbability(), 0.0);
}

}  // namespace
