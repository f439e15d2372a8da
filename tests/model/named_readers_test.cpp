// The readers of BIF, XMLBIF and Hugin net, and the format decision by content.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "model/function.h"
#include "model/loader.h"
#include "model/network_format.h"
#include "model/preprocess.h"
#include "model/problem.h"
#include "support/factor_models.h"
#include "support/oracle.h"
#include "support/scratch_dir.h"

namespace {

TEST(NetworkFormat, IsToldByContentAlone) {
    struct Case {
        const char* name;
        std::string text;
        NetworkFormat format;
    };
    const std::vector<Case> cases = {
        {"uai", "MARKOV\n1\n2\n", NetworkFormat::Uai},
        {"uai after a byte-order mark", "\xEF\xBB\xBF BAYES 1 2", NetworkFormat::Uai},
        {"network with evidence", "2\n2 2\n0\n1 0\n/\n", NetworkFormat::NetworkWithEvidence},
        {"count without tables", "2\n2 2\n", NetworkFormat::NetworkWithEvidence},
        {"empty", "", NetworkFormat::NetworkWithEvidence},
        {"bayes text", "c comment\ntitle\no lsb\n3\n", NetworkFormat::BayesText},
        {"bayes text titled network", "network x\no msb\n3\n", NetworkFormat::BayesText},
        {"bif", "network unknown {\n}\n", NetworkFormat::Bif},
        {"bif after comments", "// a\n/* b\n c */ network \"x y\" {}", NetworkFormat::Bif},
        {"bif without a name", "network{\n}", NetworkFormat::Bif},
        {"xmlbif", "<?xml version=\"1.0\"?>\n<BIF VERSION=\"0.3\">", NetworkFormat::XmlBif},
        {"xmlbif in lower case", "<!DOCTYPE bif>\n<bif>", NetworkFormat::XmlBif},
        {"other xml", "<?xml version=\"1.0\"?>\n<smile>", NetworkFormat::Unknown},
        {"hugin", "% comment\nnet\n{\n}\n", NetworkFormat::Hugin},
        {"hugin class", "class Net\n{\n}\n", NetworkFormat::Unknown},
        {"a named net block", "net Network1\n{\n}\n", NetworkFormat::Unknown},
        {"a word", "two\n", NetworkFormat::Unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(detectNetworkFormat(c.text), c.format);
    }
}

// An unrecognized file fails with kUnsupportedFormat and a message made of the file, a reason and
// the fixed list of formats read. The reason tells apart any other text, XML without a BIF
// element, and a Hugin class.
TEST(NetworkFormat, AFileOfNoFormatGetsOneLineThatSaysSo) {
    ScratchDir dir;
    const std::string reads =
        " (it reads network-with-evidence, UAI, Bayesian-network text, BIF, XMLBIF and Hugin "
        "net files)";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"two\n", "not a network in a format tolvane reads"},
        {"<smile version=\"1.0\">", "an XML file without a BIF element, not an XMLBIF network"},
        {"class C\n{\n}\n",
         "a Hugin class (an object-oriented network), which tolvane does not read"},
    };
    for (const auto& [text, what] : cases) {
        SCOPED_TRACE(text);
        const std::string file = dir.write("unread", text);
        Problem p(0);
        const LoadStatus s = load(p, kFormatNetworkWithEvidence, file, nullptr);
        EXPECT_EQ(s.code, LoadStatus::kUnsupportedFormat);
        EXPECT_EQ(s.message, file + ": " + what + reads);
    }
}

// One network in three hand-written files, each in an older or rarer style
// of its format: A (a0, a1), B (b0, b1, b2) given A, C (c0, c1) given A and B.
const char* kBifJavaBayesStyle = R"x(// Bayesian network in the interchange format
network "three" {
  property "author = nobody" ;
}
variable "A" { type discrete[2] { "a0" "a1" }; }
variable B {
  type discrete [ 3 ] { b0, b1, b2 };
  property "position = (1, 2)" ;
}
variable C { type discrete [ 2 ] { c0, c1 }; }
/* the table of A, then B as one table: the child slowest */
probability ( "A" ) { table 0.25 0.75 ; }
probability ( B  A ) {
  table 0.1 0.6 0.2 0.3 0.7 0.1 ;
}
probability ( C | A, B ) {
  (a1, b2) 0.5, 0.5;
  default 0.9, 0.1;
  (a0, b1) 0.2, 0.8;
}
)x";

// The reader must resolve the &amp; entity, the character reference and the CDATA section, and
// skip the DOCTYPE subset and the comment inside B's table. It must accept single-quoted
// attributes, lower-case tags, and VALUE and PROBABILITY in place of OUTCOME and DEFINITION. The
// states of B must come out as b0, b1 and b2.
const char* kXmlBifOlderStyle = R"x(<?xml version="1.0" encoding="US-ASCII"?>
<!DOCTYPE bif [
  <!ELEMENT bif (network)*>
  <!ATTLIST bif version CDATA #REQUIRED>
]>
<bif version="0.3">
<network>
<name>three &amp; more</name>
<!-- an older writer: VALUE for OUTCOME, PROBABILITY for DEFINITION -->
<variable type="nature">
  <name>A</name><value>a0</value><value>a1</value>
</variable>
<variable type='nature'>
  <name>B</name>
  <value>b0</value><value>b&#49;</value><value><![CDATA[b2]]></value>
  <property>position = (73, 165)</property>
</variable>
<variable type="nature"><name>C</name><value>c0</value><value>c1</value></variable>
<probability><for>A</for><table>0.25 0.75</table></probability>
<probability>
  <for>B</for><given>A</given>
  <table> 0.1 0.2 0.7 <!-- A = a1 --> 0.6 0.3 0.1 </table>
</probability>
<probability>
  <for>C</for><given>A</given><given>B</given>
  <table>0.9 0.1 0.2 0.8 0.9 0.1 0.9 0.1 0.9 0.1 0.5 0.5</table>
</probability>
</network>
</bif>
)x";

// Hugin data nest one parenthesis level per variable of the potential, parents outermost in the
// listed order and the child innermost. So C's data give the rows (a0, b0), (a0, b1), (a0, b2),
// then those for a1. % comments may follow data, and strings may hold escaped quotes.
const char* kHuginClassicStyle = R"x(% a Hugin net file
net
{
    node_size = (80 40);
    HR_Desc = "three \"nodes\"";
}

node A
{
    label = "";
    position = (100 200);
    states = ("a0" "a1");
}

discrete node B
{
    states = ("b0" "b1" "b2");
}

node C
{
    states = ("c0" "c1");
    subtype = label;
}

potential (A) { data = ( 0.25 0.75 ); }

potential (B | A)
{
    data = (( 0.1 0.2 0.7 )   %  A=a0
            ( 0.6 0.3 0.1 )); %  A=a1
}

potential (C | A B)
{
    data = ((( 0.9 0.1 ) ( 0.2 0.8 ) ( 0.9 0.1 ))
            (( 0.9 0.1 ) ( 0.9 0.1 ) ( 0.5 0.5 )));
}
)x";

// Each format must give the same problem: scopes list the parents before the child, tables run the
// child fastest whatever order the file uses, and names come from the file. The BIF table of B
// lists B slowest (0.1 0.6, 0.2 0.3, 0.7 0.1) and must be reordered to 0.1 0.2 0.7 0.6 0.3 0.1.
// C's default row fills every row not given, wherever it stands among them.
TEST(NamedReaders, ReadTheSameNetworkFromEachFormat) {
    ScratchDir dir;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"three.bif", kBifJavaBayesStyle},
        {"three.xml", kXmlBifOlderStyle},
        {"three.net", kHuginClassicStyle},
    };
    for (const auto& [name, text] : files) {
        SCOPED_TRACE(name);
        Problem p(0);
        // Every file is loaded with the network-with-evidence format, yet each must reach its own
        // reader, so the format passed does not override what the content shows.
        const LoadStatus s = load(p, kFormatNetworkWithEvidence, dir.write(name, text), nullptr);
        ASSERT_TRUE(s.ok()) << s.message;
        EXPECT_EQ(p.domainSizes, (std::vector<int>{2, 3, 2}));
        EXPECT_EQ(p.maxDomainSize, 3);
        EXPECT_EQ(p.maxArity, 3);
        ASSERT_EQ(p.numFunctions, 3);
        EXPECT_EQ(p.functions[0]->scope, std::vector<int>{0});
        EXPECT_EQ(p.functions[1]->scope, (std::vector<int>{0, 1}));
        EXPECT_EQ(p.functions[2]->scope, (std::vector<int>{0, 1, 2}));
        EXPECT_EQ(p.functions[0]->table, (std::vector<double>{0.25, 0.75}));
        EXPECT_EQ(p.functions[1]->table, (std::vector<double>{0.1, 0.2, 0.7, 0.6, 0.3, 0.1}));
        EXPECT_EQ(p.functions[2]->table, (std::vector<double>{0.9, 0.1, 0.2, 0.8, 0.9, 0.1, 0.9,
                                                              0.1, 0.9, 0.1, 0.5, 0.5}));
        EXPECT_EQ(p.names.variables, (std::vector<std::string>{"A", "B", "C"}));
        EXPECT_EQ(p.names.states[1], (std::vector<std::string>{"b0", "b1", "b2"}));
        EXPECT_EQ(p.names.state(2, 1), "c1");
    }
}

// Random networks written by the test kit in each format (BIF rows in
// reverse order, one default row where all rows agree) read back to the
// same tables and evidence, so the oracle's value is the model's.
TEST(NamedReaders, RandomNetworksReadBackToTheirTablesAndValue) {
    ScratchDir dir;
    using Writer = void (*)(const FactorSpec&, const std::string&);
    const std::vector<std::pair<std::string, Writer>> writers = {
        {"bif", writeBif}, {"xml", writeXmlBif}, {"net", writeHugin}};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        FactorSpec m = randomBayes(seed, 7, 4, 3, static_cast<int>(seed % 3));
        // Every fourth seed sets all entries of the first table to 0.5, so its rows agree and the
        // BIF writer's default-row path is exercised.
        if (seed % 4 == 0) m.tables[0].assign(m.tables[0].size(), 0.5);
        // The evidence file written by writeUaiEvidence is shared by all three formats of the same
        // seed.
        writeUaiEvidence(m, dir.path("m.evid"));
        const std::string evidence = dir.path("m.evid");
        for (const auto& [extension, write] : writers) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + extension);
            const std::string file = dir.path("m." + extension);
            write(m, file);
            Problem p(0);
            const LoadStatus s = load(p, kFormatNetworkWithEvidence, file, &evidence);
            ASSERT_TRUE(s.ok()) << s.message;
            ASSERT_EQ(p.numFunctions, m.size());
            EXPECT_EQ(p.domainSizes, m.domains);
            for (int v = 0; v < m.size(); ++v) {
                EXPECT_EQ(p.functions[v]->scope, m.scopes[v]);
                EXPECT_EQ(p.functions[v]->table, m.tables[v]);
                EXPECT_EQ(p.names.variable(v), variableName(v));
                // Only the last state name of each variable is compared; variableName and
                // stateName give the names the writers used.
                EXPECT_EQ(p.names.state(v, m.domains[v] - 1), stateName(v, m.domains[v] - 1));
            }
            for (auto [v, x] : m.evidence) EXPECT_EQ(p.getValue(v), x);
            // With tables and evidence read back equal, the brute-force MPE of the loaded problem
            // must match the value computed from the spec itself.
            EXPECT_TRUE(closeRelative(bruteForceMpe(p), mpeOf(m)));
        }
    }
}

// Evidence fixing A lets preprocess drop it. newIndex maps input numbering to the new numbering,
// with -1 for the removed variable, and fixedValue keeps that variable's value. Names stay indexed
// by input numbering, and lookups out of range give empty names.
TEST(NamedReaders, NamesStayInTheInputsNumberingAfterPreprocessing) {
    ScratchDir dir;
    const std::string file = dir.write("three.bif", kBifJavaBayesStyle);
    // Read as one observation: variable 0, A, at value 1, the state a1 checked below.
    const std::string evidence = dir.write("three.evid", "1 0 1\n");
    Problem p(0);
    ASSERT_TRUE(load(p, kFormatNetworkWithEvidence, file, &evidence).ok());
    OriginalVariables original;
    preprocess(p, &original);
    EXPECT_EQ(p.numVars, 2);
    EXPECT_EQ(original.newIndex, (std::vector<int>{-1, 0, 1}));
    EXPECT_EQ(p.names.variables, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(p.names.state(0, original.fixedValue[0]), "a1");
    EXPECT_EQ(p.names.variable(7), "");
    EXPECT_EQ(p.names.state(1, 3), "");
}

// The file is written through zlib, so the XMLBIF text is only visible once it is inflated; the
// loader must do that before telling the format.
TEST(NamedReaders, ReadGzipCompressedFiles) {
    ScratchDir dir;
    const std::string file = dir.path("three.xml.gz");
    gzFile out = gzopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    const std::string text = kXmlBifOlderStyle;
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    Problem p(0);
    const LoadStatus s = load(p, kFormatNetworkWithEvidence, file, nullptr);
    ASSERT_TRUE(s.ok()) << s.message;
    EXPECT_EQ(p.names.variable(2), "C");
}

// name serves as both the scratch file name and the test name; message is the expected text after
// the file name.
struct BadFile {
    const char* name;
    std::string text;
    std::string message;  // after "<file>: "
};

const std::string kBifAB =
    "network n {}\nvariable A { type discrete [ 2 ] { a0, a1 }; }\n"
    "variable B { type discrete [ 2 ] { b0, b1 }; }\n";
// Leaves BIF and NETWORK open with only A declared; cases append a DEFINITION and the closing
// tags.
const std::string kXmlAB =
    "<BIF><NETWORK><VARIABLE TYPE=\"nature\"><NAME>A</NAME><OUTCOME>a0</OUTCOME>"
    "<OUTCOME>a1</OUTCOME></VARIABLE>\n";
const std::string kHuginAB =
    "net {}\nnode A { states = (\"a0\" \"a1\"); }\nnode B { states = (\"b0\" \"b1\"); }\n";

// In bif_missing_row the line is where B's table begins; bif_row_twice names both of its lines;
// bif_no_table points at B's declaration. bif_cycle and bif_no_variable concern the whole network
// and carry no line. xml_no_for reports a DEFINITION without FOR with empty names. In
// hugin_data_size, B given A needs 2·2 = 4 values and gets 2.
const std::vector<BadFile> kBadFiles = {
    // BIF: syntax
    {"bif_top_word", "network n {}\nvariabel A {}\n",
     "line 2: expected \"network\", \"variable\" or \"probability\", found \"variabel\""},
    {"bif_open_comment", "network n {}\n/* never closed\n",
     "line 2: a string or comment that begins here never ends"},
    {"bif_continuous", "network n {}\nvariable A { type continuous; }\n",
     "line 2: variable \"A\" is of type \"continuous\"; only discrete variables are read"},
    {"bif_state_count", "network n {}\nvariable A { type discrete [ 3 ] { a, b }; }\n",
     "line 2: variable \"A\" declares 3 states and lists 2"},
    {"bif_cut", "network n {}\nvariable A { type discrete [ 2 ] { a,",
     "file ends where a state name or \"}\" should follow"},
    {"bif_word_value", kBifAB + "probability ( A ) { table 0.5, x; }\n",
     "line 4: \"x\" in the table of \"A\" is not a finite number"},
    // BIF: the network
    {"bif_no_table", kBifAB + "probability ( A ) { table 0.5, 0.5; }\n",
     "line 3: variable \"B\" has no probability table"},
    {"bif_unknown_parent", kBifAB + "probability ( B | X ) { (a0) 1, 0; }\n",
     "line 4: the table of \"B\" names \"X\", which is not a declared variable"},
    {"bif_unknown_state", kBifAB + "probability ( B | A ) { (a2) 1, 0; }\n",
     "line 4: a row of the table of \"B\" names \"a2\", which is not a state of \"A\""},
    {"bif_missing_row",
     kBifAB + "probability ( A ) { table 1, 0; }\n" + "probability ( B | A ) {\n (a1) 1, 0;\n}\n",
     "line 5: the table of \"B\" has no row for (a0)"},
    {"bif_row_twice",
     kBifAB + "probability ( B | A ) {\n (a1) 1, 0;\n (a1) 0, 1;\n (a0) 1, 0;\n}\n",
     "line 6: the table of \"B\" gives the row (a1) twice (lines 5 and 6)"},
    {"bif_row_size", kBifAB + "probability ( B | A ) {\n (a1) 1, 0, 0;\n}\n",
     "line 5: a row of the table of \"B\" has 3 values for 2 states"},
    {"bif_negative", kBifAB + "probability ( A ) { table -0.5, 1.5; }\n",
     "line 4: the table of \"A\" holds the negative value -0.5"},
    {"bif_table_size", kBifAB + "probability ( A ) { table 1; }\n",
     "line 4: the table of \"A\" has 1 values, its variables need 2"},
    {"bif_second_table",
     kBifAB + "probability ( A ) { table 1, 0; }\nprobability ( A ) { table 1, 0; }\n",
     "line 5: variable \"A\" has a second table (the first at line 4)"},
    {"bif_own_parent", kBifAB + "probability ( A | A ) { table 1, 0, 0, 1; }\n",
     "line 4: the table of \"A\" lists \"A\" as its own parent"},
    {"bif_cycle",
     kBifAB + "probability ( A | B ) { default 1, 0; }\nprobability ( B | A ) { default 1, 0; }\n",
     "the parents form a cycle through variable \"A\""},
    {"bif_twice", kBifAB + "variable A { type discrete [ 1 ] { a }; }\n",
     "line 4: variable \"A\" is declared twice (lines 2 and 4)"},
    {"bif_state_twice", "network n {}\nvariable A { type discrete [ 2 ] { a, a }; }\n",
     "line 2: variable \"A\" lists the state \"a\" twice"},
    {"bif_no_variable", "network n {}\n", "the network has no variable"},
    // XMLBIF
    {"xml_unclosed", kXmlAB, "file ends inside the element <NETWORK> of line 1"},
    {"xml_mismatch", "<BIF><NETWORK></BIF>", "line 1: </BIF> closes <NETWORK> of line 1"},
    {"xml_entity", "<BIF><NETWORK><VARIABLE><NAME>a&b;</NAME>",
     "line 1: the entity \"b\" is unknown"},
    {"xml_decision", "<BIF>\n<VARIABLE TYPE=\"decision\">",
     "line 2: a variable of type \"decision\"; only chance variables (type \"nature\") are read"},
    {"xml_attribute", "<BIF VERSION=0.3>",
     "line 1: the value of the attribute \"VERSION\" of <BIF> is not quoted"},
    {"xml_comment", "<BIF><!-- open", "line 1: a comment that begins here never ends"},
    {"xml_table_word",
     kXmlAB + "<DEFINITION><FOR>A</FOR><TABLE>0.5 half</TABLE></DEFINITION></NETWORK></BIF>",
     "line 2: \"half\" in the table of \"A\" is not a finite number"},
    {"xml_table_size",
     kXmlAB + "<DEFINITION><FOR>A</FOR><TABLE>0.5</TABLE></DEFINITION></NETWORK></BIF>",
     "line 2: the table of \"A\" has 1 values, its variables need 2"},
    {"xml_no_for", kXmlAB + "<DEFINITION><TABLE>0.5 0.5</TABLE></DEFINITION></NETWORK></BIF>",
     "line 2: the table of \"\" names \"\", which is not a declared variable"},
    // Hugin net
    {"hugin_top_word", "net {}\nnodes A {}\n",
     "line 2: expected \"net\", \"node\" or \"potential\", found \"nodes\""},
    {"hugin_continuous", "net {}\ncontinuous node X {}\n",
     "line 2: \"continuous\" nodes are not read; tolvane reads discrete chance nodes only"},
    {"hugin_no_states", "net {}\nnode A { label = \"a\"; }\npotential (A) { data = (1); }\n",
     "line 2: variable \"A\" has no state"},
    {"hugin_attribute", "net {}\nnode A { states = (\"a\") }\n",
     "line 2: expected \";\", found \"}\""},
    {"hugin_open_string", "net {}\nnode A { label = \"a; }\n",
     "line 2: a string that begins here never ends"},
    {"hugin_two_children", kHuginAB + "potential (A B) { data = (1 0 0 1); }\n",
     "line 4: the potential of \"A\" has more than one child; tolvane reads conditional tables "
     "of one variable"},
    {"hugin_no_data", kHuginAB + "potential (A) { }\n",
     "line 4: the potential of \"A\" has no data"},
    {"hugin_word_data", kHuginAB + "potential (A) { data = (0.5 \"x\"); }\n",
     "line 4: the string \"x\" in the data of \"A\" is not a finite number"},
    {"hugin_data_size",
     kHuginAB + "potential (A) { data = (1 0); }\npotential (B | A) { data = "
                "((1 0)); }\n",
     "line 5: the table of \"B\" has 2 values, its variables need 4"},
    {"hugin_cut", kHuginAB + "potential (B | A) { data = ((1 0) (0 1)",
     "file ends where a value or \")\" should follow"},
};

class NamedReaderBadFile : public ::testing::TestWithParam<BadFile> {};

// Each bad file, whatever its format, must fail as kBadInput with the file name, a colon and the
// expected text, so detection must first route it to its own reader.
TEST_P(NamedReaderBadFile, GivesOneLineNamingTheFileAndTheFault) {
    const BadFile& c = GetParam();
    ScratchDir dir;
    const std::string file = dir.write(c.name, c.text);
    Problem p(0);
    const LoadStatus s = load(p, kFormatNetworkWithEvidence, file, nullptr);
    EXPECT_EQ(s.code, LoadStatus::kBadInput);
    EXPECT_EQ(s.message, file + ": " + c.message);
}

// The name field becomes the test name, so it holds only letters, digits and underscores, as gtest
// requires.
INSTANTIATE_TEST_SUITE_P(Files, NamedReaderBadFile, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
