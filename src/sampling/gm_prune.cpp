/*
 * Prunes a Bayesian network to the part the evidence can affect. barrenClosure counts, for each
 * variable, the tables in which it is a parent, and indexes each table under its child. It then
 * repeatedly removes non-evidence variables whose count is zero, together with their tables.
 * removeIrrelevantNetwork compacts the kept variables and tables and renumbers the scopes and the
 * evidence.
 */
#include "sampling/gm.h"

namespace {

// Marks the variables to keep: starting from the variables without children,
// removes every one that is not evidence and, with it, the tables whose child
// it is, which may leave its parents without children in turn.
std::vector<char> barrenClosure(const GM& model, const std::vector<char>& isEvidence,
                                std::vector<char>& keepFunction) {
    const size_t numVars = model.variables.size();
    // Counts once per table: a variable that is a parent in three tables starts at 3.
    std::vector<int> childLinks(numVars, 0);
    std::vector<std::vector<int>> childOf(numVars);
    for (size_t f = 0; f < model.functions.size(); ++f) {
        const std::vector<int>& scope = model.functions[f].scope;
        // A table with an empty scope has no child, so it is never removed.
        if (scope.empty()) {
            continue;
        }
        childOf[scope.back()].push_back((int)f);
        for (size_t k = 0; k + 1 < scope.size(); ++k) {
            ++childLinks[scope[k]];
        }
    }
    std::vector<char> keep(numVars, 1);
    std::vector<int> pending;
    for (size_t v = 0; v < numVars; ++v) {
        // Each variable is pushed at most once: either here with count zero, or below when its
        // count first drops from above zero to zero.
        if (childLinks[v] == 0 && !isEvidence[v]) {
            pending.push_back((int)v);
        }
    }
    while (!pending.empty()) {
        int var = pending.back();
        pending.pop_back();
        keep[var] = 0;
        for (int f : childOf[var]) {
            keepFunction[f] = 0;
            const std::vector<int>& scope = model.functions[f].scope;
            for (size_t k = 0; k + 1 < scope.size(); ++k) {
                int parent = scope[k];
                // Example: if A is a parent only in B's table, removing B drops A's count from 1
                // to 0, so A is removed next unless it is evidence.
                if (--childLinks[parent] == 0 && !isEvidence[parent]) {
                    pending.push_back(parent);
                }
            }
        }
    }
    return keep;
}

}  // namespace

bool GM::removeIrrelevantNetwork(std::vector<int>& evidence) {
    const int numVars = (int)variables.size();
    for (int var : evidence) {
        // Checked before anything changes, so a false return leaves the model as it was.
        if (var < 0 || var >= numVars) {
            return false;
        }
    }
    if (type != GmType::Bayes || evidence.empty()) {
        return true;
    }
    std::vector<char> isEvidence(numVars, 0);
    for (int var : evidence) {
        isEvidence[var] = 1;
    }
    std::vector<char> keepFunction(functions.size(), 1);
    std::vector<char> keep = barrenClosure(*this, isEvidence, keepFunction);

    // A kept table keeps its child, and that table still counts for its parents, so every scope
    // variable maps to an index, never to -1. Evidence is never removed either.
    std::vector<int> newIndex(numVars, -1);
    std::vector<GmVariable> kept;
    for (int v = 0; v < numVars; ++v) {
        if (keep[v]) {
            newIndex[v] = (int)kept.size();
            kept.push_back(std::move(variables[v]));
        }
    }
    variables = std::move(kept);

    std::vector<GmFunction> keptFunctions;
    for (size_t f = 0; f < functions.size(); ++f) {
        if (keepFunction[f]) {
            for (int& var : functions[f].scope) {
                var = newIndex[var];
            }
            keptFunctions.push_back(std::move(functions[f]));
        }
    }
    functions = std::move(keptFunctions);
    for (int& var : evidence) {
        var = newIndex[var];
    }
    return true;
}
