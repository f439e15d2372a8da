#pragma once

#include <string>
#include <vector>

#include "sampling/elimination_order.h"
#include "sampling/solver_types.h"

// The values 0 .. size-1 of a domain, as a sequence of int that stores only
// its length: a model may hold millions of variables.
class ValueRange {
  public:
    class Iterator {
      public:
        explicit Iterator(int value) : value_(value) {}
        int operator*() const { return value_; }
        Iterator& operator++() {
            ++value_;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return value_ != other.value_; }
        bool operator==(const Iterator& other) const { return value_ == other.value_; }

      private:
        int value_;
    };

    ValueRange() = default;
    explicit ValueRange(int size) : size_(size) {}

    size_t size() const { return (size_t)size_; }
    bool empty() const { return size_ == 0; }
    int operator[](size_t i) const { return (int)i; }
    Iterator begin() const { return Iterator(0); }
    Iterator end() const { return Iterator(size_); }
    bool operator==(const ValueRange& other) const { return size_ == other.size_; }

  private:
    int size_ = 0;
};

// One variable of a graphical model: its values are 0 .. domain.size()-1.
struct GmVariable {
    int id = 0;  // index in the file the model came from
    ValueRange domain;
    int value = INVALID_VALUE;  // evidence value, INVALID_VALUE when not observed
};

// A table over an ordered scope of distinct variables; the last scope variable
// varies fastest, so table.size() is the product of the scope's domain sizes.
// In a Bayesian network the last scope variable is the child of the table.
struct GmFunction {
    std::vector<int> scope;
    std::vector<double> table;
};

enum class GmType { Empty, Bayes, Markov, Clauses };

// A graphical model read from a UAI 2008 network or a clause file. Variables
// are numbered 0 .. variables.size()-1; every scope and clause refers to them
// by that number. A model read from a clause file has two-valued variables,
// its clauses and no functions; one read from a network has functions and no
// clauses. A failed read leaves the model as it was.
class GM {
  public:
    // At most this many values over all variables, which bounds the memory a
    // small but hostile file can make the readers allocate.
    static constexpr long long kMaxValues = 1LL << 24;

    GmType type = GmType::Empty;
    std::vector<GmVariable> variables;
    std::vector<GmFunction> functions;
    std::vector<std::vector<Lit>> clauses;

    // Reads a clause file ("p cnf <variables> <clauses>", clauses of signed
    // literals ending in 0, comment lines starting with 'c'). Returns false
    // for a file that is not one; when the file has the header but is broken
    // further on, also says why in *error.
    bool readCNF(const char* path, std::string* error = nullptr);

    // Reads a UAI 2008 network. Returns false, with the reason in *error, for
    // a file that cannot be opened or is not a complete, consistent network.
    bool readUAI08(const char* path, std::string* error = nullptr);

    // Reads a BIF, XMLBIF or Hugin net network (told by content, as tolvane
    // tells them) through the model layer's readers, as a Bayesian network:
    // one table per variable, its parents then itself. Returns false with
    // *error empty for a file in none of these formats, and with the
    // reader's one line (which names the file) for a malformed one.
    bool readNamedNetwork(const char* path, std::string* error = nullptr);

    // For a Bayesian network with evidence, removes every variable that is not
    // evidence and has no child left, with the tables it is the child of,
    // until none is left to remove; then renumbers the rest in their old order
    // and rewrites evidence to the new numbers. Anything else is kept as it is.
    // Returns false, changing nothing, when evidence names no variable of the
    // model.
    bool removeIrrelevantNetwork(std::vector<int>& evidence);

    // Greedy elimination orderings over the primal graph (two variables are
    // joined when they share a scope or a clause). Each fills order with all
    // variables and clusters with one sorted cluster per step: the eliminated
    // variable with its neighbours at that moment. logTableSize receives the
    // base-10 logarithm of the total number of entries of tables over the
    // clusters (0 for a model without variables).
    void getMinFillOrdering(std::vector<int>& order, ClusterList& clusters,
                            double& logTableSize) const;
    void getMinDegreeOrdering(std::vector<int>& order, ClusterList& clusters,
                              double& logTableSize) const;
};
