#include "model/preprocess.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/random.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

constexpr int kKept = -1;

// Folds the value of a constant function into the constants: the model's
// scale (which a long product leaves) and the scaled form the engines use.
void foldConstant(const Function& f, int modelKind, double& constant, double& scaledConstant) {
    const int combine = modelKind == 0 ? kProduct : kSum;
    if (modelKind == 0)
        constant *= f.table[0];
    else
        constant += f.table[0];
    scaledConstant = combineScaled(scaledConstant, toScaled(combine, f.table[0]));
}

// Conditions f on every removed variable of its scope, in increasing index;
// the result still models what f did, so it keeps f's kind. Returns null
// when f is or becomes constant; its value is then folded into constant.
std::unique_ptr<Function> conditionOnRemoved(std::unique_ptr<Function> f,
                                             const std::vector<int>& conditionValue, int modelKind,
                                             double& constant, double& scaledConstant) {
    if (f->isConstant) {
        foldConstant(*f, modelKind, constant, scaledConstant);
        return nullptr;
    }
    std::vector<int> removed;
    for (int v : f->scope)
        if (conditionValue[v] != kKept) removed.push_back(v);
    std::sort(removed.begin(), removed.end());
    const int kind = f->kind;
    for (int v : removed) {
        f = f->condition(v, conditionValue[v]);
        f->kind = kind;
        if (f->isConstant) {
            foldConstant(*f, modelKind, constant, scaledConstant);
            return nullptr;
        }
    }
    return f;
}

}  // namespace

namespace {

// Conditions on every variable of domain size 1 and, with removeEvidence, on
// every evidence variable; evidence that stays is carried over to the new
// numbers.
void removeVariables(Problem& p, bool removeEvidence, OriginalVariables* original) {
    // conditionValue[v]: value v is conditioned on, or kKept.
    std::vector<int> conditionValue(p.numVars, kKept);
    std::vector<int> newIndexOf(p.numVars, -1);
    std::vector<int> keptDomains;
    std::vector<std::pair<int, int>> keptEvidence;
    for (int v = 0; v < p.numVars; ++v) {
        if (p.domainSizes[v] == 1) {
            conditionValue[v] = 0;
        } else if (p.isEvidence(v) && removeEvidence) {
            conditionValue[v] = p.getValue(v);
        } else {
            if (p.isEvidence(v)) keptEvidence.emplace_back(keptDomains.size(), p.getValue(v));
            newIndexOf[v] = static_cast<int>(keptDomains.size());
            keptDomains.push_back(p.domainSizes[v]);
        }
    }

    if (original != nullptr) {
        original->newIndex = newIndexOf;
        original->fixedValue = conditionValue;
    }

    double constant = p.modelKind == 0 ? 1.0 : 0.0;
    double scaledConstant = kScaledIdentity;
    std::vector<std::unique_ptr<Function>> kept;
    for (auto& f : p.functions) {
        std::unique_ptr<Function> g =
            conditionOnRemoved(std::move(f), conditionValue, p.modelKind, constant, scaledConstant);
        if (g) kept.push_back(std::move(g));
    }

    p.freeVariableArrays();
    p.globalConstant = constant;
    p.globalConstantScaled = scaledConstant;
    p.numVars = static_cast<int>(keptDomains.size());
    p.maxDomainSize =
        keptDomains.empty() ? 0 : *std::max_element(keptDomains.begin(), keptDomains.end());
    p.allocateVariableArrays();
    p.domainSizes = keptDomains;

    p.functions = std::move(kept);
    p.numFunctions = static_cast<int>(p.functions.size());
    for (int i = 0; i < p.numFunctions; ++i) {
        Function& f = *p.functions[i];
        f.renumberScope(newIndexOf);
        f.id = i;
        f.isOriginal = true;
    }
    for (const auto& [v, value] : keptEvidence) p.setEvidence(v, value);
}

}  // namespace

std::vector<int> OriginalVariables::inputValues(const std::vector<int>& solved) const {
    std::vector<int> values(fixedValue);
    for (size_t v = 0; v < newIndex.size(); ++v) {
        const int k = newIndex[v];
        if (k >= 0) values[v] = static_cast<size_t>(k) < solved.size() ? solved[k] : 0;
        values[v] = toInput(static_cast<int>(v), values[v]);
    }
    return values;
}

void preprocess(Problem& p) { removeVariables(p, true, nullptr); }

void preprocess(Problem& p, OriginalVariables* original) { removeVariables(p, true, original); }

void removeUnitDomains(Problem& p) { removeVariables(p, false, nullptr); }

namespace {

// Draws the child of f from f's table given its sampled parents.
int sampleChild(Problem& p, const Function& f) {
    const int child = f.lastVariable();
    const int d = p.domainSizes[child];
    double total = 0;
    for (int j = 0; j < d; ++j) {
        p.setValue(child, j);
        total += f.evaluate();
    }
    const double target = randomReal() * total;
    double sum = 0;
    for (int j = 0; j < d; ++j) {
        p.setValue(child, j);
        sum += f.evaluate();
        if (sum >= target) return j;
    }
    return d - 1;
}

// One sweep over the functions; returns how many variables it sampled.
int samplingSweep(Problem& p, std::vector<char>& sampled) {
    int count = 0;
    for (const auto& fp : p.functions) {
        const Function& f = *fp;
        const int child = f.lastVariable();
        if (child < 0 || sampled[child]) continue;
        bool ready = true;
        for (int i = 0; i + 1 < f.arity && ready; ++i) ready = sampled[f.scope[i]] != 0;
        if (!ready) continue;
        p.setEvidence(child, sampleChild(p, f));
        sampled[child] = 1;
        ++count;
    }
    return count;
}

void forwardSample(Problem& p) {
    std::vector<char> sampled(p.numVars, 0);
    int remaining = p.numVars;
    while (remaining > 0) {
        int done = samplingSweep(p, sampled);
        if (done == 0) {
            // Stuck: no function can sample what is left.
            int v =
                static_cast<int>(std::find(sampled.begin(), sampled.end(), 0) - sampled.begin());
            p.setEvidence(v, randomInt(p.domainSizes[v]));
            sampled[v] = 1;
            done = 1;
        }
        remaining -= done;
    }
}

}  // namespace

void generateEvidence(Problem& p, int count) {
    count = std::min(count, p.numVars);
    if (count <= 0) return;
    forwardSample(p);
    std::vector<char> chosen(p.numVars, 0);
    for (int picked = 0; picked < count;) {
        int v = randomInt(p.numVars);
        if (!chosen[v]) {
            chosen[v] = 1;
            ++picked;
        }
    }
    for (int v = 0; v < p.numVars; ++v) {
        if (chosen[v]) continue;
        p.clearValue(v);
        p.clearEvidence(v);
    }
}
