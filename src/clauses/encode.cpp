// The clause form of a model's determinism.
#include "clauses/clause_engine.h"
#include "model/function.h"
#include "model/problem.h"

namespace {

// Component connectors join disconnected parts of the primal graph; their
// zeros say nothing about the model.
constexpr int kConnectorKind = 2;

}  // namespace

void ClauseEngine::buildFromModel(const Problem& p) {
    createBooleans(p.domainSizes);
    int64_t requested = 0;
    std::vector<int> literals;
    // Every tuple whose entry is exactly 0 is forbidden. Table indices run in
    // odometer order over the scope, last variable fastest, so the tuple of
    // an index is its mixed-radix digits.
    for (const auto& f : p.functions) {
        if (f->kind == kConnectorKind) continue;
        const std::vector<double>& table = f->table;
        for (size_t index = 0; index < table.size(); ++index) {
            if (table[index] != 0.0) continue;
            literals.clear();
            size_t rest = index;
            for (int i = static_cast<int>(f->scope.size()) - 1; i >= 0; --i) {
                const int v = f->scope[i];
                const int d = p.domainSizes[v];
                literals.push_back(negativeLiteral(booleanOf(v, static_cast<int>(rest % d))));
                rest /= d;
            }
            addClause(literals);
            ++requested;
        }
    }
    for (int k = 0; k < p.numVars; ++k)
        for (int l = 0; l < p.domainSizes[k]; ++l)
            for (int m = l + 1; m < p.domainSizes[k]; ++m) {
                addClause({negativeLiteral(booleanOf(k, l)), negativeLiteral(booleanOf(k, m))});
                ++requested;
            }
    for (int k = 0; k < p.numVars; ++k) {
        literals.clear();
        for (int l = 0; l < p.domainSizes[k]; ++l)
            literals.push_back(positiveLiteral(booleanOf(k, l)));
        addClause(literals);
        ++requested;
    }
    start_ = EngineStart();
    start_.clauses = requested;
    start_.booleans = numBooleans();

    implications_ = 0;
    if (!preprocess() || status_ == kUnsatisfiable) status_ = kUnsatisfiable;
}
