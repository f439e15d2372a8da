// The clause engine: encoding counts and printed lines, assertions and the
// values they rule out, undo, pool growth and compaction, and unit
// propagation checked against a plain fixpoint over an independent encoding.

#include "clauses/clause_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/search_report.h"
#include "model/model_builder.h"

namespace {

// One table of a test model: scope lists variable indices, entries follow the model's table
// layout, and kind goes to addTable unchanged. The cases use kind 2 for a table whose zeros make
// no clauses.
struct Table {
    std::vector<int> scope;
    std::vector<double> entries;
    int kind = 0;
};

// Adds the tables in the order given, so they keep their order among the model's functions.
std::unique_ptr<Problem> modelOf(const std::vector<int>& domains,
                                 const std::vector<Table>& tables) {
    auto p = makeProblem(domains);
    for (const Table& t : tables) addTable(*p, t.scope, t.entries, t.kind);
    return p;
}

// The engine is built as a side effect. Tests that ignore the returned text still call this to get
// a built engine. The text is what writeEngineStart prints for the engine's start record.
std::string build(ClauseEngine& engine, const Problem& p) {
    std::ostringstream out;
    engine.buildFromModel(p);
    writeEngineStart(out, engine.start());
    return out.str();
}

// The expected start of the printed text; the preprocessing lines of each case follow it directly.
std::string initLines(int clauses, int booleans) {
    return "\nINIT: number of clauses: " + std::to_string(clauses) +
           "\nINIT: number of variables: " + std::to_string(booleans) + "\n";
}

// Clause counts follow from one clause per zero tuple, one two-literal at-most-one clause per pair
// of values, and one at-least-one clause per variable. For "whole zero row" (domains 2 and 3, row
// X = 1 all zero): 3 zero clauses of 2 literals, 1 + 3 at-most-one pairs of 2 literals, and
// at-least-one clauses of 2 and 3 literals, giving 9 clauses and 6 + 8 + 5 = 19 literals.
TEST(ClauseEngine, EncodingCountsAndPreprocessingLines) {
    struct Case {
        const char* name;
        std::vector<int> domains;
        std::vector<Table> tables;
        int requested;  // the INIT count
        int clauses;    // clauses kept
        long literals;
        int status;
        std::string preprocessing;
    };
    const Case cases[] = {
        {"no zero entry",
         {2, 2},
         {{{0, 1}, {0.1, 0.9, 0.4, 0.6}}},
         4,
         4,
         8,
         0,
         "0 vars set during preprocess; \n"},
        {"domain of one value",
         {1, 2},
         {{{0, 1}, {0.5, 0.5}}},
         3,
         3,
         5,
         0,
         "1 Variables only appear in one phase.\n1 vars set during preprocess; \n"},
        {"one zero in a prior forces the other value",
         {2},
         {{{0}, {0.0, 1.0}}},
         3,
         3,
         5,
         0,
         "2 vars set during preprocess; \n"},
        {"all-zero prior over the whole domain",
         {2},
         {{{0}, {0.0, 0.0}}},
         4,
         4,
         6,
         1,
         " CONFLICT during preprocess \n"},
        {"all-zero pair table is beyond unit propagation",
         {2, 2},
         {{{0, 1}, {0.0, 0.0, 0.0, 0.0}}},
         8,
         8,
         16,
         0,
         "0 vars set during preprocess; \n"},
        {"whole zero row",
         {2, 3},
         {{{0, 1}, {0.2, 0.3, 0.5, 0.0, 0.0, 0.0}}},
         3 + 4 + 2,
         9,
         6 + 8 + 5,
         0,
         "0 vars set during preprocess; \n"},
        {"same zero tuple in two tables gives two clauses",
         {2, 2},
         {{{0, 1}, {0.5, 0.5, 0.5, 0.0}}, {{1, 0}, {0.5, 0.5, 0.5, 0.0}}},
         6,
         6,
         12,
         0,
         "0 vars set during preprocess; \n"},
        {"connector zeros are ignored",
         {2, 2},
         {{{0, 1}, {0.0, 0.0, 0.0, 0.0}, 2}},
         4,
         4,
         8,
         0,
         "0 vars set during preprocess; \n"},
    };
    // Each case gets a fresh model and engine, so no state carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = modelOf(c.domains, c.tables);
        ClauseEngine engine;
        const std::string text = build(engine, *p);
        int booleans = 0;
        // Every value of every variable has one Boolean, so the Boolean count is the sum of the
        // domain sizes.
        for (int d : c.domains) booleans += d;
        EXPECT_EQ(text, initLines(c.requested, booleans) + c.preprocessing);
        EXPECT_EQ(engine.numBooleans(), booleans);
        EXPECT_EQ(engine.numClauses(), c.clauses);
        EXPECT_EQ(engine.numLiterals(), c.literals);
        EXPECT_EQ(engine.status(), c.status);
        EXPECT_TRUE(engine.watchesConsistent());
    }
}

// Booleans are numbered from 1, first by variable and then by value. Variable 2 has one value, so
// its at-least-one clause is a unit clause that fixes Boolean 6 while building.
TEST(ClauseEngine, BooleansRunThroughVariablesAndValuesInOrder) {
    auto p = makeProblem({2, 3, 1});
    ClauseEngine engine;
    build(engine, *p);
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0},
                                                       {1, 1}, {1, 2}, {2, 0}};
    ASSERT_EQ(engine.numBooleans(), 6);
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(engine.variableOf(j), expected[j - 1].first);
        EXPECT_EQ(engine.valueIndexOf(j), expected[j - 1].second);
        EXPECT_EQ(engine.booleanOf(expected[j - 1].first, expected[j - 1].second), j);
    }
    // The single value of variable 2 is set at level 0.
    EXPECT_EQ(engine.valueOf(6), kTrue);
    EXPECT_EQ(engine.levelOf(6), 0);
}

// Two variables: X of domain 2, Y of domain 3; X = 0 forbids Y = 0 and Y = 1,
// and Y = 2 forbids X = 1.
std::unique_ptr<Problem> implicationModel() {
    // Entries are row-major with the last scope variable fastest: X = 0 gives 0, 0, 0.5 over Y,
    // and X = 1 gives 0.3, 0.3, 0.
    return modelOf({2, 3}, {{{0, 1}, {0.0, 0.0, 0.5, 0.3, 0.3, 0.0}}});
}

// Trace of the first case: X = 0 falsifies Y = 0 and Y = 1, the at-least-one clause of Y forces Y
// = 2, and Y = 2 falsifies X = 1. The pruned pairs are therefore (0,1), (1,0) and (1,1).
TEST(ClauseEngine, AssertionsAndTheValuesTheyRuleOut) {
    using Pairs = std::vector<std::pair<int, int>>;
    struct Step {
        int var, val;
        bool ok;
        Pairs pruned;  // sorted
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;  // one level each
    };
    const Case cases[] = {
        {"a value implies another through the at-least-one clause",
         {{0, 0, true, {{0, 1}, {1, 0}, {1, 1}}}}},
        {"asserting a value that is already false is a conflict",
         {{0, 0, true, {{0, 1}, {1, 0}, {1, 1}}}, {1, 0, false, {}}}},
        {"asserting a value that is already true changes nothing",
         {{0, 0, true, {{0, 1}, {1, 0}, {1, 1}}}, {1, 2, true, {}}}},
        {"a value outside the domain queues nothing", {{1, 3, true, {}}, {0, 2, true, {}}}},
        {"the other direction of the same clauses", {{1, 2, true, {{0, 1}, {1, 0}, {1, 1}}}}},
        {"a value with no zero only rules out its siblings",
         {{1, 0, true, {{0, 0}, {1, 1}, {1, 2}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = implicationModel();
        ClauseEngine engine;
        build(engine, *p);
        ASSERT_EQ(engine.status(), 0);
        DomainFilter domains;
        domains.reset(p->numVars, p->domainSizes);
        for (const Step& s : c.steps) {
            // Each step opens a new level and nothing is undone between steps, so later steps see
            // what earlier steps assigned.
            ++engine.decisionLevel;
            EXPECT_EQ(engine.assertValue(s.var, s.val), s.ok);
            Pairs undo;
            engine.collectPruned(domains, undo);
            // The expected pairs are sorted, so the collected pairs are sorted too before
            // comparing; the order they come out in is not checked.
            std::sort(undo.begin(), undo.end());
            EXPECT_EQ(undo, s.pruned);
            for (auto [k, l] : undo) EXPECT_FALSE(domains.allows(k, l));
        }
    }
}

TEST(ClauseEngine, ConflictLeavesItsAssignmentsForTheUndo) {
    // X = 0 forces Y = 2 and Y = 2 forbids Z = 0 and Z = 1: asserting X = 0
    // empties Z's domain, a conflict found while propagating.
    auto p = modelOf({2, 3, 2}, {{{0, 1}, {0.0, 0.0, 0.5, 0.3, 0.3, 0.3}},
                                 {{1, 2}, {0.5, 0.5, 0.5, 0.5, 0.0, 0.0}}});
    ClauseEngine engine;
    build(engine, *p);
    engine.decisionLevel = 1;
    // The test expects false here, and expects the Booleans assigned before the conflict to be
    // left on the trail.
    EXPECT_FALSE(engine.assertValue(0, 0));
    DomainFilter domains;
    domains.reset(p->numVars, p->domainSizes);
    std::vector<std::pair<int, int>> undo;
    engine.collectPruned(domains, undo);
    EXPECT_FALSE(undo.empty());
    // Undoing level 1 must also clear the Booleans set during the failed propagation. This model
    // has no unit clauses, so every Boolean is unassigned again afterwards.
    engine.undoLevel();
    for (int j = 1; j <= engine.numBooleans(); ++j) EXPECT_EQ(engine.valueOf(j), kUnassigned);
    EXPECT_TRUE(engine.watchesConsistent());
    // The engine is usable again: X = 1 is fine.
    EXPECT_TRUE(engine.assertValue(0, 1));
}

// ---------------------------------------------------------------- oracle

// The clauses of a model written down independently of the engine: negated
// zero tuples, then at-most-one and at-least-one per variable. Booleans are
// numbered as in the engine.
std::vector<std::vector<int>> referenceClauses(const Problem& p) {
    // first[k] is the Boolean of value 0 of variable k. For domains 2 and 3 it is 1 and 3, the
    // same numbering the engine uses.
    std::vector<int> first(p.numVars);
    int next = 1;
    for (int k = 0; k < p.numVars; ++k) {
        first[k] = next;
        next += p.domainSizes[k];
    }
    std::vector<std::vector<int>> out;
    for (const auto& f : p.functions) {
        // Kind 2 tables are skipped, matching the "connector zeros are ignored" case.
        if (f->kind == 2) continue;
        // x walks the table's tuples like an odometer with the last scope position fastest, so
        // index and x stay in step with the table layout.
        std::vector<int> x(f->scope.size(), 0);
        for (size_t index = 0; index < f->table.size(); ++index) {
            if (f->table[index] == 0.0) {
                std::vector<int> clause;
                for (size_t i = 0; i < x.size(); ++i)
                    clause.push_back(2 * (first[f->scope[i]] + x[i]) + 1);
                out.push_back(clause);
            }
            for (int i = static_cast<int>(x.size()) - 1; i >= 0; --i) {
                if (++x[i] < p.domainSizes[f->scope[i]]) break;
                x[i] = 0;
            }
        }
    }
    for (int k = 0; k < p.numVars; ++k)
        for (int l = 0; l < p.domainSizes[k]; ++l)
            for (int m = l + 1; m < p.domainSizes[k]; ++m)
                out.push_back({2 * (first[k] + l) + 1, 2 * (first[k] + m) + 1});
    for (int k = 0; k < p.numVars; ++k) {
        std::vector<int> clause;
        for (int l = 0; l < p.domainSizes[k]; ++l) clause.push_back(2 * (first[k] + l));
        out.push_back(clause);
    }
    return out;
}

// Unit propagation by sweeping every clause until nothing changes. values:
// per Boolean 0 false, 1 true, 2 unassigned. False on a conflict.
bool sweepToFixpoint(const std::vector<std::vector<int>>& clauses, std::vector<int>& values) {
    // Passes repeat until a whole pass changes nothing. The loop ends because each change assigns
    // one of finitely many Booleans.
    for (bool changed = true; changed;) {
        changed = false;
        for (const std::vector<int>& clause : clauses) {
            int open = -1, openCount = 0;
            bool satisfied = false;
            for (int literal : clause) {
                const int v = values[literal / 2];
                if (v == 2) {
                    open = literal;
                    ++openCount;
                } else if ((v == 1) == (literal % 2 == 0)) {
                    satisfied = true;
                }
            }
            if (satisfied) continue;
            // Every literal is false, so the clause is violated; values keeps what was assigned
            // before the conflict.
            if (openCount == 0) return false;
            if (openCount == 1) {
                // A unit clause forces its one open literal true.
                values[open / 2] = open % 2 == 0 ? 1 : 0;
                changed = true;
            }
        }
    }
    return true;
}

std::unique_ptr<Problem> randomDeterministicModel(std::mt19937& rng) {
    // Models have 2 to 7 variables with domains 1 to 4, and n to n + 4 tables. Each table covers 1
    // to 3 distinct variables and has each entry zero with a share drawn once per model.
    const int n = std::uniform_int_distribution<int>(2, 7)(rng);
    std::vector<int> domains(n);
    for (int& d : domains) d = std::uniform_int_distribution<int>(1, 4)(rng);
    auto p = makeProblem(domains);
    const int count = n + std::uniform_int_distribution<int>(0, 4)(rng);
    const double zeroShare = std::uniform_real_distribution<double>(0.1, 0.7)(rng);
    std::bernoulli_distribution zero(zeroShare);
    for (int i = 0; i < count; ++i) {
        std::vector<int> vars(n);
        for (int v = 0; v < n; ++v) vars[v] = v;
        std::shuffle(vars.begin(), vars.end(), rng);
        const int arity = std::uniform_int_distribution<int>(1, std::min(3, n))(rng);
        std::vector<int> scope(vars.begin(), vars.begin() + arity);
        int size = 1;
        for (int v : scope) size *= domains[v];
        std::vector<double> table(size);
        for (double& t : table) t = zero(rng) ? 0.0 : 0.5;
        addTable(*p, scope, table);
    }
    return p;
}

struct Snapshot {
    std::vector<int> values, levels, antecedents;
    bool operator==(const Snapshot& o) const {
        return values == o.values && levels == o.levels && antecedents == o.antecedents;
    }
};

Snapshot snapshot(const ClauseEngine& e) {
    Snapshot s;
    // Index 0 is included, so the snapshot also covers whatever the engine reports for the unused
    // Boolean 0.
    for (int j = 0; j <= e.numBooleans(); ++j) {
        s.values.push_back(e.valueOf(j));
        s.levels.push_back(e.levelOf(j));
        s.antecedents.push_back(e.antecedentOf(j));
    }
    return s;
}

TEST(ClauseEngine, PropagationReachesTheUnitFixpointAndUndoRestoresEveryBoolean) {
    std::mt19937 rng(4242);
    int conflicts = 0, implied = 0;
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto p = randomDeterministicModel(rng);
        const std::vector<std::vector<int>> clauses = referenceClauses(*p);
        ClauseEngine engine;
        build(engine, *p);
        std::vector<int> values(engine.numBooleans() + 1, 2);
        const bool consistent = sweepToFixpoint(clauses, values);
        // Building must report unsatisfiable exactly when the reference sweep from no assignment
        // hits a conflict. After a consistent sweep, every Boolean set at level 0 must agree.
        ASSERT_EQ(engine.status() == ClauseEngine::kUnsatisfiable, !consistent);
        if (!consistent) continue;
        for (int j = 1; j <= engine.numBooleans(); ++j) ASSERT_EQ(engine.valueOf(j), values[j]);

        // Decisions on random variables, one level each, until a conflict or
        // every variable is decided; then everything is undone level by level.
        std::vector<Snapshot> before;
        std::vector<int> order(p->numVars);
        for (int v = 0; v < p->numVars; ++v) order[v] = v;
        std::shuffle(order.begin(), order.end(), rng);
        for (int k : order) {
            // A value is drawn even for a variable that propagation has already fixed, so
            // asserting a false value, which is a conflict, also gets tested.
            const int l = std::uniform_int_distribution<int>(0, p->domainSizes[k] - 1)(rng);
            before.push_back(snapshot(engine));
            ++engine.decisionLevel;
            const bool ok = engine.assertValue(k, l);
            std::vector<int> reference = values;
            const int j = engine.booleanOf(k, l);
            // If the Boolean is already false, the reference counts the decision as a conflict
            // before sweeping.
            bool referenceOk = reference[j] != 0;
            reference[j] = 1;
            referenceOk = referenceOk && sweepToFixpoint(clauses, reference);
            ASSERT_EQ(ok, referenceOk) << "variable " << k << " value " << l;
            if (!ok) {
                ++conflicts;
                break;
            }
            for (int b = 1; b <= engine.numBooleans(); ++b) {
                ASSERT_EQ(engine.valueOf(b), reference[b]) << "Boolean " << b;
                // Counts Booleans newly set by propagation rather than by the decision itself. The
                // final check makes sure propagation actually did some work.
                if (values[b] == 2 && reference[b] != 2 && b != j) ++implied;
            }
            values = reference;
        }
        // Levels are undone from the top, and each undo must restore the snapshot taken just
        // before that level's decision.
        for (; engine.decisionLevel > 0; --engine.decisionLevel) {
            engine.undoLevel();
            ASSERT_TRUE(snapshot(engine) == before.back()) << "level " << engine.decisionLevel;
            before.pop_back();
        }
        ASSERT_TRUE(engine.watchesConsistent());
    }
    // The models are deterministic enough to exercise both outcomes.
    EXPECT_GT(conflicts, 20);
    EXPECT_GT(implied, 100);
}

// ---------------------------------------------------------------- the pool

std::multiset<std::vector<int>> sortedClauses(const std::vector<std::vector<int>>& clauses) {
    std::multiset<std::vector<int>> out;
    // Removed clauses show up as empty lists and are dropped. Literals are sorted and deduplicated
    // the way addClause merges them, and the multiset keeps clauses that were added twice.
    for (std::vector<int> c : clauses) {
        if (c.empty()) continue;
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        out.insert(c);
    }
    return out;
}

std::vector<int> randomClause(std::mt19937& rng, int booleans) {
    // Draws 1 to 4 distinct Booleans, each with a random sign. Because the Booleans are distinct,
    // the clause is never a tautology.
    const int size = std::uniform_int_distribution<int>(1, 4)(rng);
    std::set<int> vars;
    while (static_cast<int>(vars.size()) < size)
        vars.insert(std::uniform_int_distribution<int>(1, booleans)(rng));
    std::vector<int> clause;
    for (int j : vars) clause.push_back(2 * j + std::uniform_int_distribution<int>(0, 1)(rng));
    return clause;
}

// Assertions of every value of every variable, each at level 1 and undone,
// with the values they rule out (none listed after a conflict: where the
// propagation stops depends on the order of the watch lists).
std::vector<std::pair<bool, std::vector<std::pair<int, int>>>> probeAll(
    ClauseEngine& e, const std::vector<int>& domains) {
    std::vector<std::pair<bool, std::vector<std::pair<int, int>>>> out;
    DomainFilter filter;
    filter.reset(static_cast<int>(domains.size()), domains);
    for (int k = 0; k < static_cast<int>(domains.size()); ++k)
        for (int l = 0; l < domains[k]; ++l) {
            e.decisionLevel = 1;
            const bool ok = e.assertValue(k, l);
            std::vector<std::pair<int, int>> pruned;
            e.collectPruned(filter, pruned);
            for (auto [v, x] : pruned) filter.set(v, x);
            // Sorted so that two engines whose watch lists are ordered differently still compare
            // equal.
            std::sort(pruned.begin(), pruned.end());
            if (!ok) pruned.clear();
            out.emplace_back(ok, pruned);
            e.undoLevel();
            e.decisionLevel = 0;
        }
    return out;
}

TEST(ClauseEngine, PoolGrowthAndCompactionKeepEveryClause) {
    const std::vector<int> domains(12, 3);
    ClauseEngineSettings tiny;
    // A pool of 4 forces growth almost at once. 12 variables of domain 3 give the 36 Booleans that
    // randomClause draws from.
    tiny.initialPoolCapacity = 4;
    ClauseEngine engine(tiny);
    engine.createBooleans(domains);
    std::mt19937 rng(99);
    std::vector<std::vector<int>> live;  // by clause index
    auto add = [&](const std::vector<int>& clause) {
        // A clause the engine refuses leaves live untouched, so live only holds clauses the engine
        // holds.
        if (!engine.addClause(clause)) return;
        std::vector<std::vector<int>> now = engine.clauseLiterals();
        live.resize(now.size());
        // The new clause took the lowest free slot or a new one.
        for (size_t c = 0; c < now.size(); ++c)
            if (live[c].empty() && !now[c].empty()) live[c] = clause;
    };
    for (int i = 0; i < 200; ++i) add(randomClause(rng, 36));
    EXPECT_GT(engine.growths(), 0);
    // Remove two of every three, then add until the dead room is reclaimed.
    for (size_t c = 0; c < live.size(); ++c)
        if (c % 3 != 0 && !live[c].empty()) {
            engine.removeClause(static_cast<int>(c));
            live[c].clear();
        }
    const int compactionsBefore = engine.compactions();
    // Adds clauses until the compaction count rises, for at most 2000 tries, so the test fails
    // instead of looping forever.
    for (int i = 0; i < 2000 && engine.compactions() == compactionsBefore; ++i)
        add(randomClause(rng, 36));
    EXPECT_GT(engine.compactions(), compactionsBefore);
    for (int i = 0; i < 50; ++i) add(randomClause(rng, 36));

    EXPECT_EQ(sortedClauses(engine.clauseLiterals()), sortedClauses(live));
    EXPECT_TRUE(engine.watchesConsistent());
    long literals = 0;
    for (const auto& c : sortedClauses(live)) literals += static_cast<long>(c.size());
    // Duplicate literals are merged when a clause is added, so the deduplicated sizes are what the
    // engine counts.
    EXPECT_EQ(engine.numLiterals(), literals);

    // The same clauses in an engine whose pool never moved propagate alike.
    ClauseEngine plain;
    plain.createBooleans(domains);
    for (const auto& c : live)
        if (!c.empty()) plain.addClause(c);
    EXPECT_EQ(plain.growths(), 0);
    // The rebuilt engine has the same clauses without growth or compaction, so any difference in
    // what the probes rule out comes from the moved pool.
    EXPECT_EQ(probeAll(engine, domains), probeAll(plain, domains));
}

TEST(ClauseEngine, PoolBeyondTheMemoryLimitDropsTheClause) {
    ClauseEngineSettings small;
    small.initialPoolCapacity = 8;
    small.memoryLimit = 2000;
    ClauseEngine engine(small);
    engine.createBooleans(std::vector<int>(4, 2));
    int added = 0;
    for (int i = 0; i < 100; ++i)
        if (engine.addClause({2 * (1 + i % 8) + 1, 2 * (1 + (i + 3) % 8)})) ++added;
    EXPECT_EQ(engine.status(), ClauseEngine::kOutOfMemory);
    EXPECT_GT(added, 0);
    EXPECT_LT(added, 100);
    // A clause dropped for lack of memory is not counted, so the engine's count equals the number
    // of successful adds.
    EXPECT_EQ(engine.numClauses(), added);
    EXPECT_TRUE(engine.watchesConsistent());
}

TEST(ClauseEngine, TautologiesAreNotAddedAndDuplicateLiteralsMerge) {
    ClauseEngine engine;
    engine.createBooleans({2, 2});
    // Literals 2 and 3 are Boolean 1 and its negation, so the clause is always true and is
    // refused.
    EXPECT_FALSE(engine.addClause({2, 3}));
    // The repeated 5 merges, leaving the clause {3, 5} with 2 literals.
    EXPECT_TRUE(engine.addClause({5, 3, 5}));
    EXPECT_EQ(engine.numClauses(), 1);
    EXPECT_EQ(engine.numLiterals(), 2);
    EXPECT_EQ(engine.clauseLiterals(), (std::vector<std::vector<int>>{{3, 5}}));
}

}  // namespace
