#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class Problem;
class TablePool;

// A table of doubles over an ordered scope, evaluated at the owner's current
// assignment. Layout: the last scope variable varies fastest; with scope
// s[0..r-1] the index of an assignment x is sum_i x(s[i]) * stride[i], where
// stride[r-1] = 1 and stride[i] = stride[i+1] * d(s[i+1]). The strides are
// computed once when the owner is set (domain sizes never change afterwards),
// so evaluation is a dot product with no allocation and no virtual call.
// A constant function has an empty scope and exactly one entry.
class Function {
  public:
    Function(int id, std::vector<int> scope);
    Function(int id, std::vector<int> scope, std::vector<double> table);
    virtual ~Function() = default;

    Function(const Function&) = delete;
    Function& operator=(const Function&) = delete;

    // 0 probability table, 1 cost table or constraint, 2 component connector;
    // -1 for derived functions.
    int kind = -1;
    int id;
    std::vector<int> scope;
    int arity;
    std::vector<double> table;
    int tableSize;
    bool isOriginal = true;
    bool isConstant = false;
    bool isPlaced = false;
    int originPosition = -1;
    int targetPosition = -1;

    Problem* owner() const { return owner_; }
    // Binds the function to its problem and computes the strides; called by
    // the creator right after construction.
    void setOwner(Problem* p);
    // Replaces the scope (same variables renumbered) and recomputes strides.
    void renumberScope(const std::vector<int>& newIndexOf);

    bool contains(int v) const;
    inline int tupleIndex() const;
    double evaluate() const { return table[tupleIndex()]; }
    void storeValue(double x) { table[tupleIndex()] = x; }
    int unassignedCount() const;
    int lastVariable() const { return arity == 0 ? -1 : scope[arity - 1]; }
    int variableAt(int i) const { return arity == 0 ? -1 : scope[i]; }
    int lastScopeIndex() const { return arity == 0 ? 0 : arity - 1; }
    // Stride of scope position i in the table layout above.
    int strideAt(int i) const { return stride_[i]; }
    // Stride of variable v, 0 when v is not in the scope.
    int strideOf(int v) const;
    int64_t computeTableSize() const;
    void fill(double x);
    void allocateTable(double x);
    // A table of computeTableSize() entries from pool, left unfilled: for a
    // creator that writes every entry. Needs no table yet.
    void allocateTableFrom(TablePool& pool);
    void toIndicator();
    std::unique_ptr<Function> condition(int v, int a) const;

    // Random contents for generated instances.
    void fillRandomTable(int type, int percent = 0);
    void fillRandomCosts(int tightness, int maxCost);

  private:
    void computeStrides();

    Problem* owner_ = nullptr;
    std::vector<int> stride_;
};

#include "model/problem.h"

inline int Function::tupleIndex() const {
    const int* x = owner_->value.data();
    int index = 0;
    for (int i = 0; i < arity; ++i) index += x[scope[i]] * stride_[i];
    return index;
}
