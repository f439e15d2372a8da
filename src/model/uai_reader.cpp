/*
 * Loads a model in the UAI text format into a Problem, and afterwards an evidence file when one is
 * named. UaiReader reads the variable count, every domain size, every scope and then every table,
 * in that order, checks each number as it arrives and stops at the first error with a message that
 * names the file and line. The Problem is written only by install, which runs once the whole file
 * has passed, so a failed read leaves it as it was. Evidence is read after the model because its
 * pairs are checked against the loaded variables and domains.
 */
#include "model/uai_reader.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/text_input.h"

namespace {

// Keeps everything read from one file in its own vectors until install moves it into p_.
class UaiReader {
  public:
    UaiReader(const std::string& fileName, std::string text, Problem& p)
        : complaint_(fileName), cursor_(std::move(text)), p_(p) {}

    LoadStatus read() {
        std::string_view token;
        // The header token is skipped here; isUaiText is what recognizes it.
        cursor_.nextToken(token);  // the header, checked by the caller
        // A model needs at least one variable; a model may have no tables.
        LoadStatus s = readCount("the number of variables", 1, n_);
        if (s.ok()) s = readDomains();
        if (s.ok()) s = readCount("the number of tables", 0, tables_);
        // Every scope comes before any table in the file, so the two loops run one after the
        // other, and readTable checks each entry count against the size readScope computed.
        for (int f = 0; f < tables_ && s.ok(); ++f) s = readScope(f);
        for (int f = 0; f < tables_ && s.ok(); ++f) s = readTable(f);
        if (!s.ok()) return s;
        // Any token after the last table fails the read, instead of being ignored.
        if (cursor_.nextToken(token))
            return complaint_.atLine(cursor_.line(),
                                     "unexpected " + quoted(token) + " after the last table");
        s = checkUntabledDomains();
        if (!s.ok()) return s;
        install();
        return {};
    }

  private:
    LoadStatus readInt(const std::string& what, int& out) {
        std::string_view token;
        if (!cursor_.nextToken(token)) return complaint_.atEnd("before " + what);
        if (!parseInt(token, out))
            return complaint_.atLine(cursor_.line(),
                                     what + " " + quoted(token) + " is not an integer");
        return {};
    }

    LoadStatus readCount(const std::string& what, int least, int& out) {
        LoadStatus s = readInt(what, out);
        // For example, a domain size of 0 fails with "... is 0, it must be at least 1".
        if (s.ok() && out < least)
            return complaint_.atLine(cursor_.line(), what + " is " + std::to_string(out) +
                                                         ", it must be at least " +
                                                         std::to_string(least));
        return s;
    }

    LoadStatus readDomains() {
        // Grown as the sizes are read: a short file that declares a huge
        // count fails at its end instead of allocating for the count.
        domains_.clear();
        domains_.reserve(static_cast<size_t>(std::min(n_, 1 << 16)));
        for (int i = 0; i < n_; ++i) {
            int d = 0;
            LoadStatus s = readCount("the domain size of variable " + std::to_string(i), 1, d);
            if (!s.ok()) return s;
            domains_.push_back(d);
        }
        return {};
    }

    LoadStatus readScope(int f) {
        const std::string table = "table " + std::to_string(f);
        int k = 0;
        LoadStatus s = readCount("the scope size of " + table, 0, k);
        if (!s.ok()) return s;
        std::vector<int> scope;
        long long entries = 1;
        for (int j = 0; j < k; ++j) {
            int v = 0;
            s = readInt("a scope variable of " + table, v);
            if (!s.ok()) return s;
            if (v < 0 || v >= n_)
                return complaint_.atLine(cursor_.line(),
                                         table + ": scope variable " + outsideRange(v, n_));
            // A variable listed twice in one scope is rejected.
            if (std::find(scope.begin(), scope.end(), v) != scope.end())
                return complaint_.atLine(cursor_.line(),
                                         table + " lists variable " + std::to_string(v) + " twice");
            scope.push_back(v);
            // entries is the product of the domain sizes read so far; it is checked after each
            // factor, so a long scope fails as soon as the product passes kMaxTableEntries.
            // Domains 2 and 3 give 6 entries.
            entries *= domains_[v];
            if (entries > kMaxTableEntries)
                return complaint_.atLine(cursor_.line(), table + " would have more than " +
                                                             std::to_string(kMaxTableEntries) +
                                                             " entries");
        }
        scopes_.push_back(std::move(scope));
        // A scope of no variables keeps 1 entry: a constant table.
        sizes_.push_back(entries);
        return {};
    }

    LoadStatus readTable(int f) {
        const std::string table = "table " + std::to_string(f);
        int count = 0;
        LoadStatus s = readInt("the entry count of " + table, count);
        if (!s.ok()) return s;
        // The declared count must equal the product from the scope: a table over domains 2 and 3
        // must declare 6.
        if (count != sizes_[f])
            return complaint_.atLine(cursor_.line(), table + " has " + std::to_string(count) +
                                                         " entries, its scope needs " +
                                                         std::to_string(sizes_[f]));
        std::vector<double> values;
        // Capped like the domains, so a table that declares many entries grows only as real
        // entries are read.
        values.reserve(static_cast<size_t>(std::min(sizes_[f], 1LL << 16)));
        std::string_view token;
        for (int e = 0; e < count; ++e) {
            double x = 0;
            if (!cursor_.nextToken(token))
                return complaint_.atEnd("inside " + table + " (" + std::to_string(e) + " of " +
                                        std::to_string(count) + " entries read)");
            if (!parseReal(token, x))
                return complaint_.atLine(
                    cursor_.line(), quoted(token) + " in " + table + " is not a finite number");
            // Zero entries are allowed; only negative values fail.
            if (x < 0)
                return complaint_.atLine(cursor_.line(),
                                         quoted(token) + " in " + table + " is negative");
            values.push_back(x);
        }
        values_.push_back(std::move(values));
        return {};
    }

    LoadStatus checkUntabledDomains() const {
        // Marks each variable that appears in at least one scope.
        std::vector<bool> inTable(n_, false);
        for (const auto& scope : scopes_)
            for (int v : scope) inTable[v] = true;
        // The message is tagged with the current line, which by now is the end of the file.
        if (std::optional<std::string> problem = untabledValuesProblem(domains_, inTable))
            return complaint_.atLine(cursor_.line(), *problem);
        return {};
    }

    // Tables over no variable are constant factors. Multiplied into another
    // table they would leave the double range (1e-200 times an entry of
    // 1e-300), so each stays a constant function that preprocessing folds
    // into the scaled global constant. A zero factor makes every assignment
    // impossible: it zeroes the first table instead, so that the zeros'
    // propagation sees the impossibility as it sees any other.
    void install() {
        p_.numVars = n_;
        // n_ is at least 1, so domains_ is not empty here.
        p_.maxDomainSize = *std::max_element(domains_.begin(), domains_.end());
        p_.allocateVariableArrays();
        p_.domainSizes = domains_;
        std::vector<size_t> kept, constants;
        bool zeroConstant = false;
        for (size_t f = 0; f < scopes_.size(); ++f) {
            if (!scopes_[f].empty())
                kept.push_back(f);
            else if (values_[f][0] > 0)
                constants.push_back(f);
            else
                zeroConstant = true;
        }
        // A table of ones changes no product, and it gives the zero fill below a table to write
        // into.
        if (kept.empty() && (zeroConstant || !constants.empty())) {
            // The model keeps a table, as a model with a scope always has.
            scopes_.push_back({0});
            values_.emplace_back(static_cast<size_t>(domains_[0]), 1.0);
            kept.push_back(scopes_.size() - 1);
        }
        if (zeroConstant) {
            // Once everything is zero, the positive constants no longer matter and are dropped.
            std::fill(values_[kept.front()].begin(), values_[kept.front()].end(), 0.0);
            constants.clear();
        }
        p_.maxArity = 0;
        // Tables with a scope come first, in file order, then the constants; each gets the next
        // index in p_.functions as its id.
        kept.insert(kept.end(), constants.begin(), constants.end());
        for (size_t f : kept) {
            auto fn = std::make_unique<Function>(static_cast<int>(p_.functions.size()),
                                                 std::move(scopes_[f]), std::move(values_[f]));
            fn->kind = 0;
            fn->setOwner(&p_);
            p_.maxArity = std::max(p_.maxArity, fn->arity);
            p_.addFunction(std::move(fn));
        }
        p_.numFunctions = static_cast<int>(p_.functions.size());
    }

    Complaint complaint_;
    TextCursor cursor_;
    Problem& p_;
    int n_ = 0;
    int tables_ = 0;
    std::vector<int> domains_;
    std::vector<std::vector<int>> scopes_;
    std::vector<long long> sizes_;
    std::vector<std::vector<double>> values_;
};

}  // namespace

bool isUaiText(std::string_view text) {
    std::string_view token;
    // Only the first token is looked at; it must be BAYES or MARKOV.
    if (!TextCursor::takeToken(text, token)) return false;
    return token == "BAYES" || token == "MARKOV";
}

LoadStatus readUai(Problem& p, const std::string& fileName, std::string text,
                   const std::string* evidenceFileName) {
    // Evidence is read only after the model has loaded, since its pairs are checked against the
    // model's variables and domains.
    LoadStatus s = UaiReader(fileName, std::move(text), p).read();
    if (!s.ok() || evidenceFileName == nullptr) return s;
    return readUaiEvidence(p, *evidenceFileName);
}

LoadStatus readUaiEvidence(Problem& p, const std::string& fileName) {
    const Complaint complaint(fileName);
    std::string text;
    if (!readWholeFile(fileName, text)) return complaint.general("cannot be opened");
    TextCursor cursor(std::move(text));
    std::vector<int> chosen(p.numVars, -1);
    std::string_view token;
    // The file is read as blocks, each a pair count followed by that many variable-value pairs,
    // until no token is left. All blocks share chosen, so conflicting values in different blocks
    // are rejected too; an empty file sets no evidence.
    while (cursor.nextToken(token)) {
        int k = 0;
        // A count that is not an integer, or is negative, fails the read.
        if (!parseInt(token, k) || k < 0)
            return complaint.atLine(cursor.line(), "the pair count " + quoted(token) +
                                                       " is not an integer of 0 or more");
        for (int j = 0; j < k; ++j) {
            // The file ends before the pairs its count announced.
            if (!cursor.nextToken(token))
                return complaint.atEnd("after " + std::to_string(j) + " of " + std::to_string(k) +
                                       " pairs");
            LoadStatus s = readEvidencePair(cursor, complaint, p, token, chosen);
            if (!s.ok()) return s;
        }
    }
    // Evidence is applied only once the whole file is valid, so a bad file sets none of it.
    applyEvidence(p, chosen);
    return {};
}

std::optional<std::string> untabledValuesProblem(const std::vector<int>& domains,
                                                 const std::vector<bool>& inTable) {
    long long total = 0;
    // Sums the domain sizes of variables in no table: with domains 2, 3 and 4 and only the first
    // in a table, the total goes to 3 and then 7. It fails at the first variable that pushes the
    // total past kMaxUntabledValues and names that variable.
    for (size_t v = 0; v < domains.size(); ++v) {
        if (inTable[v]) continue;
        total += domains[v];
        if (total > kMaxUntabledValues)
            return "variable " + std::to_string(v) +
                   " is in no table, and the variables in no table have more than " +
                   std::to_string(kMaxUntabledValues) + " values in all";
    }
    return std::nullopt;
}
