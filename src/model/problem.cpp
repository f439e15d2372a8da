/*
 * Out-of-line members of Problem and ModelNames: name lookups that fall back to a shared empty
 * string, sizing and clearing the per-variable arrays, copying the assignment aside and back, and
 * joining components through an added dummy variable.
 */
#include "model/problem.h"

#include "model/function.h"

namespace {

const std::string& nameIn(const std::vector<std::string>& names, int i) {
    static const std::string kNone;
    // Any negative or too-large index returns the function-local empty string, so the returned
    // reference stays valid for the whole run.
    return i >= 0 && static_cast<size_t>(i) < names.size() ? names[i] : kNone;
}

}  // namespace

const std::string& ModelNames::variable(int v) const { return nameIn(variables, v); }

const std::string& ModelNames::state(int v, int k) const {
    static const std::vector<std::string> kNone;
    // An out-of-range variable reads through an empty list, so every k then yields the empty name.
    return nameIn(v >= 0 && static_cast<size_t>(v) < states.size() ? states[v] : kNone, k);
}

Problem::Problem(int kindArgument)
    : modelKind(kindArgument), globalConstant(kindArgument == 1 ? 0.0 : 1.0) {}

Problem::~Problem() = default;

void Problem::allocateVariableArrays() {
    value.assign(numVars, -1);
    evidence.assign(numVars, 0);
    savedValue.assign(numVars, -1);
    savedEvidence.assign(numVars, 0);
    // Every domain starts at maxDomainSize, so callers set maxDomainSize first and overwrite the
    // sizes afterwards.
    domainSizes.assign(numVars, maxDomainSize);
    auxiliary.assign(numVars, 0);
    transmitted.assign(numVars, 0);
}

void Problem::freeVariableArrays() {
    value.clear();
    evidence.clear();
    savedValue.clear();
    savedEvidence.clear();
    domainSizes.clear();
    auxiliary.clear();
    transmitted.clear();
}

void Problem::clearAssignment() {
    for (int& v : value) v = -1;
}

void Problem::saveAssignment() {
    savedValue = value;
    savedEvidence = evidence;
}

void Problem::restoreAssignment() {
    value = savedValue;
    evidence = savedEvidence;
}

void Problem::addFunction(std::unique_ptr<Function> f) { functions.push_back(std::move(f)); }

void Problem::connectComponents(const std::vector<std::vector<int>>& components) {
    const int dummy = numVars;
    // The dummy takes index numVars; each per-variable array grows by one entry below so all of
    // them stay the same length.
    ++numVars;
    domainSizes.push_back(1);
    value.push_back(-1);
    savedValue.push_back(-1);
    evidence.push_back(0);
    savedEvidence.push_back(0);
    auxiliary.push_back(0);
    transmitted.push_back(0);
    for (const auto& component : components) {
        // Each component must be non-empty, since its first variable is read.
        std::vector<int> scope{component.front(), dummy};
        auto f = std::make_unique<Function>(numFunctions, scope);
        ++numFunctions;
        f->kind = 2;
        f->setOwner(this);
        // Filled with the identity, 1 for products and 0 for sums, so the link leaves every value
        // unchanged.
        f->allocateTable(modelKind == 0 ? 1.0 : 0.0);
        functions.push_back(std::move(f));
    }
    numFunctions = static_cast<int>(functions.size());
}

std::vector<int> Problem::ancestorList(int v) const {
    std::vector<int> path;
    // Follows parentOf until the root's -1; the tree lists must already be built.
    for (int a = v; a >= 0; a = parentOf[a]) path.push_back(a);
    return path;
}

void Problem::freeContexts() {
    contextList.clear();
    secondContextList.clear();
}
