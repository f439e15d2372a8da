/*
 * Builds and edits the tables behind each function. The constructors record scope and arity;
 * setOwner binds the function to a problem and derives strides from its domain sizes. The
 * allocation calls size the table from those domains and throw length_error past int range.
 * condition makes a new function with one variable fixed by enumerating the remaining scope
 * through the owner's shared assignment, then puts the touched values back. strideOf,
 * computeTableSize, unassignedCount and condition all read the owner, so setOwner must come first.
 */
#include "model/function.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/table_pool.h"

Function::Function(int id, std::vector<int> scope)
    : id(id), scope(std::move(scope)), arity(static_cast<int>(this->scope.size())), tableSize(0) {
    // With no scope the function is constant and holds one entry; the first constructor leaves the
    // table empty until allocateTable.
    isConstant = arity == 0;
}

Function::Function(int id, std::vector<int> scope, std::vector<double> table)
    : id(id),
      scope(std::move(scope)),
      arity(static_cast<int>(this->scope.size())),
      table(std::move(table)),
      tableSize(static_cast<int>(this->table.size())) {
    isConstant = arity == 0;
}

void Function::setOwner(Problem* p) {
    owner_ = p;
    computeStrides();
}

void Function::computeStrides() {
    stride_.assign(arity, 1);
    // Strides run right to left, each the product of the domain sizes after it: domains (2,3,4)
    // give strides 12, 4, 1.
    for (int i = arity - 2; i >= 0; --i)
        stride_[i] = stride_[i + 1] * owner_->domainSizes[scope[i + 1]];
}

void Function::renumberScope(const std::vector<int>& newIndexOf) {
    for (int& v : scope) v = newIndexOf[v];
    if (owner_ != nullptr) computeStrides();
}

bool Function::contains(int v) const {
    for (int w : scope)
        if (w == v) return true;
    return false;
}

int Function::strideOf(int v) const {
    for (int i = 0; i < arity; ++i)
        if (scope[i] == v) return stride_[i];
    // A stride of 0 for an absent variable means stepping that variable never moves this table's
    // index.
    return 0;
}

int Function::unassignedCount() const {
    int n = 0;
    for (int v : scope)
        if (owner_->value[v] < 0) ++n;
    return n;
}

int64_t Function::computeTableSize() const {
    int64_t size = 1;
    for (int v : scope) size *= owner_->domainSizes[v];
    return size;
}

void Function::fill(double x) {
    if (table.empty()) return;  // nothing to fill before allocateTable
    if (isConstant) {
        table[0] = x;
        return;
    }
    for (int i = 0; i < tableSize; ++i) table[i] = x;
}

namespace {

// Messages of large i-bounds can outgrow any index; refuse them instead of
// wrapping around.
int checkedTableSize(const Function& f) {
    const int64_t size = f.isConstant ? 1 : f.computeTableSize();
    if (size > std::numeric_limits<int>::max())
        throw std::length_error("a table of " + std::to_string(size) +
                                " entries is too large (lower the i-bound)");
    return static_cast<int>(size);
}

}  // namespace

void Function::allocateTable(double x) {
    if (table.empty()) {
        // Only the first call sizes the table; later calls refill it at the existing size.
        tableSize = checkedTableSize(*this);
        table.assign(tableSize, x);
    } else {
        fill(x);
    }
}

void Function::allocateTableFrom(TablePool& pool) {
    tableSize = checkedTableSize(*this);
    table = pool.take(static_cast<size_t>(tableSize));
}

void Function::toIndicator() {
    // Only positive entries change; zeros, negatives and NaN are left as they are.
    for (double& e : table)
        if (e > 0) e = 1;
}

std::unique_ptr<Function> Function::condition(int v, int a) const {
    std::vector<int> newScope;
    newScope.reserve(scope.size());
    for (int w : scope)
        if (w != v) newScope.push_back(w);
    auto g = std::make_unique<Function>(-1, std::move(newScope));
    g->isOriginal = false;
    g->setOwner(owner_);
    g->allocateTable(0);

    Problem& p = *owner_;
    // Only the values set here are put back: copying the whole assignment
    // would make conditioning cost the size of the model.
    std::vector<int> saved;
    saved.reserve(g->scope.size() + 1);
    // saved[0] holds v's value and saved[i+1] that of g->scope[i].
    saved.push_back(p.getValue(v));
    for (int w : g->scope) saved.push_back(p.getValue(w));
    // An evidence variable keeps its evidence value, so the result is read there rather than at a.
    if (!p.isEvidence(v)) p.setValue(v, a);
    // Enumerate the new scope in table order: the entry index is the
    // enumeration counter, so only this function's index needs computing.
    std::vector<int> counter(g->arity, 0);
    // Every new-scope variable starts at 0, matching the counter and entry index 0.
    for (int w : g->scope) p.setValue(w, 0);
    for (int t = 0; t < g->tableSize; ++t) {
        g->table[t] = evaluate();
        // The last scope variable steps fastest, matching the layout: domains (2,3) visit
        // (0,0),(0,1),(0,2),(1,0).
        for (int i = g->arity - 1; i >= 0; --i) {
            int w = g->scope[i];
            if (++counter[i] < p.domainSizes[w]) {
                p.setValue(w, counter[i]);
                break;
            }
            counter[i] = 0;
            p.setValue(w, 0);
        }
    }
    // Restores each scope variable, then v, to the value it had before conditioning.
    for (size_t i = g->scope.size(); i > 0; --i) p.setValue(g->scope[i - 1], saved[i]);
    p.setValue(v, saved[0]);
    return g;
}
