/*
 * Checks that loading a UAI network, with or without an evidence file, through load with
 * kFormatNetworkWithEvidence builds the Problem the text describes. Each test writes its text into
 * a ScratchDir, either plain through loadText or compressed through writeGzip, then loads it and
 * checks domains, scopes, tables and evidence, or the LoadStatus code and message. Two
 * parameterized suites run tables of broken network and evidence files, and each must give
 * kBadInput with a single line that names the file and the fault. The last test compares the
 * brute-force MPE of loaded random models with the MPE computed from their specification.
 */
#include "model/uai_reader.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "model/function.h"
#include "model/loader.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"

namespace {

// Variable 0 (domain 2) without parents, variable 1 (domain 3) with parent 0;
// the tables are listed child first to show that file order is kept.
const char* kBayes =
    "BAYES\n2\n2 3\n2\n2 0 1\n1 0\n\n"
    "6\n0.1 0.2 0.7\n0.3 0.3 0.4\n\n2\n0.4 0.6\n";

// Names the network net.uai and the evidence net.uai.evid in the same folder, so the bad-input
// suites can look for those names in messages. A null evidenceText passes no evidence path at all,
// which differs from an empty evidence file (see the empty-string case in the next test).
LoadStatus loadText(Problem& p, const ScratchDir& dir, const std::string& text,
                    const std::string* evidenceText = nullptr) {
    const std::string net = dir.write("net.uai", text);
    if (evidenceText == nullptr) return load(p, kFormatNetworkWithEvidence, net, nullptr);
    const std::string evidence = dir.write("net.uai.evid", *evidenceText);
    return load(p, kFormatNetworkWithEvidence, net, &evidence);
}

// A failed ASSERT here returns only from this helper, not from the calling test. gzwrite takes an
// unsigned length and returns the bytes written as an int, so comparing it with the size checks
// that the whole text went in.
void writeGzip(const std::string& file, const std::string& text) {
    gzFile out = gzopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    gzclose(out);
}

TEST(UaiReader, ReadsTablesInFileOrderAndEvidence) {
    ScratchDir dir;
    Problem p(1);
    const std::string evidence = "1 1 2\n";
    // One record with one pair: variable 1 takes value 2, so only variable 1 becomes evidence.
    LoadStatus s = loadText(p, dir, kBayes, &evidence);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(p.modelKind, 0);
    EXPECT_EQ(p.numVars, 2);
    EXPECT_EQ(p.domainSizes, (std::vector<int>{2, 3}));
    EXPECT_EQ(p.maxDomainSize, 3);
    EXPECT_EQ(p.maxArity, 2);
    ASSERT_EQ(p.numFunctions, 2);
    // The child's table is listed first in kBayes and stays first, with its scope in file order (0
    // then 1), so loading neither sorts tables nor reorders scopes.
    EXPECT_EQ(p.functions[0]->scope, (std::vector<int>{0, 1}));
    EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.1, 0.2, 0.7, 0.3, 0.3, 0.4}));
    EXPECT_EQ(p.functions[1]->scope, std::vector<int>{0});
    for (int f = 0; f < 2; ++f) {
        EXPECT_EQ(p.functions[f]->id, f);
        EXPECT_EQ(p.functions[f]->owner(), &p);
    }
    EXPECT_FALSE(p.isEvidence(0));
    EXPECT_TRUE(p.isEvidence(1));
    EXPECT_EQ(p.getValue(1), 2);
}

TEST(UaiReader, EvidenceRecordsMayRepeatAPairAndEmptyEvidenceIsNone) {
    ScratchDir dir;
    Problem p(0);
    // First record: two pairs (0 to 1, 1 to 2); second record: one pair repeating 1 to 2; third
    // record: zero pairs. The repeat is accepted because it agrees with the earlier value.
    const std::string evidence = "2 0 1 1 2\n1\n1 2\n0\n";
    ASSERT_TRUE(loadText(p, dir, kBayes, &evidence).ok());
    EXPECT_EQ(p.getValue(0), 1);
    EXPECT_EQ(p.getValue(1), 2);

    Problem q(0);
    // An empty evidence file loads with no variable fixed.
    const std::string none = "";
    ASSERT_TRUE(loadText(q, dir, kBayes, &none).ok());
    EXPECT_FALSE(q.isEvidence(0) || q.isEvidence(1));
}

// Constant factors stay constant functions after the tables with a scope,
// and preprocessing folds them into the global constant by their
// logarithms: 10^-200 times 10^-300 is no double, its logarithm is.
TEST(UaiReader, ConstantFactorsFoldIntoTheScaledGlobalConstant) {
    ScratchDir dir;
    Problem p(0);
    ASSERT_TRUE(
        loadText(p, dir, "MARKOV\n2\n2 2\n3\n0\n1 1\n0\n1\n1e-200\n2\n0.5 1\n1 1e-300\n").ok());
    // The file lists a constant, then the table over variable 1, then another constant; after
    // loading, the scoped table comes first and both constants follow it.
    ASSERT_EQ(p.numFunctions, 3);
    EXPECT_EQ(p.functions[0]->scope, std::vector<int>{1});
    EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.5, 1}));
    EXPECT_TRUE(p.functions[1]->isConstant && p.functions[2]->isConstant);
    preprocess(p);
    ASSERT_EQ(p.numFunctions, 1);
    EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.5, 1}));
    // The expected value is log10(1e-200) + log10(1e-300) = -200 - 300 = -500, a sum that fits in
    // a double although the product itself would underflow.
    EXPECT_NEAR(p.globalConstantScaled, -500, 1e-9);

    // Only a constant: a table of ones over variable 0 stays, the constant
    // is folded.
    Problem q(0);
    // One variable of domain 3 and a single empty-scope table of value 0.25; preprocessing keeps a
    // table of ones over variable 0 and moves 0.25 into globalConstant.
    ASSERT_TRUE(loadText(q, dir, "MARKOV\n1\n3\n1\n0\n1 0.25\n").ok());
    preprocess(q);
    ASSERT_EQ(q.numFunctions, 1);
    EXPECT_EQ(q.functions[0]->scope, std::vector<int>{0});
    EXPECT_EQ(q.functions[0]->table, (std::vector<double>{1, 1, 1}));
    EXPECT_DOUBLE_EQ(q.globalConstant, 0.25);

    // A zero factor makes the first table impossible, as the zeros'
    // propagation expects of an impossible model.
    Problem z(0);
    ASSERT_TRUE(loadText(z, dir, "MARKOV\n2\n2 2\n3\n0\n1 1\n0\n1\n1e-200\n2\n0.5 1\n1 0\n").ok());
    // Without any preprocess call, the zero constant already leaves a single function whose table
    // is all zeros.
    ASSERT_EQ(z.numFunctions, 1);
    EXPECT_EQ(z.functions[0]->table, (std::vector<double>{0, 0}));
}

TEST(UaiReader, ReadsGzipCompressedFilesAndRefusesDamagedOnes) {
    ScratchDir dir;
    // The same generated text is written once plain and once gzip-compressed, so both loads must
    // give identical scopes and tables.
    const std::string text = randomMarkov(5, 6, 3, 4, 0).uaiText();
    const std::string plain = dir.write("plain.uai", text);
    const std::string packed = dir.path("packed.uai.gz");
    writeGzip(packed, text);
    const std::string evidence = dir.path("packed.evid.gz");
    writeGzip(evidence, "1 0 1\n");

    Problem a(0), b(0);
    ASSERT_TRUE(load(a, kFormatNetworkWithEvidence, plain, nullptr).ok());
    LoadStatus s = load(b, kFormatNetworkWithEvidence, packed, &evidence);
    ASSERT_TRUE(s.ok()) << s.message;
    ASSERT_EQ(a.numFunctions, b.numFunctions);
    for (int f = 0; f < a.numFunctions; ++f) {
        EXPECT_EQ(a.functions[f]->scope, b.functions[f]->scope);
        EXPECT_EQ(a.functions[f]->table, b.functions[f]->table);
    }
    EXPECT_EQ(b.getValue(0), 1);

    const std::string whole = readFile(packed);
    // Half of the compressed bytes makes a truncated stream; the load must fail as bad input and
    // name the cut file.
    const std::string cut = dir.write("cut.uai.gz", whole.substr(0, whole.size() / 2));
    Problem c(0);
    s = load(c, kFormatNetworkWithEvidence, cut, nullptr);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_NE(s.message.find("cut.uai.gz"), std::string::npos) << s.message;
}

// One bad-input case: name becomes the test name and is what PrintTo shows; message only has to
// appear somewhere in the load message.
struct BadFile {
    const char* name;
    const char* text;
    const char* message;  // part of the expected message
};

// Google Test finds this overload by argument-dependent lookup and prints the case name in
// failures instead of the raw bytes of the struct.
void PrintTo(const BadFile& b, std::ostream* out) { *out << b.name; }

class UaiBadNetwork : public ::testing::TestWithParam<BadFile> {};

TEST_P(UaiBadNetwork, GivesOneLineNamingTheFault) {
    ScratchDir dir;
    Problem p(0);
    LoadStatus s = loadText(p, dir, GetParam().text);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_NE(s.message.find("net.uai"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find(GetParam().message), std::string::npos) << s.message;
    EXPECT_EQ(s.message.find('\n'), std::string::npos) << s.message;
}

// Each text breaks the format at one point, and the expected phrase names that point: counts,
// domains, scopes, entry counts, entry values or trailing text.
const BadFile kBadNetworks[] = {
    {"HeaderOnly", "MARKOV\n", "file ends before the number of variables"},
    {"ZeroVariables", "MARKOV\n0\n0\n", "the number of variables is 0"},
    {"WordForCount", "BAYES\ntwo\n", "\"two\" is not an integer"},
    {"ShortDomains", "MARKOV\n3\n2 2\n", "before the domain size of variable 2"},
    {"ZeroDomain", "MARKOV\n2\n2 0\n1\n1 0\n2 1 1\n", "domain size of variable 1 is 0"},
    {"NegativeTables", "MARKOV\n1\n2\n-1\n", "the number of tables is -1"},
    {"ScopeOutOfRange", "MARKOV\n2\n2 2\n1\n2 0 2\n4 1 1 1 1\n",
     "scope variable 2 is outside 0..1"},
    {"ScopeTwice", "MARKOV\n2\n2 2\n1\n2 1 1\n4 1 1 1 1\n", "lists variable 1 twice"},
    {"NegativeScopeSize", "MARKOV\n2\n2 2\n1\n-2 0 1\n", "scope size of table 0 is -2"},
    {"HugeTable", "MARKOV\n4\n100000 100000 100000 100000\n1\n4 0 1 2 3\n1 1\n",
     "would have more than"},
    {"WrongEntryCount", "MARKOV\n2\n2 2\n1\n2 0 1\n3 1 1 1\n", "has 3 entries, its scope needs 4"},
    {"ShortTable", "MARKOV\n2\n2 2\n1\n2 0 1\n4 1 1 1\n", "inside table 0 (3 of 4 entries read)"},
    {"MissingTables", "MARKOV\n2\n2 2\n2\n1 0\n1 1\n2 1 1\n", "before the entry count of table 1"},
    {"NotANumber", "MARKOV\n1\n2\n1\n1 0\n2 0.5 x\n", "\"x\" in table 0 is not a finite number"},
    {"Infinite", "MARKOV\n1\n2\n1\n1 0\n2 0.5 inf\n", "is not a finite number"},
    {"Negative", "MARKOV\n1\n2\n1\n1 0\n2 0.5 -0.1\n", "\"-0.1\" in table 0 is negative"},
    {"TrailingText", "MARKOV\n1\n2\n1\n1 0\n2 0.5 0.5\n7\n",
     "unexpected \"7\" after the last table"},
    // A short file must not ask for a table of a huge domain no entry pays for.
    {"HugeDomainInNoTable", "MARKOV\n2\n2 167772161\n1\n1 0\n2 0.5 0.5\n",
     "variable 1 is in no table"},
};

// The name generator uses the name field, so names must be unique and made of characters valid in
// a test name.
INSTANTIATE_TEST_SUITE_P(Files, UaiBadNetwork, ::testing::ValuesIn(kBadNetworks),
                         [](const auto& info) { return std::string(info.param.name); });

class UaiBadEvidence : public ::testing::TestWithParam<BadFile> {};

TEST_P(UaiBadEvidence, GivesOneLineNamingTheFault) {
    ScratchDir dir;
    Problem p(0);
    const std::string evidence = GetParam().text;
    // The valid kBayes network is loaded with the case text as its evidence, so any failure must
    // come from the evidence file.
    LoadStatus s = loadText(p, dir, kBayes, &evidence);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_NE(s.message.find("net.uai.evid"), std::string::npos) << s.message;
    EXPECT_NE(s.message.find(GetParam().message), std::string::npos) << s.message;
    EXPECT_EQ(s.message.find('\n'), std::string::npos) << s.message;
}

const BadFile kBadEvidence[] = {
    {"NegativeCount", "-1\n", "pair count \"-1\""},
    {"ShortRecord", "2 0 1\n", "file ends after 1 of 2 pairs"},
    {"MissingValue", "1 0\n", "after variable 0 without its value"},
    {"VariableOutOfRange", "1 2 0\n", "variable 2 is outside 0..1"},
    {"ValueOutOfRange", "1 1 3\n", "variable 1: value 3 is outside 0..2"},
    {"WordValue", "1 1 b\n", "value \"b\" of variable 1 is not an integer"},
    {"Contradicting", "2 0 0 0 1\n", "line 1: variable 0 is given value 0 and value 1"},
    {"ContradictingLaterRecord", "1 1 2\n1 1 0\n",
     "line 2: variable 1 is given value 2 and value 0"},
};

INSTANTIATE_TEST_SUITE_P(Files, UaiBadEvidence, ::testing::ValuesIn(kBadEvidence),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UaiReader, MissingEvidenceFileIsAnError) {
    ScratchDir dir;
    Problem p(0);
    const std::string net = dir.write("net.uai", kBayes);
    const std::string missing = dir.path("absent.evid");
    // A given evidence path that cannot be opened fails the load instead of being treated as no
    // evidence.
    LoadStatus s = load(p, kFormatNetworkWithEvidence, net, &missing);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_NE(s.message.find("absent.evid: cannot be opened"), std::string::npos) << s.message;
}

// The loaded model is the product the file describes: its enumerated MPE
// equals the one enumerated from the plain data, with and without evidence.
TEST(UaiReader, RandomMarkovAndBayesModelsKeepTheirProduct) {
    // Odd seeds build Markov models and even seeds build Bayes models, with evidence generated
    // from the same specification.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const FactorSpec m = seed % 2 ? randomMarkov(seed, 7, 3, 5, static_cast<int>(seed % 3))
                                      : randomBayes(seed, 7, 3, 2, static_cast<int>(seed % 3));
        ScratchDir dir;
        Problem p(0);
        const std::string evidence = m.uaiEvidenceText();
        LoadStatus s = loadText(p, dir, m.uaiText(), &evidence);
        ASSERT_TRUE(s.ok()) << s.message;
        // The two MPE values are compared with closeRelative rather than exact equality.
        EXPECT_TRUE(closeRelative(bruteForceMpe(p), mpeOf(m))) << "seed " << seed;
    }
}

}  // namespace
