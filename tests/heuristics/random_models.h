#pragma once

// Small random models for the mini-bucket and structure tests, and plain
// evaluators that read the tables without the engine's kernels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/random.h"
#include "driver/prepare.h"
#include "generators/generators.h"
#include "heuristics/bucket_elimination.h"
#include "model/function.h"
#include "model/model_builder.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "structure/builder.h"
#include "support/factor_models.h"
#include "support/oracle.h"

enum class ModelSource { Factors, RandomNetwork, Grid };

// One model of the property tables: where it comes from, its seed, how many
// evidence variables it gets, and whether preprocessing removes them (else
// they stay in the model as evidence).
struct ModelCase {
    ModelSource source;
    int seed;
    int evidence;
    bool preprocessed;
};

inline std::string caseName(const ModelCase& c) {
    const char* names[] = {"Factors", "RandomNetwork", "Grid"};
    return std::string(names[static_cast<int>(c.source)]) + "_seed" + std::to_string(c.seed) +
           "_ev" + std::to_string(c.evidence) + (c.preprocessed ? "_pre" : "_raw");
}

inline std::ostream& operator<<(std::ostream& out, const ModelCase& c) {
    return out << caseName(c);
}

inline std::string caseTestName(const ::testing::TestParamInfo<ModelCase>& info) {
    return caseName(info.param);
}

// Random factor models, generated random networks and grids, with and
// without evidence, half of them preprocessed.
inline std::vector<ModelCase> smallModelCases() {
    std::vector<ModelCase> cases;
    for (int seed = 0; seed < 32; ++seed)
        cases.push_back({ModelSource::Factors, seed, (seed / 2) % 4, seed % 2 == 0});
    for (int seed = 0; seed < 12; ++seed)
        cases.push_back({ModelSource::RandomNetwork, seed, (seed / 2) % 3, seed % 2 == 0});
    for (int seed = 0; seed < 8; ++seed)
        cases.push_back({ModelSource::Grid, seed, (seed / 2) % 3, seed % 2 == 0});
    return cases;
}

inline std::vector<ModelCase> preprocessedModelCases() {
    std::vector<ModelCase> cases;
    for (const ModelCase& c : smallModelCases())
        if (c.preprocessed) cases.push_back(c);
    return cases;
}

// 3..9 variables of domain 2..3 and a few more tables than variables, of
// one to three random variables; about one entry in six is zero, so some
// assignments are impossible.
inline std::unique_ptr<Problem> randomFactorModel(std::mt19937& rng) {
    ModelShape shape;
    shape.structure = ModelShape::Structure::Factors;
    shape.variables = std::uniform_int_distribution<int>(3, 9)(rng);
    shape.tables = shape.variables + std::uniform_int_distribution<int>(0, 3)(rng);
    shape.zeroShare = 1.0 / 6.0;
    auto p = std::make_unique<Problem>(0);
    fillProblem(*p, randomModel(rng, shape));
    return p;
}

// A model of the case, with its evidence set but not yet preprocessed.
inline std::unique_ptr<Problem> makeModel(const ModelCase& c) {
    std::mt19937 rng(static_cast<unsigned>(c.seed) * 7919u + 17u);
    std::unique_ptr<Problem> p;
    if (c.source == ModelSource::Factors) {
        p = randomFactorModel(rng);
        std::vector<int> vars(p->numVars);
        for (int v = 0; v < p->numVars; ++v) vars[v] = v;
        std::shuffle(vars.begin(), vars.end(), rng);
        for (int i = 0; i < std::min(c.evidence, p->numVars); ++i) {
            const int v = vars[i];
            p->setEvidence(v, std::uniform_int_distribution<int>(0, p->domainSizes[v] - 1)(rng));
        }
        return p;
    }
    // The generators draw from the process-wide streams: start them afresh
    // and skip a seed-dependent number of draws.
    resetRandomState();
    for (int i = 0; i < c.seed; ++i) randomReal();
    p = std::make_unique<Problem>(0);
    std::string error;
    bool made;
    if (c.source == ModelSource::RandomNetwork) {
        const int n = 4 + c.seed % 6;
        made = generateRandomNetwork(*p, n, 2 + c.seed % 2, 2, n - 2, &error);
    } else {
        made =
            generateGridNetwork(*p, 2 + c.seed % 2, 2 + (c.seed / 2) % 2, 2 + c.seed % 2, &error);
    }
    if (!made || !fillAllTables(*p, 1, 30, 0, &error)) return nullptr;
    generateEvidence(*p, std::min(c.evidence, p->numVars));
    return p;
}

// The case's model with its exhaustive MPE value (taken before
// preprocessing), preprocessed when the case says so and built with the
// given options (by default the min-fill pseudo tree). An empty model
// pointer and a reason on failure.
struct PreparedModel {
    std::unique_ptr<Problem> model;
    double exact = 0;
    std::string error;
};

inline PreparedModel prepareModel(const ModelCase& c, const BuildOptions& options = {}) {
    PreparedModel prepared;
    std::unique_ptr<Problem> p = makeModel(c);
    if (!p) {
        prepared.error = "generator refused the case";
        return prepared;
    }
    prepared.exact = bruteForceMpe(*p);
    if (c.preprocessed) preprocess(*p);
    std::ostringstream sink;
    const BuildResult built = prepareStructure(*p, options, sink);
    if (!built.ok) {
        prepared.error = built.error;
        return prepared;
    }
    prepared.model = std::move(p);
    return prepared;
}

// Highest position among the scope variables of f, -1 for an empty scope.
inline int highestPosition(const Problem& p, const Function& f) {
    int best = -1;
    for (int v : f.scope) best = std::max(best, p.position[v]);
    return best;
}

// Product, at x, of the model functions whose highest-position variable lies
// in positions first..last (the functions of a subproblem's buckets).
inline double rangeProductAt(const Problem& p, int first, int last, const std::vector<int>& x) {
    double prod = 1;
    for (const auto& f : p.functions) {
        const int h = highestPosition(p, *f);
        if (h >= first && h <= last) prod *= entryAt(p, *f, x);
    }
    return prod;
}

// Exhaustive maximum of rangeProductAt over the variables at positions
// first..last, every other variable at its current value.
inline double rangeMaximum(const Problem& p, int first, int last) {
    std::vector<int> x = p.value;
    for (int pos = first; pos <= last; ++pos) x[p.ordering[pos]] = 0;
    double best = 0;
    while (true) {
        best = std::max(best, rangeProductAt(p, first, last, x));
        int pos = last;
        for (; pos >= first; --pos) {
            const int v = p.ordering[pos];
            if (++x[v] < p.domainSizes[v]) break;
            x[v] = 0;
        }
        if (pos < first) return best;
    }
}

// The functions held by every bucket, each bucket's list sorted by address
// (the engine may reorder a list but must not change its contents).
inline std::vector<std::vector<const Function*>> bucketContents(const Problem& p) {
    std::vector<std::vector<const Function*>> contents;
    for (const auto& b : p.buckets->buckets) {
        contents.emplace_back(b->functions.begin(), b->functions.end());
        std::sort(contents.back().begin(), contents.back().end());
    }
    return contents;
}

// A fixture over one case: the prepared model, its exhaustive MPE, the
// i-bound from which runs are exact and the bucket contents as placed.
class PreparedCaseTest : public ::testing::TestWithParam<ModelCase> {
  protected:
    void SetUp() override {
        PreparedModel prepared = prepareModel(GetParam());
        ASSERT_NE(prepared.model, nullptr) << prepared.error;
        model = std::move(prepared.model);
        exact = prepared.exact;
        exactBound = model->inducedWidth + 1;
        placed = bucketContents(*model);
    }

    BucketElimination& engine() { return *model->buckets; }
    int last() const { return model->numVars - 1; }

    std::unique_ptr<Problem> model;
    double exact = 0;
    int exactBound = 0;
    std::vector<std::vector<const Function*>> placed;
    std::vector<double> profile;
};
