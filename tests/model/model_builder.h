#pragma once

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "model/function.h"
#include "model/problem.h"

// A problem with the given domain sizes, no functions and nothing assigned.
inline std::unique_ptr<Problem> makeProblem(const std::vector<int>& domains, int modelKind = 0) {
    auto p = std::make_unique<Problem>(modelKind);
    p->numVars = static_cast<int>(domains.size());
    p->maxDomainSize = domains.empty() ? 0 : *std::max_element(domains.begin(), domains.end());
    p->allocateVariableArrays();
    p->domainSizes = domains;
    return p;
}

// Appends a model function (id = its position) and returns it.
inline Function& addTable(Problem& p, std::vector<int> scope, std::vector<double> table,
                          int kind = 0) {
    auto f = std::make_unique<Function>(p.numFunctions, std::move(scope), std::move(table));
    f->kind = kind;
    f->setOwner(&p);
    Function& ref = *f;
    p.addFunction(std::move(f));
    p.numFunctions = static_cast<int>(p.functions.size());
    p.maxArity = std::max(p.maxArity, ref.arity);
    return ref;
}

// Row-major index of the tuple x (indexed by variable) over scope, last
// scope variable fastest; written independently of Function.
inline int referenceIndex(const Problem& p, const std::vector<int>& scope,
                          const std::vector<int>& x) {
    int index = 0;
    for (int v : scope) index = index * p.domainSizes[v] + x[v];
    return index;
}
