/*
 * Turns a parsed NamedNetwork into a Problem with one conditional table per variable. build first
 * indexes the variables and their states by name, then assembles each table: it resolves the child
 * and parents to indices, checks value counts and signs, arranges the values with parents first
 * and the child fastest, and fills rows named by parent states or by a default row. Only after
 * every variable has exactly one table and the arcs form no cycle does install write domains,
 * names and functions into the Problem. variableOnCycle is an iterative depth-first check that can
 * also be called on its own.
 */
#include "model/named_network.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "base/format.h"
#include "model/function.h"
#include "model/problem.h"
#include "model/text_input.h"

namespace {

// Rows filled from a BIF default cost memory that no value of the file pays
// for; their total is kept to what a real network needs.
constexpr long long kMaxDefaultEntries = 1LL << 24;

// install moves names and states out of net_, so each assembly builds exactly one Problem.
class NetworkAssembly {
  public:
    NetworkAssembly(NamedNetwork network, const Complaint& complaint, Problem& p)
        : net_(std::move(network)), complaint_(complaint), p_(p) {}

    LoadStatus build() {
        LoadStatus s = indexVariables();
        if (!s.ok()) return s;
        const int n = static_cast<int>(net_.variables.size());
        scopes_.resize(n);
        values_.resize(n);
        // Table lines start at 1, so 0 can mark a variable that has no table yet.
        tableLine_.assign(n, 0);
        for (NamedNetwork::Table& t : net_.tables) {
            s = assemble(t);
            if (!s.ok()) return s;
        }
        // This check runs only after all tables are assembled, because a variable's table may
        // appear anywhere in the list.
        for (int v = 0; v < n; ++v)
            if (tableLine_[v] == 0)
                return complaint_.atLine(
                    net_.variables[v].line,
                    "variable " + quoted(net_.variables[v].name) + " has no probability table");
        // arcs_ is complete only once every table has been assembled, so the cycle check must come
        // last, just before install.
        const int cyclic = variableOnCycle(n, arcs_);
        if (cyclic >= 0)
            return complaint_.general("the parents form a cycle through variable " +
                                      quoted(net_.variables[cyclic].name));
        install();
        return {};
    }

  private:
    LoadStatus indexVariables() {
        if (net_.variables.empty()) return complaint_.general("the network has no variable");
        for (size_t v = 0; v < net_.variables.size(); ++v) {
            const NamedNetwork::Variable& var = net_.variables[v];
            // emplace fails on a repeated name and leaves it pointing at the first declaration,
            // which supplies both line numbers for the message.
            auto [it, added] = index_.emplace(var.name, static_cast<int>(v));
            if (!added)
                return complaint_.atLine(
                    var.line, "variable " + quoted(var.name) + " is declared twice (lines " +
                                  std::to_string(net_.variables[it->second].line) + " and " +
                                  std::to_string(var.line) + ")");
            if (var.states.empty())
                return complaint_.atLine(var.line,
                                         "variable " + quoted(var.name) + " has no state");
            // A map per variable: rows name states, and a variable may have many.
            auto& states = stateIndex_.emplace_back();
            for (size_t k = 0; k < var.states.size(); ++k)
                if (!states.emplace(var.states[k], static_cast<int>(k)).second)
                    return complaint_.atLine(var.line, "variable " + quoted(var.name) +
                                                           " lists the state " +
                                                           quoted(var.states[k]) + " twice");
        }
        return {};
    }

    LoadStatus variableOf(const std::string& name, int line, const std::string& table,
                          int& v) const {
        auto it = index_.find(name);
        if (it == index_.end())
            return complaint_.atLine(
                line, table + " names " + quoted(name) + ", which is not a declared variable");
        v = it->second;
        return {};
    }

    int domain(int v) const { return static_cast<int>(net_.variables[v].states.size()); }

    LoadStatus resolveScope(const NamedNetwork::Table& t, const std::string& what, int& child,
                            std::vector<int>& scope, long long& size) {
        LoadStatus s = variableOf(t.child, t.line, what, child);
        if (!s.ok()) return s;
        // A nonzero tableLine_ means this child was already assembled, and the earlier line is
        // reported.
        if (tableLine_[child] != 0)
            return complaint_.atLine(t.line, "variable " + quoted(t.child) +
                                                 " has a second table (the first at line " +
                                                 std::to_string(tableLine_[child]) + ")");
        // size starts at the child's domain and is bounded after each parent, exactly as in the
        // network-with-evidence reader.
        size = domain(child);
        for (const std::string& name : t.parents) {
            int parent = 0;
            s = variableOf(name, t.line, what, parent);
            if (!s.ok()) return s;
            if (parent == child)
                return complaint_.atLine(t.line,
                                         what + " lists " + quoted(name) + " as its own parent");
            if (std::find(scope.begin(), scope.end(), parent) != scope.end())
                return complaint_.atLine(t.line,
                                         what + " lists the parent " + quoted(name) + " twice");
            scope.push_back(parent);
            size *= domain(parent);
            if (size > kMaxTableEntries)
                return complaint_.atLine(t.line, what + " would have more than " +
                                                     std::to_string(kMaxTableEntries) + " entries");
        }
        scope.push_back(child);
        return {};
    }

    LoadStatus checkValues(const double* values, size_t count, int line,
                           const std::string& what) const {
        for (size_t i = 0; i < count; ++i)
            if (values[i] < 0)
                return complaint_.atLine(
                    line, what + " holds the negative value " + formatText("%g", values[i]));
        return {};
    }

    // The values of a list in the table's layout (parents, then the child fastest).
    static std::vector<double> inTableLayout(const NamedNetwork::Table& t, long long size,
                                             int childDomain) {
        // ParentsThenChild values are returned unchanged. Otherwise the list is child-major and is
        // transposed. For example, with a child of 2 states and 3 rows, k goes to (k % 3) * 2 + k
        // / 3, so k = 1 (state 0, row 1) lands at 2 and k = 3 (state 1, row 0) lands at 1.
        if (t.layout == NamedNetwork::Layout::ParentsThenChild) return t.values;
        std::vector<double> table(static_cast<size_t>(size));
        const long long rows = size / childDomain;
        for (long long k = 0; k < size; ++k)
            table[static_cast<size_t>((k % rows) * childDomain + k / rows)] =
                t.values[static_cast<size_t>(k)];
        return table;
    }

    // The index of a row's parent configuration, in the table's layout.
    LoadStatus rowIndex(const NamedNetwork::Table& t, const NamedNetwork::Row& row,
                        const std::vector<int>& scope, const std::string& what,
                        long long& index) const {
        // The last scope entry is the child, so a row must name exactly one state per parent.
        const size_t parents = scope.size() - 1;
        if (row.stateCount != parents)
            return complaint_.atLine(row.line, "a row of " + what + " names " +
                                                   std::to_string(row.stateCount) + " states for " +
                                                   std::to_string(parents) + " parents");
        index = 0;
        for (size_t i = 0; i < parents; ++i) {
            const auto& states = stateIndex_[scope[i]];
            const std::string& state = t.rowStates[row.firstState + i];
            const auto it = states.find(state);
            if (it == states.end())
                return complaint_.atLine(row.line, "a row of " + what + " names " + quoted(state) +
                                                       ", which is not a state of " +
                                                       quoted(net_.variables[scope[i]].name));
            // This is a mixed-radix index with the first parent most significant. For parents of 3
            // and 2 states, the states (2, 1) give 2 * 2 + 1 = 5; states.size() equals the
            // parent's domain.
            index = index * static_cast<long long>(states.size()) + it->second;
        }
        return {};
    }

    // This inverts rowIndex by peeling digits from the last parent. For domains 3 and 2, index 5
    // gives 5 % 2 = 1 for the second parent and then 5 / 2 = 2 for the first.
    std::string rowName(const std::vector<int>& scope, long long index) const {
        std::vector<std::string> names(scope.size() - 1);
        for (size_t i = scope.size() - 1; i-- > 0;) {
            const long long d = domain(scope[i]);
            names[i] = net_.variables[scope[i]].states[static_cast<size_t>(index % d)];
            index /= d;
        }
        std::string text = "(";
        for (size_t i = 0; i < names.size(); ++i) text += (i > 0 ? ", " : "") + names[i];
        return text + ")";
    }

    // The configuration of the first row a table without default or list
    // lacks, given the (valid) rows it has.
    std::string firstMissingRow(std::vector<long long> given, const std::vector<int>& scope) const {
        // After sorting, missing climbs past each consecutive index present; for example, {0, 1,
        // 3} stops at 2. Repeated indices do not advance it twice.
        std::sort(given.begin(), given.end());
        long long missing = 0;
        for (long long r : given)
            if (r == missing) ++missing;
        return rowName(scope, missing);
    }

    LoadStatus fillRows(const NamedNetwork::Table& t, const std::vector<int>& scope, long long size,
                        const std::string& what, std::vector<double>& table) {
        const int d = domain(scope.back());
        const long long rows = size / d;
        std::vector<long long> given;
        given.reserve(t.rows.size());
        for (const NamedNetwork::Row& row : t.rows) {
            long long r = 0;
            LoadStatus s = rowIndex(t, row, scope, what, r);
            if (!s.ok()) return s;
            // Every row must carry exactly one value per child state before its index is recorded.
            if (static_cast<int>(row.valueCount) != d)
                return complaint_.atLine(
                    row.line, "a row of " + what + " has " + std::to_string(row.valueCount) +
                                  " values for " + std::to_string(d) + " states");
            given.push_back(r);
        }
        // Nothing below allocates more than the file pays for: a table is
        // complete in its list or rows, or filled by a default within a cap.
        if (!t.hasValues && !t.hasDefault && rows > static_cast<long long>(given.size()))
            return complaint_.atLine(t.line,
                                     what + " has no row for " + firstMissingRow(given, scope));
        if (!t.hasValues) {
            if (t.hasDefault) {
                // Default fills are charged across all tables to one running total, so many
                // defaulted tables cannot together exceed kMaxDefaultEntries.
                defaultEntries_ += size;
                if (defaultEntries_ > kMaxDefaultEntries)
                    return complaint_.atLine(t.line, "the default rows fill more than " +
                                                         std::to_string(kMaxDefaultEntries) +
                                                         " entries in all");
            }
            // Without a list, the table starts as zeros and is then filled by rows and the
            // default. With a list, rows overwrite the listed values in place.
            table.assign(static_cast<size_t>(size), 0.0);
        }
        // rowLine holds the line that filled each configuration; 0 means not filled yet. This is
        // how a repeated row is caught even when the row count looked complete.
        std::vector<int> rowLine(static_cast<size_t>(rows), 0);
        for (size_t i = 0; i < t.rows.size(); ++i) {
            const NamedNetwork::Row& row = t.rows[i];
            const size_t r = static_cast<size_t>(given[i]);
            if (rowLine[r] != 0)
                return complaint_.atLine(row.line, what + " gives the row " +
                                                       rowName(scope, given[i]) + " twice (lines " +
                                                       std::to_string(rowLine[r]) + " and " +
                                                       std::to_string(row.line) + ")");
            rowLine[r] = row.line;
            const auto values = t.rowValues.begin() + static_cast<std::ptrdiff_t>(row.firstValue);
            // A row's d values start at index * d, so the child varies fastest within each row.
            std::copy(values, values + d, table.begin() + given[i] * d);
        }
        // A full list already covers every configuration, so no default filling is needed.
        if (t.hasValues) return {};
        for (long long r = 0; r < rows; ++r) {
            if (rowLine[static_cast<size_t>(r)] != 0) continue;
            if (!t.hasDefault)
                return complaint_.atLine(t.line, what + " has no row for " + rowName(scope, r));
            // Each configuration no row named takes the default row's d values.
            std::copy(t.defaultValues.begin(), t.defaultValues.end(), table.begin() + r * d);
        }
        return {};
    }

    LoadStatus assemble(const NamedNetwork::Table& t) {
        const std::string what = "the table of " + quoted(t.child);
        int child = 0;
        std::vector<int> scope;
        long long size = 0;
        LoadStatus s = resolveScope(t, what, child, scope, size);
        if (!s.ok()) return s;
        const int d = domain(child);
        std::vector<double> table;
        if (t.hasValues) {
            // A list must match the scope's size exactly, before it is checked for signs or
            // transposed.
            if (static_cast<long long>(t.values.size()) != size)
                return complaint_.atLine(t.line, what + " has " + std::to_string(t.values.size()) +
                                                     " values, its variables need " +
                                                     std::to_string(size));
            s = checkValues(t.values.data(), t.values.size(), t.line, what);
            if (!s.ok()) return s;
            table = inTableLayout(t, size, d);
        }
        if (t.hasDefault && static_cast<int>(t.defaultValues.size()) != d)
            return complaint_.atLine(t.line, "the default row of " + what + " has " +
                                                 std::to_string(t.defaultValues.size()) +
                                                 " values for " + std::to_string(d) + " states");
        // The default and every row are checked for negative values even when a full list is
        // present.
        if (t.hasDefault)
            s = checkValues(t.defaultValues.data(), t.defaultValues.size(), t.line, what);
        for (size_t i = 0; s.ok() && i < t.rows.size(); ++i) {
            const NamedNetwork::Row& row = t.rows[i];
            s = checkValues(t.rowValues.data() + row.firstValue, row.valueCount, row.line, what);
        }
        // fillRows runs when there are rows to place or no list to start from; a table with only a
        // list skips it.
        if (s.ok() && (!t.rows.empty() || !t.hasValues)) s = fillRows(t, scope, size, what, table);
        if (!s.ok()) return s;
        // Each parent gets an arc to the child, in the direction variableOnCycle follows.
        for (size_t i = 0; i + 1 < scope.size(); ++i) arcs_.emplace_back(scope[i], child);
        tableLine_[child] = t.line;
        scopes_[child] = std::move(scope);
        values_[child] = std::move(table);
        return {};
    }

    void install() {
        const int n = static_cast<int>(net_.variables.size());
        p_.numVars = n;
        p_.maxDomainSize = 0;
        // maxDomainSize must be known before allocateVariableArrays, the same order the
        // network-with-evidence reader keeps.
        for (int v = 0; v < n; ++v) p_.maxDomainSize = std::max(p_.maxDomainSize, domain(v));
        p_.allocateVariableArrays();
        p_.maxArity = 0;
        p_.names.variables.resize(n);
        p_.names.states.resize(n);
        for (int v = 0; v < n; ++v) {
            p_.domainSizes[v] = domain(v);
            // Names and states are moved into the Problem; after this, net_ no longer holds them.
            p_.names.variables[v] = std::move(net_.variables[v].name);
            p_.names.states[v] = std::move(net_.variables[v].states);
        }
        for (int v = 0; v < n; ++v) {
            // Each function's id is its variable, and its scope and values are moved in. maxArity
            // includes the child itself.
            auto f = std::make_unique<Function>(v, std::move(scopes_[v]), std::move(values_[v]));
            f->kind = 0;
            f->setOwner(&p_);
            p_.maxArity = std::max(p_.maxArity, f->arity);
            p_.addFunction(std::move(f));
        }
        p_.numFunctions = n;
    }

    NamedNetwork net_;
    const Complaint& complaint_;
    Problem& p_;
    std::unordered_map<std::string, int> index_;
    // Per variable, its states' values; the keys view the states of net_.
    std::vector<std::unordered_map<std::string_view, int>> stateIndex_;
    std::vector<std::vector<int>> scopes_;
    std::vector<std::vector<double>> values_;
    std::vector<int> tableLine_;  // 0: no table yet
    std::vector<std::pair<int, int>> arcs_;
    long long defaultEntries_ = 0;
};

}  // namespace

LoadStatus buildNamedNetwork(NamedNetwork network, const Complaint& complaint, Problem& p) {
    return NetworkAssembly(std::move(network), complaint, p).build();
}

// Runs an iterative depth-first search. It returns a vertex reached again while still open,
// meaning it lies on the current path, so it is on a cycle. It returns -1 when the arcs are
// acyclic. For example, with arcs 0->1 and 1->0, root 0 opens 1, and 1 reaches 0 while it is open,
// so 0 is returned.
int variableOnCycle(int n, const std::vector<std::pair<int, int>>& arcs) {
    std::vector<std::vector<int>> children(static_cast<size_t>(n));
    for (const auto& [parent, child] : arcs) children[parent].push_back(child);
    enum : char { kNew, kOpen, kDone };
    std::vector<char> state(static_cast<size_t>(n), kNew);
    std::vector<std::pair<int, size_t>> stack;
    for (int root = 0; root < n; ++root) {
        if (state[root] != kNew) continue;
        stack.push_back({root, 0});
        state[root] = kOpen;
        while (!stack.empty()) {
            auto& [v, next] = stack.back();
            // When a frame has run out of children, its vertex is marked done and popped; a done
            // vertex reached again later is not a cycle.
            if (next == children[v].size()) {
                state[v] = kDone;
                stack.pop_back();
                continue;
            }
            // next is advanced before any push, so the frame resumes at its following child when
            // the search returns to it.
            const int w = children[v][next++];
            if (state[w] == kOpen) return w;
            if (state[w] == kNew) {
                state[w] = kOpen;
                stack.push_back({w, 0});
            }
        }
    }
    return -1;
}
