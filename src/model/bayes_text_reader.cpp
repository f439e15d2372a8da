// The line-tagged Bayesian-network text format. Lines are tagged by their
// first character; variable lines give each variable a number (a key the
// function lines refer to), a domain size, optionally an observed value, a
// parent count and a name; each function line is followed by its table as
// a free stream of reals.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/function.h"
#include "model/loader.h"
#include "model/named_network.h"
#include "model/problem.h"
#include "model/text_input.h"

namespace {

// The fields of a line after its tag character.
std::vector<std::string_view> fieldsAfterTag(std::string_view line) {
    std::vector<std::string_view> fields;
    // An empty line yields no fields; the check also keeps remove_prefix from running on an empty
    // view.
    if (line.empty()) return fields;
    // Drops the tag character without checking which one it is; the remaining text is split into
    // tokens by TextCursor::takeToken.
    line.remove_prefix(1);
    std::string_view token;
    while (TextCursor::takeToken(line, token)) fields.push_back(token);
    return fields;
}

bool isBlankLine(std::string_view line) {
    // An empty line counts as blank, because the loop then runs zero times.
    for (char c : line)
        if (!TextCursor::isBlank(c)) return false;
    return true;
}

// The leading integer of a line in C's base-0 notation (0x.. hexadecimal,
// 0.. octal); trailing text is ignored. False when there is no number or it
// does not fit an int.
bool leadingInteger(std::string_view line, long& out) {
    // strtol needs a NUL-terminated string and a string_view need not be one, so the line is
    // copied first.
    const std::string text(line);
    const char* start = text.c_str();
    char* end = nullptr;
    // Cleared so that ERANGE can only come from this strtol call.
    errno = 0;
    out = std::strtol(start, &end, 0);
    // end != start means at least one digit was taken. The bounds check matters where long is
    // wider than int. For example, "12 variables" gives 12 and true, while "x12" gives false.
    return end != start && errno != ERANGE && out >= INT_MIN && out <= INT_MAX;
}

// Reads the header, then one variable line per variable, then exactly as many function lines as
// there are variables, and finally checks the parent graph for cycles; the Problem is filled along
// the way.
class BayesTextReader {
  public:
    BayesTextReader(const std::string& fileName, std::string text, Problem& p)
        : complaint_(fileName), cursor_(std::move(text)), p_(p) {}

    LoadStatus read() {
        LoadStatus s = readHeader();
        if (s.ok()) s = readVariables();
        if (!s.ok()) return s;
        // The sizes are stored and the variable arrays allocated before any function is added;
        // evidence is set only after all functions are in place.
        p_.numVars = n_;
        p_.maxDomainSize = maxDomain_;
        p_.maxArity = maxArity_;
        p_.allocateVariableArrays();
        p_.domainSizes = domains_;
        for (int f = 0; f < n_ && s.ok(); ++f) s = readFunction(f);
        if (s.ok()) s = checkAcyclic();
        if (!s.ok()) return s;
        p_.numFunctions = n_;
        // Set again because readFunction raises maxArity_ to the longest scope it read, which in
        // the straight order need not match a declared parent count.
        p_.maxArity = maxArity_;
        p_.names.variables = std::move(names_);
        for (int j = 0; j < n_; ++j)
            if (observed_[j] >= 0) p_.setEvidence(j, observed_[j]);
        return {};
    }

  private:
    LoadStatus readHeader() {
        std::string_view l;
        // Lines starting with 'c' are skipped. The first line that is empty or starts with any
        // other character is the title, and its content is ignored.
        do {
            if (!cursor_.nextLine(l)) return complaint_.atEnd("before its title line");
        } while (!l.empty() && l.front() == 'c');
        if (!cursor_.nextLine(l)) return complaint_.atEnd("before the table-order line");
        const std::vector<std::string_view> order = fieldsAfterTag(l);
        if (order.empty())
            return complaint_.atLine(cursor_.line() - 1,
                                     "the table-order line must hold a letter and lsb or msb");
        // Only a first field of exactly "lsb" selects the straight order; "msb" or any other word
        // selects the transposed order.
        straight_ = order[0] == "lsb";
        // The evidence line is optional and recognised only by its tag. Evidence mode is on only
        // when its first field is "yes".
        if (cursor_.peek() == 'e') {
            cursor_.nextLine(l);
            const std::vector<std::string_view> evidence = fieldsAfterTag(l);
            evidenceMode_ = !evidence.empty() && evidence[0] == "yes";
        }
        if (!cursor_.nextLine(l)) return complaint_.atEnd("before the number of variables");
        long count = 0;
        if (!leadingInteger(l, count))
            return complaint_.atLine(cursor_.line() - 1, "Problem has to start with #variables");
        if (count < 1)
            return complaint_.atLine(
                cursor_.line() - 1,
                "the number of variables is " + std::to_string(count) + ", it must be at least 1");
        n_ = static_cast<int>(count);
        // An optional line tagged 'l' is skipped unread.
        if (cursor_.peek() == 'l') cursor_.nextLine(l);
        return {};
    }

    LoadStatus readVariables() {
        std::string_view l;
        for (int j = 0; j < n_; ++j) {
            if (!cursor_.nextLine(l))
                return complaint_.atEnd("after " + std::to_string(j) + " of " + std::to_string(n_) +
                                        " variable lines");
            LoadStatus s = readVariable(j, cursor_.line() - 1, fieldsAfterTag(l));
            if (!s.ok()) return s;
        }
        return {};
    }

    LoadStatus readVariable(int j, int line, const std::vector<std::string_view>& fields) {
        // Without evidence the integers are number, domain and parents (3); with evidence an
        // observation comes third (4). The name follows them, and any further fields are ignored.
        const size_t ints = evidenceMode_ ? 4 : 3;
        int values[4] = {0, 0, 0, 0};
        bool good = fields.size() >= ints + 1;
        for (size_t i = 0; good && i < ints; ++i) good = parseInt(fields[i], values[i]);
        if (!good)
            return complaint_.atLine(
                line, evidenceMode_
                          ? "Reading variable line failed: it has to consist of a v, four "
                            "integers (var_num, dom.size, observation, num. parents) and a "
                            "string (varname)"
                          : "Reading variable line failed: it has to consist of a v, three "
                            "integers (var_num, dom.size, num. parents) and a string (varname)");
        const int number = values[0];
        const int domain = values[1];
        const int observation = evidenceMode_ ? values[2] : -1;
        // The parent count is the last integer: values[2] without evidence mode and values[3] with
        // it.
        const int parents = values[ints - 1];
        const std::string var = "variable number " + std::to_string(number);
        if (domain < 1)
            return complaint_.atLine(
                line, "domain size " + std::to_string(domain) + " of " + var + " is below 1");
        if (parents < 0)
            return complaint_.atLine(
                line, "parent count " + std::to_string(parents) + " of " + var + " is below 0");
        // Only the upper bound is checked. A negative observation is accepted and means
        // "unobserved" (it is stored as -1 below).
        if (observation >= domain)
            return complaint_.atLine(line,
                                     var + ": observed value " + outsideRange(observation, domain));
        // Variable numbers are arbitrary keys and may be sparse or unordered; j is the index in
        // file order. The error message gives 1-based variable-line positions.
        auto [it, added] = indexOf_.emplace(number, j);
        if (!added)
            return complaint_.atLine(line, var + " is used twice (variable lines " +
                                               std::to_string(it->second + 1) + " and " +
                                               std::to_string(j + 1) + ")");
        domains_.push_back(domain);
        declaredParents_.push_back(parents);
        observed_.push_back(observation < 0 ? -1 : observation);
        names_.emplace_back(fields[ints]);
        if (domain > maxDomain_) maxDomain_ = domain;
        // A variable's own table holds its parents plus itself, hence parents + 1.
        if (parents + 1 > maxArity_) maxArity_ = parents + 1;
        return {};
    }

    // Maps a variable number of a function line to its variable index.
    bool lookUp(std::string_view token, int line, int& index, LoadStatus& error) const {
        int number = 0;
        if (!parseInt(token, number)) {
            // Errors leave through the out-parameter, so a caller can tell a failed lookup from a
            // successful one by the return value alone.
            error = complaint_.atLine(
                line, "variable number " + quoted(token) + " in a function line is not an integer");
            return false;
        }
        auto it = indexOf_.find(number);
        if (it == indexOf_.end()) {
            error = complaint_.atLine(
                line, "variable number " + std::to_string(number) + " has no variable line");
            return false;
        }
        index = it->second;
        return true;
    }

    LoadStatus readScope(int line, const std::vector<std::string_view>& fields,
                         std::vector<int>& scope, int& child) {
        LoadStatus error;
        if (fields.empty()) return complaint_.atLine(line, "the function line names no variable");
        // Straight order: the fields are the scope as written, with the child last. The parent
        // count of the variable line is not checked here.
        if (straight_) {
            for (std::string_view token : fields) {
                int v = 0;
                if (!lookUp(token, line, v, error)) return error;
                scope.push_back(v);
            }
            child = scope.back();
        } else {
            // Transposed order: the child comes first and must be followed by exactly its declared
            // parents. It is appended after them, so in both orders the scope ends with the child.
            if (!lookUp(fields[0], line, child, error)) return error;
            const int declared = declaredParents_[child];
            const int listed = static_cast<int>(fields.size()) - 1;
            if (listed != declared)
                return complaint_.atLine(
                    line, "the function line of variable number " + std::string(fields[0]) +
                              " lists " + std::to_string(listed) +
                              " parents, its variable line declares " + std::to_string(declared));
            for (int i = 1; i <= declared; ++i) {
                int v = 0;
                if (!lookUp(fields[i], line, v, error)) return error;
                scope.push_back(v);
            }
            scope.push_back(child);
        }
        // A quadratic scan, which stays cheap for scopes of a few variables.
        for (size_t i = 0; i < scope.size(); ++i)
            for (size_t k = 0; k < i; ++k)
                if (scope[i] == scope[k])
                    return complaint_.atLine(line, "a variable appears twice in the function line");
        return {};
    }

    LoadStatus readFunction(int f) {
        const std::string which = "function " + std::to_string(f + 1);
        std::string_view l;
        // Blank lines before a function line are skipped; its tag character is never checked.
        do {
            if (!cursor_.nextLine(l))
                return complaint_.atEnd("before the line of " + which + " of " +
                                        std::to_string(n_));
        } while (isBlankLine(l));
        const int line = cursor_.line() - 1;
        std::vector<int> scope;
        int child = 0;
        LoadStatus s = readScope(line, fieldsAfterTag(l), scope, child);
        if (!s.ok()) return s;
        long long size = 1;
        // The bound is checked after each multiplication, so the long long product cannot run far
        // past kMaxTableEntries before it is rejected.
        for (int v : scope) {
            size *= domains_[v];
            if (size > kMaxTableEntries)
                return complaint_.atLine(line, "the table of " + which + " would have more than " +
                                                   std::to_string(kMaxTableEntries) + " entries");
        }
        // Grow with what the file really holds, so a short file cannot make
        // the reader claim the memory its header announces.
        std::vector<double> values;
        values.reserve(static_cast<size_t>(std::min(size, 1LL << 16)));
        std::string_view token;
        // Values are read as free tokens, so a table may span any number of lines.
        for (long long k = 0; k < size; ++k) {
            double x = 0;
            if (!cursor_.nextToken(token))
                return complaint_.atEnd("inside the table of " + which + " (" + std::to_string(k) +
                                        " of " + std::to_string(size) + " values read)");
            if (!parseReal(token, x))
                return complaint_.atLine(cursor_.line(), quoted(token) + " in the table of " +
                                                             which + " is not a finite number");
            // Zero is accepted; only negative values are rejected.
            if (x < 0)
                return complaint_.atLine(
                    cursor_.line(), quoted(token) + " in the table of " + which + " is negative");
            values.push_back(x);
        }
        std::vector<double> table;
        if (straight_) {
            table = std::move(values);
        } else {
            // The transposed order lists the child slowest.
            table.resize(values.size());
            // A file index k = c*u + r (child value c, parent combination r) moves to r*d + c,
            // where the child varies fastest. For example, with d = 2 and u = 3, k = 4 gives r =
            // 1, c = 1 and table index 3.
            const long long d = domains_[child];
            const long long u = size / d;
            for (long long k = 0; k < size; ++k)
                table[static_cast<size_t>((k % u) * d + k / u)] = values[static_cast<size_t>(k)];
        }
        // The next function line is read as a whole line: finish this one.
        const int lastLine = cursor_.line();
        // nextLine consumes the rest of the line that held the last value; that rest must be
        // blank. Running out of input here is fine, since it ends the last table.
        if (cursor_.nextLine(l) && !isBlankLine(l))
            return complaint_.atLine(
                lastLine, "text after the last value of the table of " + which + ": " + quoted(l));
        // Edges run from each scope variable before the last one to the child, in (parent, child)
        // order; checkAcyclic reads them.
        for (size_t i = 0; i + 1 < scope.size(); ++i) parentEdges_.push_back({scope[i], child});
        if (static_cast<int>(scope.size()) > maxArity_) maxArity_ = static_cast<int>(scope.size());
        // The function's index is its position f among the function lines, not the child's
        // variable index.
        auto function = std::make_unique<Function>(f, std::move(scope), std::move(table));
        function->kind = 0;
        function->setOwner(&p_);
        p_.addFunction(std::move(function));
        return {};
    }

    // The parents of a function line (in the straight order: every scope
    // variable before the last) point to its child; a network has no
    // directed cycle.
    LoadStatus checkAcyclic() const {
        // A negative result means there is no cycle; otherwise the result is the index of some
        // variable on a cycle.
        const int cyclic = variableOnCycle(n_, parentEdges_);
        if (cyclic < 0) return {};
        return complaint_.general("the parents form a cycle through variable number " +
                                  std::to_string(numberOf(cyclic)));
    }

    int numberOf(int index) const {
        // Inverts indexOf_ by a linear scan. If no number maps to the index, the index itself is
        // returned.
        for (const auto& [number, j] : indexOf_)
            if (j == index) return number;
        return index;
    }

    Complaint complaint_;
    TextCursor cursor_;
    Problem& p_;
    bool straight_ = false;
    bool evidenceMode_ = false;
    int n_ = 0;
    // Starts at -1 and is overwritten by the first variable line; readHeader guarantees there is
    // at least one.
    int maxDomain_ = -1;
    int maxArity_ = 0;
    std::vector<int> domains_;
    std::vector<int> declaredParents_;
    std::vector<int> observed_;
    std::vector<std::string> names_;
    std::unordered_map<int, int> indexOf_;  // variable number -> index
    std::vector<std::pair<int, int>> parentEdges_;
};

}  // namespace

LoadStatus readBayesText(Problem& p, const std::string& fileName) {
    std::string text;
    // Every read failure is reported as kFileNotFound, whatever the cause.
    if (!readWholeFile(fileName, text))
        return {LoadStatus::kFileNotFound, fileName + ": cannot be opened"};
    return BayesTextReader(fileName, std::move(text), p).read();
}
