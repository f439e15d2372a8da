/*
 * Tests load on the network-with-evidence format. The network file has a variable count, the
 * domain sizes and one parents line per variable, then a "/" line and one table per variable led
 * by its entry count, then optionally a "/" line and "index name" lines. The evidence file has
 * header lines up to one starting with "/", then a skipped line, then variable-value pairs. The
 * tests check the resulting Problem, the layouts that must be tolerated, and the one-line message,
 * naming the file and often the line, that each kind of malformed input produces.
 */
#include "model/loader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "model/function.h"
#include "model/problem.h"
#include "model/two_variables.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"

// The files these tests write land in a scratch directory of their own.
static ::testing::Environment* const ownDirectory =
    ::testing::AddGlobalTestEnvironment(new OwnDirectory("loader"));

namespace {

// Binary mode keeps the CRLF cases' carriage returns on their way to the loader. The name is
// returned so a call can stand where a path is expected.
std::string writeFile(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
}

// Two variables with domains 2 and 3: variable 0 has no parents and variable 1 has parent 0. The
// "/" before the tables follows.
const std::string kTwoVariablesHeader = "2\n2 3\n0\n1 0\n/\n";

// Problem(1) and loadTime -1 are starting values the loader must overwrite: this format sets model
// kind 0, and a successful load records a time of at least 0.
TEST(Loader, ReadsNetworkWithChildLastInScope) {
    Problem p(1);
    p.loadTime = -1;
    const std::string file = writeFile("two_variables.net", kTwoVariables);
    LoadStatus s = load(p, kFormatNetworkWithEvidence, file, nullptr);
    ASSERT_TRUE(s.ok()) << s.message;

    EXPECT_EQ(p.modelKind, 0);
    EXPECT_GE(p.loadTime, 0);
    EXPECT_EQ(p.numVars, 2);
    EXPECT_EQ(p.domainSizes, (std::vector<int>{2, 3}));
    EXPECT_EQ(p.maxDomainSize, 3);
    EXPECT_EQ(p.maxArity, 2);
    EXPECT_EQ(p.numFunctions, 2);
    ASSERT_EQ(p.functions.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(p.functions[i]->id, i);
        EXPECT_EQ(p.functions[i]->kind, 0);
        EXPECT_EQ(p.functions[i]->owner(), &p);
    }
    EXPECT_EQ(p.functions[0]->scope, std::vector<int>{0});
    // The child comes last in the scope, after its parents, so its three values run fastest in the
    // table: 0.1 0.2 0.7 is the row for x0 = 0.
    EXPECT_EQ(p.functions[1]->scope, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.functions[1]->table, (std::vector<double>{0.1, 0.2, 0.7, 0.3, 0.3, 0.4}));
    EXPECT_EQ(p.functions[1]->tableSize, 6);
    // (x0, x1) = (1, 2) is the last entry.
    p.setValue(0, 1);
    p.setValue(1, 2);
    EXPECT_EQ(p.functions[1]->evaluate(), 0.4);
    // Clearing restores the all -1 assignment that a fresh load leaves, which the check below
    // expects.
    p.clearAssignment();

    EXPECT_EQ(p.names.variable(0), "first");
    EXPECT_EQ(p.names.variable(1), "second");
    EXPECT_EQ(p.value, (std::vector<int>{-1, -1}));
    EXPECT_EQ(p.evidence, (std::vector<uint8_t>{0, 0}));
}

// The line after the "/" header line is skipped whatever it holds. The pairs that follow may span
// lines, may repeat a pair with the same value, and need no final line end.
TEST(Loader, ReadsEvidenceAfterItsHeader) {
    struct Case {
        std::string name;
        std::string text;
        std::vector<int> value;
    };
    // -1: no evidence on the variable.
    const std::vector<Case> cases = {
        {"pair_after_skipped_line", "/\n2\n1 2\n", {-1, 2}},
        {"skipped_line_holds_a_pair", "/\n1 2\n", {-1, -1}},
        {"same_pair_twice", "title\nmore\n/ header\n1 1\n0 1 1 2\n0 1\n", {1, 2}},
        {"header_only", "/\n", {-1, -1}},
        {"no_line_end", "/\n2\n1 1", {-1, 1}},
        {"crlf", "/\r\n1\r\n1 1\r\n", {-1, 1}},
    };
    const std::string net = writeFile("evidence_cases.net", kTwoVariables);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string evid = writeFile(c.name + ".evid", c.text);
        Problem p(0);
        LoadStatus s = load(p, kFormatNetworkWithEvidence, net, &evid);
        ASSERT_TRUE(s.ok()) << s.message;
        for (int v = 0; v < 2; ++v) {
            EXPECT_EQ(p.isEvidence(v), c.value[v] >= 0) << "variable " << v;
            EXPECT_EQ(p.getValue(v), c.value[v]) << "variable " << v;
        }
    }
}

// An evidence file beside the network with a matching name is not read unless its name is passed.
TEST(Loader, NoEvidenceWithoutEvidenceFileName) {
    const std::string net = writeFile("no_evidence.net", kTwoVariables);
    writeFile("no_evidence.evid", "/\n1\n0 1 1 1\n");
    Problem p(0);
    ASSERT_TRUE(load(p, kFormatNetworkWithEvidence, net, nullptr).ok());
    EXPECT_FALSE(p.isEvidence(0));
    EXPECT_FALSE(p.isEvidence(1));
}

// Each variant must load both tables unchanged. names counts the variables with a non-empty name,
// so both a "0" line without a name and a variable that is never listed leave an empty name.
TEST(Loader, ToleratesLayoutVariations) {
    struct Case {
        std::string name;
        std::string text;
        size_t names;
    };
    const std::string tables = "2\n0.4 0.6\n6\n0.1 0.2 0.7 0.3 0.3 0.4";
    // A line far longer than an ordinary line sits between the parents and the separator, together
    // with a "%" line, and must be skipped whole.
    const std::string longLine(120000, 'x');
    // lines_before_separators also puts free text between the last table and the names separator.
    // tables_across_lines shows that counts and entries are read as whitespace-separated tokens,
    // not by line.
    const std::vector<Case> cases = {
        {"no_names_section", kTwoVariablesHeader + tables + "\n", 0},
        {"no_names_no_line_end", kTwoVariablesHeader + tables, 0},
        {"short_names", kTwoVariablesHeader + tables + "\n/\n0 first\n", 1},
        {"names_without_name", kTwoVariablesHeader + tables + "\n/\n0\n1 second\n", 1},
        {"lines_before_separators",
         "2\n2 3\n0\n1 0\n" + longLine + "\n%\n/ tables\n" + tables + " \nfree text\n/\n0 a\n1 b\n",
         2},
        {"tables_across_lines", kTwoVariablesHeader + "2 0.4\n0.6 6 0.1\n0.2\n0.7 0.3 0.3 0.4\n",
         0},
        {"crlf",
         "2\r\n2 3\r\n0\r\n1 0\r\n/\r\n2\r\n0.4 0.6\r\n6\r\n0.1 0.2 0.7 0.3 0.3 0.4\r\n/\r\n0 "
         "a\r\n1 "
         "b\r\n",
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problem p(0);
        LoadStatus s =
            load(p, kFormatNetworkWithEvidence, writeFile(c.name + ".net", c.text), nullptr);
        ASSERT_TRUE(s.ok()) << s.message;
        ASSERT_EQ(p.numFunctions, 2);
        EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.4, 0.6}));
        EXPECT_EQ(p.functions[1]->table, (std::vector<double>{0.1, 0.2, 0.7, 0.3, 0.3, 0.4}));
        EXPECT_EQ(
            static_cast<size_t>(std::count_if(p.names.variables.begin(), p.names.variables.end(),
                                              [](const std::string& n) { return !n.empty(); })),
            c.names);
    }
}

// A path that cannot be opened is reported with kFileNotFound, not kBadInput, and the message
// carries the path as given.
TEST(Loader, ReportsUnopenableProblemFile) {
    Problem p(0);
    LoadStatus s = load(p, kFormatNetworkWithEvidence, "no_such_directory/none.net", nullptr);
    EXPECT_EQ(s.code, LoadStatus::kFileNotFound);
    EXPECT_NE(s.message.find("no_such_directory/none.net"), std::string::npos);
}

TEST(Loader, ReadsBundledAsiaNetwork) {
    const char* examples = std::getenv("TOLVANE_EXAMPLES");
    // The environment variable overrides the examples directory fixed at build time.
    const std::string dir = examples != nullptr ? examples : TOLVANE_EXAMPLES_DIR;
    const std::string evid = dir + "/asia.evid";
    Problem p(0);
    LoadStatus s = load(p, kFormatNetworkWithEvidence, dir + "/asia.net", &evid);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_EQ(p.numVars, 8);
    EXPECT_EQ(p.domainSizes, std::vector<int>(8, 2));
    EXPECT_EQ(p.maxArity, 3);
    EXPECT_EQ(p.functions[5]->scope, (std::vector<int>{2, 3, 5}));
    EXPECT_EQ(p.functions[7]->scope, (std::vector<int>{5, 4, 7}));
    EXPECT_EQ(p.names.variable(7), "dysp");
    // Every variable is binary and the child is last and fastest, so entries 2·row and 2·row+1
    // form one conditional distribution and must sum to 1.
    for (const auto& f : p.functions)
        for (int row = 0; row < f->tableSize / 2; ++row)
            EXPECT_DOUBLE_EQ(f->table[2 * row] + f->table[2 * row + 1], 1.0)
                << "function " << f->id;
    // The evidence file fixes the last two variables, both at value 0.
    EXPECT_EQ(p.evidence, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 1, 1}));
    EXPECT_EQ(p.getValue(6), 0);
    EXPECT_EQ(p.getValue(7), 0);
    // Hand-checked: no Asia, smoker, lung cancer and bronchitis.
    EXPECT_TRUE(closeRelative(bruteForceMpe(p), 0.025933446));
}

// One malformed input: net is written as the network file, and evidence decides whether and how an
// evidence file is given. blameEvidence means the message must begin with the evidence file's name
// instead of the network's.
struct BadInput {
    std::string name;
    std::string net;
    std::string evidence;  // empty: no evidence file; "<none>": a name without a file
    std::string expected;  // the message after "<file>: "
    bool blameEvidence = false;
};

class LoaderBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(LoaderBadInput, FailsWithOneLineNamingFile) {
    const BadInput& c = GetParam();
    const std::string net = writeFile(c.name + ".net", c.net);
    const std::string evid = c.name + ".evid";
    if (!c.evidence.empty() && c.evidence != "<none>") writeFile(evid, c.evidence);
    Problem p(0);
    LoadStatus s = load(p, kFormatNetworkWithEvidence, net, c.evidence.empty() ? nullptr : &evid);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_EQ(s.message, (c.blameEvidence ? evid : net) + ": " + c.expected);
}

const std::string kTables = "2\n0.4 0.6\n6\n0.1 0.2 0.7 0.3 0.3 0.4\n";

// Line numbers count file lines from 1. table_overflows_int needs 65536·65536 = 4294967296
// entries, past the int range. table_too_large needs 32768·2·8192 = 536870912, inside that range
// but above the stated cap, so the cap is checked on its own. In table_longer_than_announced the
// stray value makes the loader seek a names separator that never comes, while a file ending right
// after the tables loads. evidence_contradicting fails because variable 0 gets two values; the
// same value twice is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderBadInput,
    ::testing::Values(
        BadInput{"empty", "", "", "file ends before the number of variables"},
        BadInput{"count_zero", "0\n\n/\n/\n", "",
                 "line 1: the number of variables is 0, it must be at least 1"},
        BadInput{"count_overflows", "99999999999\n", "",
                 "line 1: the number of variables \"99999999999\" is not an integer"},
        BadInput{"no_domain_line", "2\n", "", "file ends before the domain sizes"},
        BadInput{"short_domain_line", "2\n2\n0\n1 0\n/\n" + kTables, "",
                 "line 2: expected 2 domain sizes, found 1"},
        BadInput{"domain_zero", "2\n2 0\n0\n1 0\n/\n" + kTables, "",
                 "line 2: domain size 0 of variable 1 is below 1"},
        BadInput{"domain_not_integer", "2\n2 3.5\n", "",
                 "line 2: domain size \"3.5\" of variable 1 is not an integer"},
        BadInput{"no_parents_line", "2\n2 3\n0\n", "",
                 "file ends before the parents of variable 1"},
        BadInput{"blank_parents_line", "2\n2 3\n\n1 0\n/\n" + kTables, "",
                 "line 3: missing the parent count of variable 0"},
        BadInput{"negative_parent_count", "2\n2 3\n-1\n1 0\n", "",
                 "line 3: parent count -1 of variable 0 is below 0"},
        BadInput{"parent_too_large", "2\n2 3\n0\n1 2\n", "",
                 "line 4: variable 1: parent 2 is outside 0..1"},
        BadInput{"parent_negative", "2\n2 3\n0\n1 -1\n", "",
                 "line 4: variable 1: parent -1 is outside 0..1"},
        BadInput{"own_parent", "2\n2 3\n0\n1 1\n", "",
                 "line 4: variable 1 is listed as its own parent"},
        BadInput{"parent_twice", "3\n2 2 2\n0\n0\n2 0 0\n", "",
                 "line 5: variable 2 lists parent 0 twice"},
        BadInput{"short_parents_line", "2\n2 3\n0\n2 0\n", "",
                 "line 4: variable 1 has 2 parents but the line lists 1"},
        BadInput{"table_overflows_int", "2\n65536 65536\n0\n1 0\n", "",
                 "line 4: the table of variable 1 would have more than 268435456 entries"},
        BadInput{"table_too_large", "3\n32768 2 8192\n0\n0\n2 0 1\n", "",
                 "line 5: the table of variable 2 would have more than 268435456 entries"},
        BadInput{"no_separator", "2\n2 3\n0\n1 0\n2\n0.4 0.6\n", "",
                 "file ends before the \"/\" line that precedes the tables"},
        BadInput{"ends_before_table", kTwoVariablesHeader + "2\n0.4 0.6\n", "",
                 "file ends before the table of variable 1"},
        BadInput{"ends_inside_table", kTwoVariablesHeader + "2\n0.4 0.6\n6\n0.1 0.2 0.7\n", "",
                 "file ends inside the table of variable 1 (3 of 6 entries read)"},
        BadInput{"entry_not_a_number", kTwoVariablesHeader + "2\n0.4 abc\n", "",
                 "line 7: \"abc\" in the table of variable 0 is not a finite number"},
        BadInput{"entry_nan", kTwoVariablesHeader + "2\n0.4 nan\n", "",
                 "line 7: \"nan\" in the table of variable 0 is not a finite number"},
        BadInput{"entry_negative", kTwoVariablesHeader + "2\n0.4 -0.1\n", "",
                 "line 7: \"-0.1\" in the table of variable 0 is a negative probability"},
        BadInput{"lead_not_integer", kTwoVariablesHeader + "x 0.4 0.6\n", "",
                 "line 6: \"x\" before the table of variable 0 is not an integer"},
        BadInput{"table_longer_than_announced", kTwoVariablesHeader + kTables + "0.5\n", "",
                 "file ends before the \"/\" line that precedes the names"},
        BadInput{"evidence_file_missing", kTwoVariables, "<none>", "cannot be opened", true},
        BadInput{"evidence_without_header", kTwoVariables, "1 2\n",
                 "file ends before the \"/\" line of its header", true},
        BadInput{"evidence_variable_too_large", kTwoVariables, "/\n1\n2 0\n",
                 "line 3: variable 2 is outside 0..1", true},
        BadInput{"evidence_value_outside_domain", kTwoVariables, "/\n1\n1 3\n",
                 "line 3: variable 1: value 3 is outside 0..2", true},
        BadInput{"evidence_value_negative", kTwoVariables, "/\n1\n0 -1\n",
                 "line 3: variable 0: value -1 is outside 0..1", true},
        BadInput{"evidence_lone_number", kTwoVariables, "/\n1\n1 2\n0\n",
                 "file ends after variable 0 without its value", true},
        BadInput{"evidence_value_not_integer", kTwoVariables, "/\n1\n1 x\n",
                 "line 3: value \"x\" of variable 1 is not an integer", true},
        BadInput{"evidence_contradicting", kTwoVariables, "/\n1\n0 1 1 2\n0 0\n",
                 "line 4: variable 0 is given value 1 and value 0", true}),
    [](const ::testing::TestParamInfo<BadInput>& info) { return info.param.name; });

}  // namespace
