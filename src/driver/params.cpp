#include "driver/params.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include "base/format.h"
#include "driver/algorithm_codes.h"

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

// Where the decimal real that begins at i ends: an optional sign, digits,
// an optional fraction and exponent; `digits` counts the mantissa's digits.
std::size_t scanReal(const std::string& text, std::size_t i, std::size_t& digits) {
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integerEnd = skipDigits(text, i);
    std::size_t end = integerEnd;
    digits = integerEnd - i;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = skipDigits(text, end + 1);
        digits += fractionEnd - end - 1;
        end = fractionEnd;
    }
    if (digits > 0 && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t j = end + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponentEnd = skipDigits(text, j);
        if (exponentEnd > j) end = exponentEnd;
    }
    return end;
}

// Like parseInteger for a decimal real with optional fraction and exponent.
// Hexadecimal, infinity and NaN spellings are not numbers here.
double parseReal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t digits = 0;
    const std::size_t end = scanReal(text, i, digits);
    if (digits == 0) return 0.0;
    return std::strtod(text.substr(i, end - i).c_str(), nullptr);
}

// Whether text is a whole number as written: an optional sign and digits
// only, within the range of an int.
bool isWholeNumber(const std::string& text) {
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size() || skipDigits(text, i) != text.size()) return false;
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= INT_MIN && value <= INT_MAX;
}

// Whether parseReal reads all of text.
bool isRealNumber(const std::string& text) {
    std::size_t digits = 0;
    return scanReal(text, 0, digits) == text.size() && digits > 0;
}

// What a rule says of a value it cannot take as it is: what the key
// expects; empty when the value is fine.
using Complaint = std::string;

// The integer into field, as parseInteger reads it, with a complaint when
// the text is not a whole number of at least `low`.
Complaint setInteger(const std::string& value, int& field, int low = INT_MIN) {
    field = parseInteger(value);
    if (!isWholeNumber(value) || field < low) {
        return low == INT_MIN ? "a whole number" : formatText("a whole number of %d or more", low);
    }
    return {};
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

// Every item, as parseInteger reads it; a complaint when one is not a whole
// number from low to high.
Complaint appendIntegers(const std::string& value, std::vector<int>& list, int low, int high) {
    const std::vector<std::string> items = listItems(value);
    bool fine = !items.empty();
    for (const std::string& item : items) {
        list.push_back(parseInteger(item));
        fine = fine && isWholeNumber(item) && list.back() >= low && list.back() <= high;
    }
    if (fine) return {};
    return high == INT_MAX ? formatText("a comma list of whole numbers of %d or more", low)
                           : formatText("a comma list of whole numbers from %d to %d", low, high);
}

// A real number that must not be negative; a negative one is taken as 0.
Complaint setNonNegativeReal(const std::string& value, double& field) {
    const double x = parseReal(value);
    field = std::max(0.0, x);
    if (!isRealNumber(value) || x < 0) return "a number of megabytes, 0 or more";
    return {};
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
constexpr WordCode<bool> kAssignmentLayouts[] = {{"uai", false}, {"names", true}};
constexpr WordCode<Tightening> kTightenings[] = {{"none", Tightening::None},
                                                 {"mm", Tightening::MomentMatching},
                                                 {"jglp", Tightening::JoinGraph}};
constexpr WordCode<ConsistencyLevel> kConsistencyLevels[] = {
    {"none", ConsistencyLevel::None},
    {"nc", ConsistencyLevel::Node},
    {"ac", ConsistencyLevel::Arc},
    {"dac", ConsistencyLevel::Directional}};

template <class T, std::size_t N>
std::optional<T> wordCode(const WordCode<T> (&words)[N], const std::string& word) {
    for (const WordCode<T>& w : words) {
        if (word == w.word) return w.code;
    }
    return std::nullopt;
}

// The words of a table as a complaint says them: "a", "b" or "c".
template <class T, std::size_t N>
Complaint oneOf(const WordCode<T> (&words)[N], const char* before = "") {
    std::string text = before;
    for (std::size_t i = 0; i < N; ++i) {
        if (i > 0) text += i + 1 == N ? " or " : ", ";
        text += formatText("\"%s\"", words[i].word);
    }
    return text;
}

// A word that is not in the table leaves the setting as it was.
template <class T, std::size_t N>
Complaint setFromWord(const WordCode<T> (&words)[N], const std::string& value, T& field) {
    const std::optional<T> code = wordCode(words, value);
    if (!code) return oneOf(words);
    field = *code;
    return {};
}

// Words that are not in the table are skipped.
template <class T, std::size_t N>
Complaint appendWords(const WordCode<T> (&words)[N], const std::string& value,
                      std::vector<T>& list) {
    const std::vector<std::string> items = listItems(value);
    bool fine = !items.empty();
    for (const std::string& item : items) {
        const std::optional<T> code = wordCode(words, item);
        if (code) list.push_back(*code);
        fine = fine && code.has_value();
    }
    return fine ? Complaint() : oneOf(words, "a comma list of ");
}

// "yes" sets the switch, "no" clears it, any other word leaves it.
Complaint setSwitch(const std::string& value, bool& field) {
    return setFromWord(kSwitch, value, field);
}

bool contains(const std::string& key, const char* text) {
    return key.find(text) != std::string::npos;
}

// One key may name both bound sources, so both are looked for.
Complaint setBoundSources(const KeyValue& line, Params& p) {
    Complaint local, global;
    if (contains(line.key, "ubl")) local = setFromWord(kLocalBounds, line.value, p.localBound);
    if (contains(line.key, "ubg")) global = setFromWord(kGlobalBounds, line.value, p.globalBound);
    return !local.empty() ? local : global;
}

enum class Match { Exact, Prefix };

// A rule applies when the key equals (Exact) or begins with (Prefix) head and,
// if `contains` is set, also holds that text somewhere. A rule without an
// action swallows the line. An action returns what the key expects when
// the value does not fit it.
struct KeyRule {
    Match match;
    const char* head;
    const char* contains;
    Complaint (*apply)(const KeyValue& line, Params& p);
};

// The largest i-bound worth asking for: a table over more variables than
// that could never be held.
constexpr int kMaxIBound = 64;

// Tried in order; the first rule that applies is the only one used.
const KeyRule kKeyRules[] = {
    {Match::Prefix, "f", "fo", nullptr},
    {Match::Prefix, "f", "ft",
     [](const KeyValue& l, Params& p) {
         p.orderingFile = l.value;
         return Complaint();
     }},
    {Match::Prefix, "f", "fb", nullptr},
    {Match::Prefix, "f", "fs",
     [](const KeyValue& l, Params& p) {
         p.summaryStem = l.value;
         return Complaint();
     }},
    {Match::Prefix, "f", nullptr,
     [](const KeyValue& l, Params& p) {
         p.inputFile = l.value;
         return Complaint();
     }},
    {Match::Exact, "h", nullptr,
     [](const KeyValue& l, Params& p) {
         return setFromWord(kTreeMethods, l.value, p.orderingHeuristic);
     }},
    {Match::Exact, "g", nullptr,
     [](const KeyValue& l, Params& p) { return setFromWord(kGenerators, l.value, p.generator); }},
    {Match::Exact, "n", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genVars, 0); }},
    {Match::Exact, "m", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genColumns, 0); }},
    {Match::Exact, "k", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genDomainSize, 0); }},
    {Match::Exact, "p", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genParents, 0); }},
    {Match::Prefix, "u", "ubl", setBoundSources},
    {Match::Prefix, "u", "ubg", setBoundSources},
    {Match::Prefix, "u", nullptr, nullptr},
    // Before the keys read by their first letter, which would take it for "c".
    {Match::Exact, "consistency", nullptr,
     [](const KeyValue& l, Params& p) {
         return setFromWord(kConsistencyLevels, l.value, p.consistency);
     }},
    {Match::Prefix, "c", "cb",
     [](const KeyValue& l, Params& p) {
         return appendIntegers(l.value, p.cacheBounds, 0, INT_MAX);
     }},
    {Match::Prefix, "c", "cs",
     [](const KeyValue& l, Params& p) {
         return appendWords(kCachingSchemes, l.value, p.cachingSchemes);
     }},
    {Match::Prefix, "c", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genTables, 0); }},
    // Which codes exist is for the dispatch to say.
    {Match::Exact, "a", nullptr,
     [](const KeyValue& l, Params& p) {
         const Complaint c = setInteger(l.value, p.algorithm);
         return c.empty() ? c : Complaint("an algorithm code (tolvane --help lists them)");
     }},
    {Match::Exact, "assignmentlayout", nullptr,
     [](const KeyValue& l, Params& p) {
         return setFromWord(kAssignmentLayouts, l.value, p.namedAssignment);
     }},
    {Match::Exact, "names", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.showNames); }},
    {Match::Exact, "json", nullptr,
     [](const KeyValue& l, Params& p) {
         p.jsonFile = l.value;
         return Complaint();
     }},
    {Match::Exact, "assignment", nullptr,
     [](const KeyValue& l, Params& p) {
         p.assignmentFile = l.value;
         return Complaint();
     }},
    {Match::Exact, "anytime", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.anytime); }},
    {Match::Exact, "gls", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.localSearch); }},
    {Match::Exact, "determinism", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.determinism); }},
    {Match::Exact, "prune", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.prune); }},
    {Match::Exact, "dee", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.deadEnds); }},
    {Match::Exact, "orderings", nullptr,
     [](const KeyValue& l, Params& p) {
         const Complaint c = setInteger(l.value, p.orderingTries, 1);
         p.orderingTries = std::max(1, p.orderingTries);
         return c;
     }},
    {Match::Exact, "memory", nullptr,
     [](const KeyValue& l, Params& p) { return setNonNegativeReal(l.value, p.memoryBudget); }},
    {Match::Exact, "mbmemory", nullptr,
     [](const KeyValue& l, Params& p) { return setNonNegativeReal(l.value, p.heuristicBudget); }},
    {Match::Exact, "ibtime", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.iBoundForTime); }},
    {Match::Exact, "tighten", nullptr,
     [](const KeyValue& l, Params& p) { return setFromWord(kTightenings, l.value, p.tightening); }},
    {Match::Exact, "rounds", nullptr,
     [](const KeyValue& l, Params& p) {
         const Complaint c = setInteger(l.value, p.tighteningRounds, 0);
         p.tighteningRounds = std::max(0, p.tighteningRounds);
         return c;
     }},
    {Match::Prefix, "l", "lk", nullptr},
    {Match::Prefix, "l", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.timeLimit, 0); }},
    {Match::Prefix, "v", "vo", nullptr},
    {Match::Prefix, "v", nullptr,
     [](const KeyValue& l, Params& p) { return setSwitch(l.value, p.verbose); }},
    // Before the "s" rules, which would take them for the instance count.
    {Match::Exact, "split", nullptr,
     [](const KeyValue& l, Params& p) {
         const Complaint c = setInteger(l.value, p.splitCount, 1);
         p.splitCount = std::max(1, p.splitCount);
         return c;
     }},
    {Match::Exact, "shard", nullptr,
     [](const KeyValue& l, Params& p) {
         p.shard = l.value;
         return Complaint();
     }},
    {Match::Prefix, "s", "sg",
     [](const KeyValue& l, Params& p) {
         p.genNoise = parseReal(l.value);
         return isRealNumber(l.value) ? Complaint() : Complaint("a number");
     }},
    {Match::Prefix, "s", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.numInstances, 0); }},
    {Match::Exact, "e", nullptr,
     [](const KeyValue& l, Params& p) { return setInteger(l.value, p.genEvidence, 0); }},
    {Match::Prefix, "i", "ib",
     [](const KeyValue& l, Params& p) {
         return appendIntegers(l.value, p.iBounds, 0, kMaxIBound);
     }},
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

// Where an unknown key most likely meant a known one.
struct KeyHint {
    const char* fragment;
    const char* hint;
};

constexpr KeyHint kKeyHints[] = {
    {"time", "the time limit is \"l\""},
    {"algo", "the algorithm code is \"a\""},
    {"code", "the algorithm code is \"a\""},
    {"heur", "the pseudo-tree method is \"h\""},
    {"order", "the pseudo-tree method is \"h\""},
    {"tree", "the pseudo-tree method is \"h\", a tree file \"ft\""},
    {"bound", "the i-bounds are \"ib\", the cache bounds \"cb\""},
    {"mem", "the memory budgets are \"memory\" and \"mbmemory\""},
    {"tight", "cost shifting is \"tighten\""},
    {"evid", "the evidence file is an argument of the command line"},
    {"out", "the output file is the last argument of the command line"},
};

std::string unknownKey(const std::string& key) {
    std::string text = formatText("unknown key \"%s\"", key.c_str());
    for (const KeyHint& h : kKeyHints) {
        if (contains(key, h.fragment)) return text + "; " + h.hint;
    }
    return text;
}

// Notes where the key took its value; what a second line of the key does to
// the run, or nothing for its first line.
std::string noteKeyLine(Params& p, const char* name, const std::string& written, int line) {
    for (KeyLine& k : p.keyLines) {
        if (std::strcmp(k.name, name) == 0) {
            const int earlier = k.line;
            k.written = written;
            k.line = line;
            // The lists add up: each value is one more solve (or scheme).
            if (inKeyList(" ib cb cs ", name))
                return formatText(
                    "key \"%s\" is given again (line %d): the run takes the values of both "
                    "lines, one solve each",
                    written.c_str(), earlier);
            return formatText("key \"%s\" is given again: this line replaces line %d",
                              written.c_str(), earlier);
        }
    }
    p.keyLines.push_back({name, written, line});
    return {};
}

// The short name of the key a rule sets: the text it looks for, else its
// head. The bound rule sets one key or both.
std::string noteKeyLines(const KeyRule& rule, const KeyValue& kv, int line, Params& p) {
    if (rule.apply == setBoundSources) {
        std::string again;
        for (const char* name : {"ubl", "ubg"})
            if (contains(kv.key, name)) {
                std::string said = noteKeyLine(p, name, kv.key, line);
                if (again.empty()) again = std::move(said);
            }
        return again;
    }
    return noteKeyLine(p, rule.contains != nullptr ? rule.contains : rule.head, kv.key, line);
}

// Applies the line by the first rule that takes its key; what is wrong with
// the line, if anything.
std::string applyLine(const KeyValue& line, int number, Params& p) {
    const KeyRule* rule = nullptr;
    for (const KeyRule& r : kKeyRules) {
        if (applies(r, line.key)) {
            rule = &r;
            break;
        }
    }
    const Complaint complaint =
        rule != nullptr && rule->apply != nullptr ? rule->apply(line, p) : Complaint();
    // The key and its value glued into one word: the rules saw the word.
    const std::size_t equals = line.key.find('=');
    if (equals != std::string::npos && equals > 0)
        return formatText("\"%s\" is one word; write \"%s = %s\"", line.key.c_str(),
                          line.key.substr(0, equals).c_str(), line.key.substr(equals + 1).c_str());
    if (rule == nullptr) return unknownKey(line.key);
    if (rule->apply == nullptr) return formatText("key \"%s\" is ignored", line.key.c_str());
    if (!complaint.empty())
        return formatText("%s takes %s, not \"%s\"", line.key.c_str(), complaint.c_str(),
                          line.value.c_str());
    return noteKeyLines(*rule, line, number, p);
}

}  // namespace

namespace {

template <class T, std::size_t N>
std::string wordOf(const WordCode<T> (&words)[N], T code) {
    for (const WordCode<T>& w : words)
        if (w.code == code) return w.word;
    return std::to_string(static_cast<long>(code));
}

template <class T>
std::string joined(const std::vector<T>& items, std::string (*text)(T)) {
    std::string out;
    for (const T& item : items) out += (out.empty() ? "" : ",") + text(item);
    return out;
}

std::string numberWord(double x) { return formatText("%g", x); }

}  // namespace

std::vector<std::pair<std::string, std::string>> settingsInEffect(const Params& p) {
    const auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    return {
        {"f", p.inputFile},
        {"a", std::to_string(p.algorithm)},
        {"l", std::to_string(p.timeLimit)},
        {"ib", joined<int>(p.iBounds, [](int i) { return std::to_string(i); })},
        {"cb", joined<int>(p.cacheBounds, [](int i) { return std::to_string(i); })},
        // A run without a scheme caches classic.
        {"cs",
         p.cachingSchemes.empty()
             ? std::string("classic")
             : joined<CachingScheme>(p.cachingSchemes,
                                     [](CachingScheme c) { return wordOf(kCachingSchemes, c); })},
        {"h", wordOf(kTreeMethods, p.orderingHeuristic)},
        {"ft", p.orderingFile},
        {"orderings", std::to_string(p.orderingTries)},
        {"ubl", wordOf(kLocalBounds, p.localBound)},
        {"ubg", wordOf(kGlobalBounds, p.globalBound)},
        {"determinism", yes(p.determinism)},
        {"prune", yes(p.prune)},
        {"dee", yes(p.deadEnds)},
        {"consistency", wordOf(kConsistencyLevels, p.consistency)},
        {"tighten", wordOf(kTightenings, p.tightening)},
        {"rounds", std::to_string(p.tighteningRounds)},
        {"ibtime", yes(p.iBoundForTime)},
        {"gls", yes(p.localSearch)},
        {"mbmemory", numberWord(p.heuristicBudget)},
        {"memory", numberWord(p.memoryBudget)},
        {"anytime", yes(p.anytime)},
        {"v", yes(p.verbose)},
        {"split", std::to_string(p.splitCount)},
        {"assignment", p.assignmentFile},
        {"assignmentlayout", wordOf(kAssignmentLayouts, p.namedAssignment)},
        {"names", yes(p.showNames)},
        {"json", p.jsonFile},
    };
}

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

std::vector<ParamWarning> parseParameters(std::istream& in, Params& p) {
    std::vector<ParamWarning> warnings;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const KeyValue kv = splitLine(line);
        // A line of blanks has no key.
        if (kv.key.empty()) continue;
        std::string problem = applyLine(kv, number, p);
        if (!problem.empty()) warnings.push_back({number, kv.key, std::move(problem)});
    }
    return warnings;
}

std::string warningLine(const std::string& fileName, const ParamWarning& w) {
    return formatText("tolvane: %s: line %d: %s", fileName.c_str(), w.line, w.text.c_str());
}

const char* parameterFileName(int argc, const char* const argv[]) {
    return argc == 4 ? argv[2] : argv[3];
}

void writeSettings(std::ostream& out, const Params& p) {
    for (const auto& [key, value] : settingsInEffect(p)) {
        if (value.empty())
            out << "# " << key << ": not set\n";
        else
            out << key << " = " << value << "\n";
    }
}

bool parseParameterFile(int argc, const char* const argv[], Params& p, std::ostream& err,
                        std::vector<ParamWarning>* warnings) {
    if (argc < 4) return false;
    return readParameterFile(parameterFileName(argc, argv), p, err, warnings);
}

bool readParameterFile(const char* name, Params& p, std::ostream& err,
                       std::vector<ParamWarning>* warnings) {
    std::ifstream in(name);
    if (!in) {
        err << "Problem opening file " << name << ", exiting.\n";
        return false;
    }
    std::vector<ParamWarning> found = parseParameters(in, p);
    if (warnings != nullptr) {
        *warnings = std::move(found);
    } else {
        for (const ParamWarning& w : found) err << warningLine(name, w) << "\n";
    }
    return true;
}
