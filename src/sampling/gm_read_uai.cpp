/*
 * Reads a UAI 2008 network in three passes over one TokenReader, so line numbers run on through
 * the whole file. readHeader sets the model type and the domains, readScopes reads every scope,
 * and readTables reads one table per scope, checking its length against the product of the domain
 * sizes. Everything is built in a fresh GM that replaces *this only when all three passes succeed;
 * on failure the reader's line-numbered message becomes the error.
 */
#include <algorithm>
#include <climits>

#include "sampling/gm.h"
#include "sampling/token_reader.h"

namespace {

// Table sizes above this cannot fit in any file the reader could hold, so a
// larger product of domain sizes is simply a mismatch.
constexpr long long kMaxTableSize = 1LL << 38;

bool readHeader(TokenReader& in, GM& model) {
    std::string_view token;
    if (!in.next(token)) {
        return in.fail("the file is empty; expected BAYES or MARKOV");
    }
    if (token == "BAYES") {
        model.type = GmType::Bayes;
    } else if (token == "MARKOV") {
        model.type = GmType::Markov;
    } else {
        return in.expected("BAYES or MARKOV", token);
    }
    long long numVars = 0;
    // At most kMaxValues variables are allowed, since each domain holds at least one value.
    if (!in.nextInt("the number of variables", 0, GM::kMaxValues, numVars)) {
        return false;
    }
    long long totalValues = 0;
    for (long long i = 0; i < numVars; ++i) {
        long long size = 0;
        if (!in.nextInt("a domain size", 1, GM::kMaxValues, size)) {
            return false;
        }
        totalValues += size;
        // Example: two domains of 2^23 values reach the limit exactly; one more value fails.
        if (totalValues > GM::kMaxValues) {
            return in.fail("the domains hold more than " + std::to_string(GM::kMaxValues) +
                           " values in all");
        }
        GmVariable var;
        var.id = (int)i;
        var.domain = ValueRange((int)size);
        model.variables.push_back(std::move(var));
    }
    return true;
}

// Reads every scope; seen is scratch marking the variables of the current one.
bool readScopes(TokenReader& in, size_t textSize, GM& model) {
    long long numFunctions = 0;
    if (!in.nextInt("the number of functions", 0, INT_MAX, numFunctions)) {
        return false;
    }
    const long long numVars = (long long)model.variables.size();
    // The reservation is capped by the text size, so a huge declared count in a short file cannot
    // force a huge allocation.
    model.functions.reserve((size_t)std::min<long long>(numFunctions, (long long)textSize / 2));
    std::vector<long long> seen(model.variables.size(), -1);
    for (long long f = 0; f < numFunctions; ++f) {
        long long size = 0;
        // The upper bound is numVars because a scope's variables must be distinct.
        if (!in.nextInt("a scope size", 0, numVars, size)) {
            return false;
        }
        GmFunction function;
        for (long long k = 0; k < size; ++k) {
            long long var = 0;
            if (!in.nextInt("a scope variable", 0, numVars - 1, var)) {
                return false;
            }
            // seen holds the index of the last function that used each variable, so it never needs
            // clearing. Example: in function 5, "3 3" finds seen[3] == 5 on the second 3.
            if (seen[var] == f) {
                return in.fail("variable " + std::to_string(var) +
                               " appears twice in the scope of function " + std::to_string(f));
            }
            seen[var] = f;
            function.scope.push_back((int)var);
        }
        model.functions.push_back(std::move(function));
    }
    return true;
}

long long cappedTableSize(const GM& model, const std::vector<int>& scope) {
    long long size = 1;
    for (int var : scope) {
        // Capping each step keeps the product below 2^38 + 1 times 2^24, which is under 2^63, so
        // it never overflows. An empty scope gives 1.
        size = std::min(size * (long long)model.variables[var].domain.size(), kMaxTableSize + 1);
    }
    return size;
}

bool readTables(TokenReader& in, GM& model) {
    for (size_t f = 0; f < model.functions.size(); ++f) {
        GmFunction& function = model.functions[f];
        long long entries = 0;
        if (!in.nextInt("a table size", 0, kMaxTableSize, entries)) {
            return false;
        }
        long long needed = cappedTableSize(model, function.scope);
        // A capped size exceeds kMaxTableSize, which nextInt already refused for entries, so an
        // oversized scope always reports a mismatch.
        if (entries != needed) {
            return in.fail("function " + std::to_string(f) + " has " + std::to_string(entries) +
                           " table entries but its scope needs " + std::to_string(needed));
        }
        for (long long e = 0; e < entries; ++e) {
            double value = 0.0;
            if (!in.nextNonNegative("a non-negative table entry", value)) {
                return false;
            }
            function.table.push_back(value);
        }
    }
    std::string_view token;
    // Any token after the last table fails the read.
    if (in.next(token)) {
        return in.expected("the end of the file after the last table", token);
    }
    return true;
}

}  // namespace

bool GM::readUAI08(const char* path, std::string* error) {
    std::string text;
    std::string why;
    GM parsed;
    // A file that cannot be read gets this reason, without a line number.
    if (!readWholeFile(path, text)) {
        why = "cannot open the file";
    } else {
        TokenReader in(text);
        if (readHeader(in, parsed) && readScopes(in, text.size(), parsed) &&
            readTables(in, parsed)) {
            *this = std::move(parsed);
            return true;
        }
        why = in.error();
    }
    if (error != nullptr) {
        *error = why;
    }
    return false;
}
