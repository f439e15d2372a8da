/*
 * Tests fennick's helpers and the program itself. orderingFor picks the elimination rule from the
 * variable count, inducedWidth and statisticsLine format the result, and readEvidence parses
 * evidence pairs into a GM. The program reads a problem file, either a BAYES or MARKOV network or
 * a "p cnf" clause file, plain or gzip-compressed, together with an evidence file. It prunes
 * variables the evidence makes irrelevant and writes one comma-separated line: variable count,
 * truncated average domain size, evidence count (the clause count for a clause file) and induced
 * width. Each failure shown is expected to give exit status 1 and one line on the standard error.
 */
#include "sampling/fennick.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "sampling/test_models.h"
#include "support/program_run.h"
#include "support/scratch_dir.h"

namespace {

// Three variables with domain sizes 2, 2 and 3 in a chain 2 -> 1 -> 0, so
// that evidence on 0 keeps every variable.
const char* const kChainNetwork =
    "BAYES\n3\n2 2 3\n3\n"
    "2 1 0\n2 2 1\n1 2\n"
    "4 0.5 0.5 0.5 0.5\n6 0.5 0.5 0.5 0.5 0.5 0.5\n3 0.2 0.3 0.5\n";

}  // namespace

TEST(Fennick, MinDegreeFromAThousandVariablesOn) {
    // The switch happens at exactly 1000 variables, so 999 still uses min-fill.
    EXPECT_EQ(orderingFor(0), OrderingKind::MinFill);
    EXPECT_EQ(orderingFor(999), OrderingKind::MinFill);
    EXPECT_EQ(orderingFor(1000), OrderingKind::MinDegree);
    EXPECT_EQ(orderingFor(3600), OrderingKind::MinDegree);
}

TEST(Fennick, InducedWidthWrapsToAllOnesWithoutClusters) {
    // With no cluster, or only an empty one, a largest size of 0 minus one wraps in 32-bit
    // unsigned to 4294967295; otherwise the result is the largest size minus one, here 3 - 1 = 2.
    EXPECT_EQ(inducedWidth({}), 4294967295u);
    EXPECT_EQ(inducedWidth({{}}), 4294967295u);
    EXPECT_EQ(inducedWidth({{0}, {1, 2, 3}, {2, 3}}), 2u);
}

TEST(Fennick, StatisticsLineTruncatesTheAverage) {
    GM model = modelWithDomains({2, 2, 3});
    // The fields are the variable count, the truncated average domain size ((2+2+3)/3 = 2.33 gives
    // 2), the count passed in, and the induced width.
    EXPECT_EQ(statisticsLine(model, 1, {{0, 1}, {1}}), "3,2,1,1\n");
    // An empty model averages to 0 and gets the wrapped width.
    EXPECT_EQ(statisticsLine(GM(), 0, {}), "0,0,0,4294967295\n");
    // A negative count is printed as given.
    EXPECT_EQ(statisticsLine(model, -4, {{0}}), "3,2,-4,0\n");
}

TEST(Fennick, ReadsEvidencePairs) {
    struct Case {
        const char* text;
        long long count;
        std::vector<int> variables;
    };
    // The count is kept as read. A repeated pair with equal values is accepted, text after the
    // last pair is ignored, empty text counts as zero pairs, and a count of zero or below reads no
    // pairs.
    const Case cases[] = {
        {"2\n 2 1\n 0 0\n", 2, {2, 0}},
        {"2 1 1 1 1", 2, {1, 1}},
        {"1 2 2 trailing words", 1, {2}},
        {"", 0, {}},
        {"0", 0, {}},
        {"-3 9 9", -3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GM model = modelWithDomains({2, 2, 3});
        Evidence evidence;
        std::string error;
        ASSERT_TRUE(readEvidence(c.text, model, evidence, error)) << error;
        EXPECT_EQ(evidence.count, c.count);
        EXPECT_EQ(evidence.variables, c.variables);
    }
    GM model = modelWithDomains({2, 2, 3});
    Evidence evidence;
    std::string error;
    // Each pair also sets that variable's value in the model, while variables without evidence
    // stay INVALID_VALUE.
    ASSERT_TRUE(readEvidence("2 2 1 0 0", model, evidence, error));
    EXPECT_EQ(model.variables[2].value, 1);
    EXPECT_EQ(model.variables[0].value, 0);
    EXPECT_EQ(model.variables[1].value, INVALID_VALUE);
}

TEST(Fennick, RejectsEvidenceThatDoesNotFitTheModel) {
    const std::pair<const char*, const char*> cases[] = {
        {"1\n3 0\n", "line 2: evidence variable 3 is not in the model (3 variables)"},
        {"1 -1 0", "evidence variable -1 is not in the model"},
        {"1\n2 3\n", "line 2: expected an evidence value from 0 to 2, found '3'"},
        {"2 0 1", "the file ends where an evidence variable was expected (after 1 of 2 pairs)"},
        {"1 0", "the file ends where an evidence value was expected"},
        {"one 0 1", "line 1: expected the number of evidence pairs, found 'one'"},
        {"1 0 x", "line 1: expected an evidence value, found 'x'"},
        {"2\n0 0\n0 1\n", "line 3: variable 0 is given value 0 and value 1"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        GM model = modelWithDomains({2, 2, 3});
        Evidence evidence;
        std::string error;
        EXPECT_FALSE(readEvidence(text, model, evidence, error));
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

class FennickProgram : public testing::Test {
  protected:
    // Runs the built fennick binary with the given arguments and the scratch directory's path.
    ProgramRun run(const std::vector<std::string>& args) {
        return runProgram(fennickBin(), args, dir.path());
    }

    // The fixture, and with it the scratch directory, is built anew for each test.
    ScratchDir dir{"fennick"};
};

TEST_F(FennickProgram, WritesTheStatisticsLineOfTheExample) {
    std::string net = dir.write("net.uai", kChainNetwork);
    std::string evid = dir.write("net.evid", "1\n0 1\n");
    // The expected line is 3 variables, an average of (2+2+3)/3 truncated to 2, one evidence pair,
    // and width 1 for the chain.
    ProgramRun result = run({net, evid, dir.path("out.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    // The standard output carries only the debugging banner, and nothing goes to the standard
    // error.
    EXPECT_EQ(result.out, "c Debugging is ON.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(readFile(dir.path("out.txt")), "3,2,1,1\n");
}

// Network and evidence compressed as the benchmark sets ship them: the
// same line as from the plain files.
TEST_F(FennickProgram, ReadsGzipCompressedFiles) {
    const std::string net = dir.path("net.uai.gz");
    const std::string evid = dir.path("net.evid.gz");
    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{net, kChainNetwork}, {evid, "1\n0 1\n"}}) {
        // Both files are written through zlib's gzip stream, so the program must decompress them
        // to produce the same line.
        gzFile f = gzopen(name.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(gzwrite(f, text.data(), (unsigned)text.size()), (int)text.size());
        gzclose(f);
    }
    ProgramRun result = run({net, evid, dir.path("out.txt")});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(dir.path("out.txt")), "3,2,1,1\n");

    // Cut short, the evidence is not taken for none.
    const std::string whole = readFile(evid);
    // Dropping the last six bytes leaves gzip's eight-byte trailer of CRC and length incomplete,
    // so reading fails; the program must report this rather than read the file as zero pairs.
    const std::string cut = dir.write("cut.evid.gz", whole.substr(0, whole.size() - 6));
    result = run({net, cut, dir.path("out2.txt")});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "fennick: " + cut + ": cannot read the file\n");
}

TEST_F(FennickProgram, PrunesVariablesTheEvidenceMakesIrrelevant) {
    std::string net = dir.write("net.uai", kChainNetwork);
    // Evidence 1 = 0 makes variable 0, below it in the chain, irrelevant, so 2 variables remain,
    // with an average of (2+3)/2 truncated to 2 and width 1.
    std::string evid = dir.write("net.evid", "1 1 0");
    ASSERT_EQ(run({net, evid, dir.path("out.txt")}).status, 0);
    EXPECT_EQ(readFile(dir.path("out.txt")), "2,2,1,1\n");
}

TEST_F(FennickProgram, MissingEvidenceFileMeansNoEvidence) {
    std::string net = dir.write("net.uai", kChainNetwork);
    // An absent evidence file is not an error and gives an evidence count of 0.
    ASSERT_EQ(run({net, dir.path("none.evid"), dir.path("out.txt")}).status, 0);
    EXPECT_EQ(readFile(dir.path("out.txt")), "3,2,0,1\n");
}

TEST_F(FennickProgram, ClauseFileReportsItsClauseCount) {
    // Four binary variables appear in the clauses {1,2}, {2,3} and {3,4}; the third field is the
    // clause count of 3 rather than the one evidence pair, and the path gives width 1.
    std::string cnf = dir.write("f.cnf", "c three clauses\np cnf 4 3\n1 2 0\n-2 3 0\n3 -4 0\n");
    std::string evid = dir.write("f.evid", "1 0 1\n");
    // Old output must be replaced, not appended to.
    dir.write("out.txt", "old contents that must go\n");
    ASSERT_EQ(run({cnf, evid, dir.path("out.txt")}).status, 0);
    EXPECT_EQ(readFile(dir.path("out.txt")), "4,2,3,1\n");
}

// Largest resident size of the children waited for so far, in kB.
long childPeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

#if defined(__SANITIZE_ADDRESS__)
// GCC defines __SANITIZE_ADDRESS__ under AddressSanitizer, and Clang reports the same through
// __has_feature.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Small files that once cost gigabytes or many seconds: a header that
// declares all the unused variables a file of its size may, and one clause
// over thousands of variables, whose ordering is a clique. (Each test runs in a process of
// its own under CTest, so the children's peak is this test's.)
TEST_F(FennickProgram, SmallFilesStaySmall) {
    struct Case {
        std::string name;
        std::string text;
        std::string line;
    };
    // One clause over variables 1 to 3000 makes a single clique of 3000, which is handled with
    // min-degree since it has at least 1000 variables.
    std::string wide = "p cnf 3000 1\n";
    for (int v = 1; v <= 3000; ++v) {
        wide += std::to_string(v) + " ";
    }
    wide += "0\n";
    // 65648 variables with no clause each form a cluster of one, giving width 0; the wide clause
    // gives 1 clause and width 2999.
    const Case cases[] = {
        {"unused", "p cnf 65648 0\n", "65648,2,0,0\n"},
        {"wide clause", wide, "3000,2,1,2999\n"},
    };
    // The count "0" gives no evidence pairs.
    std::string evid = dir.write("none.evid", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string cnf = dir.write(c.name + ".cnf", c.text);
        ProgramRun result = run({cnf, evid, dir.path("out.txt")});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(readFile(dir.path("out.txt")), c.line);
    }
    // Under AddressSanitizer, the sanitizer's own memory would count in the peak, so the 100 MB
    // bound is checked only without it.
    if (!kSanitized) {
        EXPECT_LT(childPeakKilobytes(), 100 * 1024);
    }
}

TEST_F(FennickProgram, BadInputFailsWithStatusOneAndAMessage) {
    std::string net = dir.write("net.uai", kChainNetwork);
    std::string goodEvid = dir.write("good.evid", "0");
    std::string out = dir.path("out.txt");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Each case breaks one input (the arguments, the problem file, the evidence or the output
    // path), and the expected message names the file at fault.
    const Case cases[] = {
        {"no arguments", {}, "usage: fennick <problem file> <evidence file> <output file>\n"},
        {"two arguments", {net, goodEvid}, "usage: fennick"},
        {"missing problem",
         {dir.path("nothing.uai"), goodEvid, out},
         "fennick: " + dir.path("nothing.uai") + ": cannot open the file\n"},
        {"neither format",
         {dir.write("text.txt", "hello world\n"), goodEvid, out},
         "text.txt: line 1: expected BAYES or MARKOV, found 'hello'"},
        {"network runs out",
         {dir.write("short.uai", "BAYES\n3\n2 2 3\n3\n2 1 0\n"), goodEvid, out},
         "short.uai: the file ends where a scope size was expected"},
        {"broken clause file",
         {dir.write("bad.cnf", "p cnf 2 1\n1 5 0\n"), goodEvid, out},
         "bad.cnf: line 2: literal 5 names no variable"},
        {"evidence variable outside",
         {net, dir.write("e1", "1 7 0"), out},
         "e1: line 1: evidence variable 7 is not in the model (3 variables)"},
        {"evidence value outside",
         {net, dir.write("e2", "1 2 3"), out},
         "e2: line 1: expected an evidence value from 0 to 2, found '3'"},
        {"evidence runs out",
         {net, dir.write("e3", "2 0 1"), out},
         "e3: the file ends where an evidence variable was expected"},
        {"contradictory evidence",
         {net, dir.write("e4", "2 0 0 0 1"), out},
         "e4: line 1: variable 0 is given value 0 and value 1\n"},
        {"unwritable output",
         {net, goodEvid, dir.path("no/such/dir/out.txt")},
         "out.txt: cannot open the file for writing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun result = run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        // The error must be exactly one line, so its first newline is also its last character.
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
        // The debugging banner is printed even when the run fails.
        EXPECT_EQ(result.out, "c Debugging is ON.\n");
    }
}
