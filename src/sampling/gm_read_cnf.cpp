#include <algorithm>
#include <climits>

#include "sampling/gm.h"
#include "sampling/token_reader.h"

namespace {

// Reads the clauses that follow the header. A '%' token, which some
// benchmark collections put after the last clause, ends the file.
bool readClauses(TokenReader& in, long long numVars, long long numClauses, size_t textSize,
                 std::vector<std::vector<Lit>>& clauses) {
    clauses.reserve((size_t)std::min<long long>(numClauses, (long long)textSize / 2));
    std::vector<Lit> clause;
    std::string_view token;
    while (in.next(token) && token != "%") {
        long long literal = 0;
        if (!parseInteger(token, literal)) {
            return in.expected("a literal", token);
        }
        if (literal < -numVars || literal > numVars) {
            return in.fail("literal " + std::to_string(literal) +
                           " names no variable (the file declares " + std::to_string(numVars) +
                           ")");
        }
        if (literal == 0) {
            if ((long long)clauses.size() == numClauses) {
                return in.fail("more clauses than the " + std::to_string(numClauses) + " declared");
            }
            clauses.push_back(clause);
            clause.clear();
        } else {
            Var var = (Var)(literal > 0 ? literal - 1 : -literal - 1);
            clause.push_back(Lit(var, literal < 0));
        }
    }
    if (!clause.empty()) {
        return in.fail("the last clause does not end with 0");
    }
    if ((long long)clauses.size() != numClauses) {
        return in.fail("the file holds " + std::to_string(clauses.size()) + " of the " +
                       std::to_string(numClauses) + " clauses it declares");
    }
    return true;
}

// Returns 1 for a good clause file, 0 for a file that is not a clause file,
// -1 for a broken one (reason in error).
int parseCnf(const std::string& text, GM& model, std::string& error) {
    TokenReader in(text, 'c');
    std::string_view token;
    if (!in.next(token) || token != "p" || !in.next(token) || token != "cnf") {
        return 0;
    }
    long long numVars = 0;
    long long numClauses = 0;
    if (!in.nextInt("the number of variables", 0, GM::kMaxValues / 2, numVars)) {
        error = in.error();
        return -1;
    }
    // Variables that no clause names cost no bytes of the file but memory
    // each, so a short file may not declare millions of them.
    const long long maxVars = (1LL << 16) + 8 * (long long)text.size();
    if (numVars > maxVars) {
        in.fail("the file declares " + std::to_string(numVars) + " variables; a clause file of " +
                std::to_string(text.size()) + " bytes may declare at most " +
                std::to_string(maxVars) + " (65536 and 8 per byte)");
        error = in.error();
        return -1;
    }
    if (!in.nextInt("the number of clauses", 0, INT_MAX, numClauses) ||
        !readClauses(in, numVars, numClauses, text.size(), model.clauses)) {
        error = in.error();
        return -1;
    }
    model.type = GmType::Clauses;
    model.variables.resize((size_t)numVars);
    for (int i = 0; i < (int)numVars; ++i) {
        model.variables[i].id = i;
        model.variables[i].domain = ValueRange(2);
    }
    return 1;
}

}  // namespace

bool GM::readCNF(const char* path, std::string* error) {
    std::string text;
    if (!readWholeFile(path, text)) {
        return false;
    }
    GM parsed;
    std::string why;
    int status = parseCnf(text, parsed, why);
    if (status < 0 && error != nullptr) {
        *error = why;
    }
    if (status <= 0) {
        return false;
    }
    *this = std::move(parsed);
    return true;
}
