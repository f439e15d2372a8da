/*
 * Tests GM::removeIrrelevantNetwork, which on a Bayesian network with evidence keeps only the
 * evidence variables and their ancestors. It also renumbers the surviving variables and rewrites
 * the evidence vector and the function scopes into the new numbers. The helpers build networks of
 * two-valued variables with uniform tables, then read back the original numbers of what remains
 * through GmVariable::id. The cases are a traced example, a cascade up a chain, models the call
 * must leave untouched, refused evidence, and a random check against an ancestor set computed
 * directly.
 */
#include <gtest/gtest.h>

#include <random>

#include "sampling/gm.h"

namespace {

// A Bayesian network of two-valued variables; families[v] lists v's parents.
GM bayesNetwork(const std::vector<std::vector<int>>& families) {
    GM model;
    model.type = GmType::Bayes;
    for (size_t v = 0; v < families.size(); ++v) {
        // Each id equals the variable's index here, so after pruning the id gives back the
        // variable's original number.
        model.variables.push_back(GmVariable{(int)v, ValueRange(2), INVALID_VALUE});
        GmFunction function;
        function.scope = families[v];
        // The child comes last in its own scope, after its parents, which is the order the
        // expected scopes below assume.
        function.scope.push_back((int)v);
        // All variables have two values, so a table needs 2^(scope size) entries; a child with two
        // parents gets 8 entries of 0.5.
        function.table.assign(size_t(1) << function.scope.size(), 0.5);
        model.functions.push_back(function);
    }
    return model;
}

std::vector<int> ids(const GM& model) {
    std::vector<int> result;
    for (const GmVariable& var : model.variables) {
        result.push_back(var.id);
    }
    return result;
}

// The scopes in original variable numbers.
std::vector<std::vector<int>> originalScopes(const GM& model) {
    std::vector<std::vector<int>> scopes;
    for (const GmFunction& function : model.functions) {
        std::vector<int> scope;
        for (int var : function.scope) {
            // After pruning, scope entries index the renumbered variables, so mapping them through
            // id recovers the original numbers.
            scope.push_back(model.variables[var].id);
        }
        scopes.push_back(scope);
    }
    return scopes;
}

}  // namespace

TEST(GmPrune, KeepsEvidenceWithItsAncestorsAndRenumbers) {
    // 0 -> 1 -> 2, 0 -> 3 -> 4, 1 -> 4, and 5 alone.
    GM model = bayesNetwork({{}, {0}, {1}, {0}, {3, 1}, {}});
    // Evidence on 4 keeps its parents 3 and 1 and, through them, 0. Variable 2 is only a child of
    // 1 and 5 is isolated, so both go.
    std::vector<int> evidence = {4};
    ASSERT_TRUE(model.removeIrrelevantNetwork(evidence));
    EXPECT_EQ(ids(model), (std::vector<int>{0, 1, 3, 4}));
    // Among the kept originals {0, 1, 3, 4}, variable 4 sits at index 3, so the evidence is
    // rewritten to 3.
    EXPECT_EQ(evidence, (std::vector<int>{3}));
    EXPECT_EQ(originalScopes(model),
              (std::vector<std::vector<int>>{{0}, {0, 1}, {0, 3}, {3, 1, 4}}));
    // The same scope in new numbers: original 3 becomes 2, 1 stays 1, and 4 becomes 3.
    EXPECT_EQ(model.functions[3].scope, (std::vector<int>{2, 1, 3}));
}

TEST(GmPrune, RemovalCascadesUpAChain) {
    GM model = bayesNetwork({{}, {0}, {1}, {2}, {3}});
    // Variable 1's only ancestor is 0; its descendants 2, 3 and 4 all go, each with its function.
    std::vector<int> evidence = {1};
    ASSERT_TRUE(model.removeIrrelevantNetwork(evidence));
    EXPECT_EQ(ids(model), (std::vector<int>{0, 1}));
    EXPECT_EQ(model.functions.size(), 2u);
}

TEST(GmPrune, LeavesModelsWithoutBayesianEvidenceAlone) {
    struct Case {
        const char* name;
        GmType type;
        std::vector<int> evidence;
    };
    for (const Case& c :
         {Case{"no evidence", GmType::Bayes, {}}, Case{"Markov network", GmType::Markov, {2}},
          Case{"clause file", GmType::Clauses, {2}}}) {
        SCOPED_TRACE(c.name);
        GM model = bayesNetwork({{}, {0}, {}});
        model.type = c.type;
        std::vector<int> evidence = c.evidence;
        // The call succeeds without pruning: with no evidence, or with a type other than Bayes,
        // the variables, functions and evidence come back unchanged.
        EXPECT_TRUE(model.removeIrrelevantNetwork(evidence));
        EXPECT_EQ(ids(model), (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(model.functions.size(), 3u);
        EXPECT_EQ(evidence, c.evidence);
    }
}

TEST(GmPrune, RefusesEvidenceOutsideTheModel) {
    // Both values fall outside the indices 0 to 2; a refused call must change neither the model
    // nor the evidence.
    for (int outside : {-1, 3}) {
        GM model = bayesNetwork({{}, {0}, {1}});
        std::vector<int> evidence = {2, outside};
        EXPECT_FALSE(model.removeIrrelevantNetwork(evidence));
        EXPECT_EQ(model.variables.size(), 3u);
        EXPECT_EQ(evidence, (std::vector<int>{2, outside}));
    }
}

// Whatever the network, what stays is exactly the evidence and its ancestors.
TEST(GmPrune, MatchesTheAncestorsOfTheEvidenceOnRandomNetworks) {
    // A fixed seed repeats the same 200 networks on every run, so the round named in the trace
    // reproduces a failure.
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + (int)(random() % 12);
        std::vector<std::vector<int>> families(n);
        // Parents always have lower numbers than their child, which keeps the graph acyclic.
        for (int v = 1; v < n; ++v) {
            for (int p = 0; p < v; ++p) {
                if (random() % 4 == 0) {
                    families[v].push_back(p);
                }
            }
        }
        std::vector<int> evidence;
        for (int v = 0; v < n; ++v) {
            if (random() % 5 == 0) {
                evidence.push_back(v);
            }
        }
        std::vector<char> ancestral(n, 0);
        for (int v : evidence) {
            ancestral[v] = 1;
        }
        // Every child is numbered above its parents, so a downward sweep marks a parent before
        // visiting it and reaches all ancestors in one pass.
        for (int v = n - 1; v >= 0; --v) {
            if (ancestral[v]) {
                for (int p : families[v]) {
                    ancestral[p] = 1;
                }
            }
        }
        std::vector<int> expected;
        for (int v = 0; v < n; ++v) {
            // With no evidence, every variable is expected to stay.
            if (ancestral[v] || evidence.empty()) {
                expected.push_back(v);
            }
        }

        GM model = bayesNetwork(families);
        std::vector<int> renumbered = evidence;
        ASSERT_TRUE(model.removeIrrelevantNetwork(renumbered));
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(ids(model), expected);
        // The network has one function per variable, so the function count must match the count of
        // kept variables.
        ASSERT_EQ(model.functions.size(), expected.size());
        for (size_t i = 0; i < evidence.size(); ++i) {
            // Each renumbered evidence entry must point at the variable whose original number was
            // that evidence.
            EXPECT_EQ(model.variables[renumbered[i]].id, evidence[i]);
        }
    }
}
