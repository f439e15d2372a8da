#include "driver/params.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

namespace {

constexpr std::size_t kMaxTokenLength = 255;

struct KeyValue {
    std::string key;
    std::string value;
};

// Leading blanks, an optional sign and decimal digits; anything else ends the
// number, and no digits at all read as 0. Out-of-range values saturate.
int parseInteger(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

std::size_t skipDigits(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// Like parseInteger for a decimal real with optional fraction and exponent.
// Hexadecimal, infinity and NaN spellings are not numbers here.
double parseReal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integerEnd = skipDigits(text, i);
    std::size_t end = integerEnd;
    std::size_t digits = integerEnd - i;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = skipDigits(text, end + 1);
        digits += fractionEnd - end - 1;
        end = fractionEnd;
    }
    if (digits == 0) return 0.0;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t j = end + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponentEnd = skipDigits(text, j);
        if (exponentEnd > j) end = exponentEnd;
    }
    return std::strtod(text.substr(start, end - start).c_str(), nullptr);
}

// Items of a comma list, empty ones dropped.
std::vector<std::string> listItems(const std::string& value) {
    std::vector<std::string> items;
    std::istringstream list(value);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

void appendIntegers(const std::string& value, std::vector<int>& list) {
    for (const std::string& item : listItems(value)) list.push_back(parseInteger(item));
}

// The words of a setting and the values they stand for; the typed settings
// are converted here, once.
template <class T>
struct WordCode {
    const char* word;
    T code;
};

constexpr WordCode<TreeMethod> kTreeMethods[] = {
    {"minfill", TreeMethod::Minfill}, {"hypergraph", TreeMethod::Hypergraph},
    {"file", TreeMethod::File},       {"superlink", TreeMethod::Superlink},
    {"default", TreeMethod::Default}, {"none", TreeMethod::None}};
constexpr WordCode<int> kGenerators[] = {
    {"random", 0}, {"grid", 1}, {"coding", 2}, {"layered", 3}, {"ktree", 4}};
constexpr WordCode<BoundSource> kLocalBounds[] = {
    {"none", BoundSource::None}, {"mb", BoundSource::Greedy}, {"gls", BoundSource::LocalSearch}};
constexpr WordCode<GlobalBound> kGlobalBounds[] = {{"none", GlobalBound::None},
                                                   {"gls", GlobalBound::LocalSearch}};
constexpr WordCode<CachingScheme> kCachingSchemes[] = {{"classic", CachingScheme::Classic},
                                                       {"adaptive", CachingScheme::Adaptive}};
constexpr WordCode<bool> kSwitch[] = {{"no", false}, {"yes", true}};
constexpr WordCode<Tightening> kTightenings[] = {{"none", Tightening::None},
                                                 {"mm", Tightening::MomentMatching},
                                                 {"jglp", Tightening::JoinGraph}};

template <class T, std::size_t N>
std::optional<T> wordCode(const WordCode<T> (&words)[N], const std::string& word) {
    for (const WordCode<T>& w : words) {
        if (word == w.word) return w.code;
    }
    return std::nullopt;
}

// A word that is not in the table leaves the setting as it was.
template <class T, std::size_t N>
void setFromWord(const WordCode<T> (&words)[N], const std::string& value, T& field) {
    if (const std::optional<T> code = wordCode(words, value)) field = *code;
}

template <class T, std::size_t N>
void appendWords(const WordCode<T> (&words)[N], const std::string& value, std::vector<T>& list) {
    for (const std::string& item : listItems(value)) {
        if (const std::optional<T> code = wordCode(words, item)) list.push_back(*code);
    }
}

// "yes" sets the switch, "no" clears it, any other word leaves it.
void setSwitch(const std::string& value, bool& field) {
    if (const std::optional<bool> on = wordCode(kSwitch, value)) field = *on;
}

bool contains(const std::string& key, const char* text) {
    return key.find(text) != std::string::npos;
}

// One key may name both bound sources, so both are looked for.
void setBoundSources(const KeyValue& line, Params& p) {
    if (contains(line.key, "ubl")) setFromWord(kLocalBounds, line.value, p.localBound);
    if (contains(line.key, "ubg")) setFromWord(kGlobalBounds, line.value, p.globalBound);
}

enum class Match { Exact, Prefix };

// A rule applies when the key equals (Exact) or begins with (Prefix) head and,
// if `contains` is set, also holds that text somewhere. A rule without an
// action swallows the line.
struct KeyRule {
    Match match;
    const char* head;
    const char* contains;
    void (*apply)(const KeyValue& line, Params& p);
};

// Tried in order; the first rule that applies is the only one used.
const KeyRule kKeyRules[] = {
    {Match::Prefix, "f", "fo", nullptr},
    {Match::Prefix, "f", "ft", [](const KeyValue& l, Params& p) { p.orderingFile = l.value; }},
    {Match::Prefix, "f", "fb", nullptr},
    {Match::Prefix, "f", "fs", [](const KeyValue& l, Params& p) { p.summaryStem = l.value; }},
    {Match::Prefix, "f", nullptr, [](const KeyValue& l, Params& p) { p.inputFile = l.value; }},
    {Match::Exact, "h", nullptr,
     [](const KeyValue& l, Params& p) { setFromWord(kTreeMethods, l.value, p.orderingHeuristic); }},
    {Match::Exact, "g", nullptr,
     [](const KeyValue& l, Params& p) { setFromWord(kGenerators, l.value, p.generator); }},
    {Match::Exact, "n", nullptr,
     [](const KeyValue& l, Params& p) { p.genVars = parseInteger(l.value); }},
    {Match::Exact, "m", nullptr,
     [](const KeyValue& l, Params& p) { p.genColumns = parseInteger(l.value); }},
    {Match::Exact, "k", nullptr,
     [](const KeyValue& l, Params& p) { p.genDomainSize = parseInteger(l.value); }},
    {Match::Exact, "p", nullptr,
     [](const KeyValue& l, Params& p) { p.genParents = parseInteger(l.value); }},
    {Match::Prefix, "u", nullptr, setBoundSources},
    {Match::Prefix, "c", "cb",
     [](const KeyValue& l, Params& p) { appendIntegers(l.value, p.cacheBounds); }},
    {Match::Prefix, "c", "cs",
     [](const KeyValue& l, Params& p) { appendWords(kCachingSchemes, l.value, p.cachingSchemes); }},
    {Match::Prefix, "c", nullptr,
     [](const KeyValue& l, Params& p) { p.genTables = parseInteger(l.value); }},
    {Match::Exact, "a", nullptr,
     [](const KeyValue& l, Params& p) { p.algorithm = parseInteger(l.value); }},
    {Match::Exact, "assignment", nullptr,
     [](const KeyValue& l, Params& p) { p.assignmentFile = l.value; }},
    {Match::Exact, "anytime", nullptr,
     [](const KeyValue& l, Params& p) { setSwitch(l.value, p.anytime); }},
    {Match::Exact, "determinism", nullptr,
     [](const KeyValue& l, Params& p) { setSwitch(l.value, p.determinism); }},
    {Match::Exact, "prune", nullptr,
     [](const KeyValue& l, Params& p) { setSwitch(l.value, p.prune); }},
    {Match::Exact, "orderings", nullptr,
     [](const KeyValue& l, Params& p) { p.orderingTries = std::max(1, parseInteger(l.value)); }},
    {Match::Exact, "memory", nullptr,
     [](const KeyValue& l, Params& p) { p.memoryBudget = std::max(0.0, parseReal(l.value)); }},
    {Match::Exact, "mbmemory", nullptr,
     [](const KeyValue& l, Params& p) { p.heuristicBudget = std::max(0.0, parseReal(l.value)); }},
    {Match::Exact, "tighten", nullptr,
     [](const KeyValue& l, Params& p) {
         if (const std::optional<Tightening> kind = wordCode(kTightenings, l.value))
             p.tightening = *kind;
     }},
    {Match::Exact, "rounds", nullptr,
     [](const KeyValue& l, Params& p) { p.tighteningRounds = std::max(0, parseInteger(l.value)); }},
    {Match::Prefix, "l", "lk", nullptr},
    {Match::Prefix, "l", nullptr,
     [](const KeyValue& l, Params& p) { p.timeLimit = parseInteger(l.value); }},
    {Match::Prefix, "v", "vo", nullptr},
    {Match::Prefix, "v", nullptr,
     [](const KeyValue& l, Params& p) { setSwitch(l.value, p.verbose); }},
    // Before the "s" rules, which would take it for the instance count.
    {Match::Exact, "shard", nullptr, [](const KeyValue& l, Params& p) { p.shard = l.value; }},
    {Match::Prefix, "s", "sg",
     [](const KeyValue& l, Params& p) { p.genNoise = parseReal(l.value); }},
    {Match::Prefix, "s", nullptr,
     [](const KeyValue& l, Params& p) { p.numInstances = parseInteger(l.value); }},
    {Match::Exact, "e", nullptr,
     [](const KeyValue& l, Params& p) { p.genEvidence = parseInteger(l.value); }},
    {Match::Prefix, "i", "ib",
     [](const KeyValue& l, Params& p) { appendIntegers(l.value, p.iBounds); }},
};

bool applies(const KeyRule& rule, const std::string& key) {
    const bool headMatches =
        rule.match == Match::Exact ? key == rule.head : key.rfind(rule.head, 0) == 0;
    return headMatches && (rule.contains == nullptr || contains(key, rule.contains));
}

// The first token is the key. With three or more tokens the value is the third
// (the second is normally "="); with two it is the second; with one it is empty.
KeyValue splitLine(const std::string& line) {
    std::istringstream words(line);
    std::string tokens[3];
    int count = 0;
    while (count < 3 && words >> tokens[count]) ++count;
    const std::string& value = count == 3 ? tokens[2] : tokens[1];
    return {tokens[0].substr(0, kMaxTokenLength), value.substr(0, kMaxTokenLength)};
}

void applyLine(const KeyValue& line, Params& p) {
    for (const KeyRule& rule : kKeyRules) {
        if (!applies(rule, line.key)) continue;
        if (rule.apply != nullptr) rule.apply(line, p);
        return;
    }
}

}  // namespace

Params& params() {
    static Params instance;
    return instance;
}

bool parseCommandLine(int argc, const char* const argv[], Params& p) {
    if (argc < 4) return false;
    p.inputFile = argv[1];
    if (argc == 4) {
        p.evidenceFile.reset();
        p.outputFile = argv[3];
    } else {
        p.evidenceFile = argv[2];
        p.outputFile = argv[4];
    }
    return true;
}

void parseParameters(std::istream& in, Params& p) {
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        applyLine(splitLine(line), p);
    }
}

bool parseParameterFile(int argc, const char* const argv[], Params& p, std::ostream& err) {
    if (argc < 4) return false;
    const char* name = argc == 4 ? argv[2] : argv[3];
    std::ifstream in(name);
    if (!in) {
        err << "Problem opening file " << name << ", exiting.\n";
        return false;
    }
    parseParameters(in, p);
    return true;
}
