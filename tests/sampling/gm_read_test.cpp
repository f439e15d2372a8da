/*
 * Tests GM's two file readers: readCNF for clause files and readUAI08 for BAYES and MARKOV
 * networks. Good files are checked for type, domain sizes, scopes, tables and clauses. Broken
 * files go through expectRejected, which requires the expected message inside the error and an
 * untouched model. For readCNF, false with an empty error marks a file that is not a clause file
 * at all, as distinct from a broken one.
 */
#include <gtest/gtest.h>

#include "sampling/gm.h"
#include "support/scratch_dir.h"

namespace {

std::vector<size_t> domainSizes(const GM& model) {
    std::vector<size_t> sizes;
    for (const GmVariable& var : model.variables) {
        sizes.push_back(var.domain.size());
    }
    return sizes;
}

std::vector<int> values(const ValueRange& domain) {
    std::vector<int> out;
    for (int v : domain) {
        out.push_back(v);
    }
    return out;
}

// A model that a failed read must leave as it was.
GM oneVariableModel() {
    GM model;
    model.type = GmType::Markov;
    // A Markov type, one three-valued variable and no clauses differ from anything the test files
    // would produce, so a partial read shows up.
    model.variables.push_back(GmVariable{0, ValueRange(3), INVALID_VALUE});
    return model;
}

struct BadFile {
    const char* name;
    const char* text;
    const char* message;  // part of the reader's error
};

// Feeds each file to the reader, which must refuse it with the message and
// leave the model it reads into as it was.
template <size_t N>
void expectRejected(bool (GM::*read)(const char*, std::string*), const BadFile (&files)[N]) {
    // One directory serves every case, and each case rewrites the same file name "bad".
    ScratchDir dir;
    for (const BadFile& f : files) {
        SCOPED_TRACE(f.name);
        GM model = oneVariableModel();
        std::string error;
        // read is a pointer to a member function, so one routine checks both readers.
        EXPECT_FALSE((model.*read)(dir.write("bad", f.text).c_str(), &error));
        // Only part of the error must match, so line prefixes may be left out of the expected
        // text; the full error is printed on failure.
        EXPECT_NE(error.find(f.message), std::string::npos) << error;
        EXPECT_EQ(model.type, GmType::Markov);
        EXPECT_EQ(domainSizes(model), (std::vector<size_t>{3}));
        EXPECT_TRUE(model.clauses.empty());
    }
}

}  // namespace

TEST(GmReadCnf, ReadsClausesAcrossLinesWithComments) {
    ScratchDir dir;
    // A clause may span lines, and comment lines between clauses are skipped: "2" and "3 -1 0"
    // form one clause, and the lone trailing 0 is a third, empty clause.
    std::string file = dir.write("f.cnf",
                                 "c a comment\n"
                                 "p cnf 3 3\n"
                                 "1 -3 0\n"
                                 "c between clauses\n"
                                 "2\n 3 -1 0 0\n");
    GM model;
    std::string error;
    ASSERT_TRUE(model.readCNF(file.c_str(), &error)) << error;
    EXPECT_EQ(model.type, GmType::Clauses);
    EXPECT_EQ(domainSizes(model), (std::vector<size_t>{2, 2, 2}));
    EXPECT_EQ(values(model.variables[1].domain), (std::vector<int>{0, 1}));
    EXPECT_TRUE(model.functions.empty());
    ASSERT_EQ(model.clauses.size(), 3u);
    // A literal k names variable k-1 and a minus sign sets the sign: 1 becomes Lit(0, false) and
    // -3 becomes Lit(2, true).
    EXPECT_EQ(model.clauses[0], (std::vector<Lit>{Lit(0, false), Lit(2, true)}));
    EXPECT_EQ(model.clauses[1], (std::vector<Lit>{Lit(1, false), Lit(2, false), Lit(0, true)}));
    EXPECT_TRUE(model.clauses[2].empty());
}

TEST(GmReadCnf, PercentSignEndsTheClauses) {
    ScratchDir dir;
    // The 0 after % would make a second clause beyond the one declared, yet the read succeeds with
    // one clause, so % ends the reading.
    std::string file = dir.write("f.cnf", "p cnf 2 1\n1 2 0\n%\n0\n");
    GM model;
    ASSERT_TRUE(model.readCNF(file.c_str()));
    EXPECT_EQ(model.clauses.size(), 1u);
}

TEST(GmReadCnf, OtherFilesAreNotClauseFilesAndGiveNoError) {
    ScratchDir dir;
    const std::pair<const char*, const char*> files[] = {
        {"network", "MARKOV\n1\n2\n0\n"},
        {"empty", ""},
        {"comments only", "c nothing\n"},
        {"weighted", "p wcnf 2 1\n1 2 0\n"},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        GM model = oneVariableModel();
        std::string error;
        // An empty error with false separates files of another kind, including a wcnf header, from
        // malformed clause files.
        EXPECT_FALSE(model.readCNF(dir.write("f", text).c_str(), &error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(model.variables.size(), 1u);
    }
    GM model;
    // A missing file fails as well; the error pointer may be omitted.
    EXPECT_FALSE(model.readCNF(dir.path("missing").c_str()));
}

TEST(GmReadCnf, BrokenClauseFilesSayWhy) {
    const BadFile files[] = {
        {"literal beyond the variables", "p cnf 2 1\n1 3 0\n",
         "line 2: literal 3 names no variable"},
        {"negative literal beyond", "p cnf 2 1\n-3 0\n", "literal -3 names no variable"},
        {"too few clauses", "p cnf 2 2\n1 0\n", "holds 1 of the 2 clauses"},
        {"too many clauses", "p cnf 2 1\n1 0\n2 0\n", "line 3: more clauses than the 1 declared"},
        {"unfinished clause", "p cnf 2 1\n1 2\n", "does not end with 0"},
        {"word among literals", "p cnf 2 1\n1 x 0\n", "expected a literal, found 'x'"},
        {"header without counts", "p cnf\n", "the number of variables was expected"},
        {"negative clause count", "p cnf 2 -1\n",
         "expected the number of clauses from 0 to 2147483647, found '-1'"},
        {"millions of unused variables", "p cnf 8388608 0\n",
         "line 1: the file declares 8388608 variables; a clause file of 16 bytes may declare at "
         "most 65664"},
    };
    expectRejected(&GM::readCNF, files);
}

TEST(GmReadUai, ReadsABayesianNetwork) {
    ScratchDir dir;
    // Three variables with domains 2, 2 and 3 and scopes {0}, {0, 1} and {1, 2}. Each table has
    // the product of its scope's domain sizes as its entry count: 2, 4 and 2*3 = 6.
    std::string file = dir.write("net.uai",
                                 "BAYES\n3\n2 2 3\n3\n"
                                 "1 0\n2 0 1\n2 1 2\n\n"
                                 "2\n 0.4 0.6\n"
                                 "4\n 0.1 0.9\n 0.5 0.5\n"
                                 "6\n 0.2 0.3 0.5\n 1 0 0\n");
    GM model;
    std::string error;
    ASSERT_TRUE(model.readUAI08(file.c_str(), &error)) << error;
    EXPECT_EQ(model.type, GmType::Bayes);
    EXPECT_EQ(domainSizes(model), (std::vector<size_t>{2, 2, 3}));
    EXPECT_EQ(values(model.variables[2].domain), (std::vector<int>{0, 1, 2}));
    // No evidence is set, so the value stays INVALID_VALUE.
    EXPECT_EQ(model.variables[2].value, INVALID_VALUE);
    ASSERT_EQ(model.functions.size(), 3u);
    EXPECT_EQ(model.functions[2].scope, (std::vector<int>{1, 2}));
    EXPECT_EQ(model.functions[2].table, (std::vector<double>{0.2, 0.3, 0.5, 1, 0, 0}));
    EXPECT_TRUE(model.clauses.empty());
}

TEST(GmReadUai, ReadsAMarkovNetworkWithAConstantFunction) {
    ScratchDir dir;
    // Tokens need only whitespace between them. Function 0 has an empty scope and a one-entry
    // table. Function 1 covers domains 2 and 3, giving 6 entries, and the last entry uses exponent
    // notation.
    std::string file = dir.write("mrf.uai", "MARKOV 2 3 2 2 0 2 1 0 1 2.5 6 1 2 3 4 5 6e-1");
    GM model;
    std::string error;
    ASSERT_TRUE(model.readUAI08(file.c_str(), &error)) << error;
    EXPECT_EQ(model.type, GmType::Markov);
    EXPECT_TRUE(model.functions[0].scope.empty());
    EXPECT_EQ(model.functions[0].table, (std::vector<double>{2.5}));
    EXPECT_EQ(model.functions[1].scope, (std::vector<int>{1, 0}));
    EXPECT_DOUBLE_EQ(model.functions[1].table[5], 0.6);
}

TEST(GmReadUai, BrokenNetworksSayWhereAndWhy) {
    // Most messages name the line of the offending token. The domain-size bound and the
    // total-values bound share the same limit.
    const BadFile files[] = {
        {"unknown kind", "NETWORK 1 2 0", "line 1: expected BAYES or MARKOV, found 'NETWORK'"},
        {"empty", "", "the file is empty"},
        {"domain sizes run out", "MARKOV\n3\n2 2\n",
         "the file ends where a domain size was expected"},
        {"domain of no values", "MARKOV\n2\n2 0\n0\n",
         "line 3: expected a domain size from 1 to 16777216, found '0'"},
        {"fractional domain size", "MARKOV\n1\n2.5\n0\n", "expected a domain size, found '2.5'"},
        {"scope variable outside", "MARKOV\n2\n2 2\n1\n2 0 2\n4 1 1 1 1\n",
         "line 5: expected a scope variable from 0 to 1, found '2'"},
        {"negative scope variable", "MARKOV\n2\n2 2\n1\n1 -1\n2 1 1\n",
         "expected a scope variable from 0 to 1, found '-1'"},
        {"repeated scope variable", "MARKOV\n2\n2 2\n1\n2 1 1\n4 1 1 1 1\n",
         "variable 1 appears twice in the scope of function 0"},
        {"scopes run out", "BAYES\n2\n2 2\n2\n1 0\n",
         "the file ends where a scope size was expected"},
        {"table of the wrong size", "MARKOV\n2\n2 3\n1\n2 0 1\n4 1 1 1 1\n",
         "function 0 has 4 table entries but its scope needs 6"},
        {"entries run out", "MARKOV\n1\n3\n1\n1 0\n3 0.5 0.5\n",
         "the file ends where a non-negative table entry was expected"},
        {"entry not a number", "MARKOV\n1\n2\n1\n1 0\n2 0.5 abc\n", "found 'abc'"},
        {"negative entry", "MARKOV\n1\n2\n1\n1 0\n2 0.5 -0.5\n", "found '-0.5'"},
        {"text after the tables", "MARKOV\n1\n2\n1\n1 0\n2 0.5 0.5\n7\n",
         "line 7: expected the end of the file after the last table, found '7'"},
        {"more values than allowed", "MARKOV\n2\n16777216 1\n0\n",
         "more than 16777216 values in all"},
    };
    expectRejected(&GM::readUAI08, files);
    ScratchDir dir;
    std::string error;
    GM model;
    // A file that cannot be opened gets a fixed message rather than an empty error.
    EXPECT_FALSE(model.readUAI08(dir.path("missing.uai").c_str(), &error));
    EXPECT_EQ(error, "cannot open the file");
}
