// Clause propagation in the depth-first search: every value the search
// gives is asserted in the clause engine, and the values it proves
// impossible leave the live-value sets until the node is retracted.
#include "search/aobb/aobb_solver.h"

namespace {

bool noLiveValue(const DomainFilter& domains, int v) {
    for (uint64_t word : domains.bits[v])
        if (word != 0) return false;
    return true;
}

}  // namespace

bool AobbSolver::startEngine(EngineStart& start) {
    engine = std::make_unique<ClauseEngine>();
    engine->buildFromModel(*this);
    start = engine->start();
    if (engine->status() == ClauseEngine::kUnsatisfiable) {
        engine.reset();
        return false;
    }
    domains.reset(numVars, domainSizes);
    std::vector<std::pair<int, int>> scratch;
    engine->collectPruned(domains, scratch);
    // Every variable keeps a value at the start: the at-least-one clauses
    // turn an emptied domain into a conflict, and this holds without them.
    for (int v = 0; v < numVars; ++v)
        if (noLiveValue(domains, v)) {
            engine.reset();
            domains.bits.clear();
            return false;
        }
    return true;
}

bool AobbSolver::propagationCheck(SearchNode* a) {
    const int X = a->var;
    const bool ok = engine->assertValue(X, a->val);
    engine->collectPruned(domains, a->undoList);
    if (!ok) return false;
    // Before this level every variable below X had a live value (the parent
    // passed this test and later levels were undone), so only the variables
    // that lost a value just now can have none left.
    for (const auto& [Y, v] : a->undoList)
        if (Y != X && inSubtree(X, Y) && noLiveValue(domains, Y)) return false;
    return true;
}

void AobbSolver::undoPropagation(SearchNode* a) {
    for (const auto& [Y, v] : a->undoList) domains.set(Y, v);
    a->undoList.clear();
    engine->undoLevel();
    --engine->decisionLevel;
}
