/*
 * Holds the one table of parameter keys and the parsers each row's apply uses to move a line's
 * value into Params. Each parser returns a Complaint, empty when the value was taken. Number
 * setters store what they read even when they complain, while word setters leave the field as it
 * was. findKeyRow picks a row by trying exact rows, then prefix rows with a text, then the other
 * prefix rows. readsKey, expectsKey and isRoutineKey test a row's readers and expected bit masks
 * for a routine. bestParams replays each row's best value onto default Params, and
 * settingsInEffect writes Params back in the file's words using the same word tables.
 */
#include "driver/keys.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>

#include "base/format.h"
#include "driver/params_fields.h"

namespace {

// Leading blanks, an optional sign and decimal digits; anything else ends the
// number, and no digits at all read as 0. Out-of-range values saturate.
int parseInteger(const std::string& text) {
    // strtol skips leading blanks, reads a sign and digits, and yields 0 when there are no digits,
    // so "12abc" reads 12 and "x" reads 0. Out of range it returns LONG_MAX or LONG_MIN.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // The clamp matters where long is wider than int: "99999999999" becomes INT_MAX rather than
    // wrapping.
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// Returns the first index at or after i that is not a decimal digit, or i itself when text[i] is
// not a digit.
std::size_t skipDigits(const std::string& text, std::size_t i) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    return i;
}

// Where the decimal real that begins at i ends: an optional sign, digits,
// an optional fraction and exponent; `digits` counts the mantissa's digits.
std::size_t scanReal(const std::string& text, std::size_t i, std::size_t& digits) {
    // A sign is consumed even without digits after it; digits stays 0 then, which callers take as
    // "no number".
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t integerEnd = skipDigits(text, i);
    std::size_t end = integerEnd;
    // Only mantissa digits are counted, on both sides of the point: "3." and ".5" each give 1,
    // while "." alone gives 0.
    digits = integerEnd - i;
    if (end < text.size() && text[end] == '.') {
        const std::size_t fractionEnd = skipDigits(text, end + 1);
        digits += fractionEnd - end - 1;
        end = fractionEnd;
    }
    // An exponent is looked at only after a mantissa with at least one digit, so "e5" is no
    // number.
    if (digits > 0 && end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        std::size_t j = end + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
        const std::size_t exponentEnd = skipDigits(text, j);
        // Without exponent digits the 'e' is not consumed: "2e" ends at index 1 and "2e+5" at 4,
        // so isRealNumber rejects "2e".
        if (exponentEnd > j) end = exponentEnd;
    }
    return end;
}

// Like parseInteger for a decimal real with optional fraction and exponent.
// Hexadecimal, infinity and NaN spellings are not numbers here.
double parseReal(const std::string& text) {
    // scanReal does not skip blanks, so they are skipped here and " 1.5" reads as 1.5.
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t digits = 0;
    const std::size_t end = scanReal(text, i, digits);
    // Without mantissa digits strtod is never called, which keeps "inf" and "nan" from being read.
    if (digits == 0) return 0.0;
    // strtod sees only the scanned span, so "0x10" reads 0 (the span is "0") rather than
    // hexadecimal 16.
    return std::strtod(text.substr(i, end - i).c_str(), nullptr);
}

// Whether text is a whole number as written: an optional sign and digits
// only, within the range of an int.
bool isWholeNumber(const std::string& text) {
    // An empty text yields false, because i == size() at once. Leading blanks are not allowed
    // here, so " 5" is not whole although parseInteger reads 5.
    std::size_t i = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (i == text.size() || skipDigits(text, i) != text.size()) return false;
    // The range check is made against int, so a value that fits a long but not an int is rejected.
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return value >= INT_MIN && value <= INT_MAX;
}

// Whether parseReal reads all of text.
bool isRealNumber(const std::string& text) {
    // Starts at index 0 without skipping blanks and must reach the end, so both " 1.5" and "1.5x"
    // fail.
    std::size_t digits = 0;
    return scanReal(text, 0, digits) == text.size() && digits > 0;
}

// What a rule says of a value it cannot take as it is: what the key
// expects; empty when the value is fine.
using Complaint = std::string;

// The integer into field, as parseInteger reads it, with a complaint when
// the text is not a whole number of at least `low`.
Complaint setInteger(const std::string& value, int& field, int low = INT_MIN) {
    // The field is set before the check, so a bad value still lands: "7x" with low 0 stores 7 and
    // returns "a whole number of 0 or more".
    field = parseInteger(value);
    if (!isWholeNumber(value) || field < low) {
        // A low of INT_MIN means no lower bound, and the complaint then leaves the bound out.
        return low == INT_MIN ? "a whole number" : formatText("a whole number of %d or more", low);
    }
    return {};
}

// Items of a comma list, empty ones dropped.
std::vector<std::string> listItems(const std::string& value) {
    // Items are not trimmed: "1, 2" yields "1" and " 2", and " 2" later fails isWholeNumber
    // although it reads as 2.
    std::vector<std::string> items;
    std::istringstream list(value);
    std::string item;
    // Runs of commas and a trailing comma give empty items, which are dropped: "1,,2," yields "1"
    // and "2".
    while (std::getline(list, item, ',')) {
        if (!item.empty()) items.push_back(item);
    }
    return items;
}

// Every item, as parseInteger reads it; a complaint when one is not a whole
// number from low to high.
Complaint appendIntegers(const std::string& value, std::vector<int>& list, int low, int high) {
    // The list is appended to, not replaced, so a key given on two lines adds both lines' items.
    const std::vector<std::string> items = listItems(value);
    // An empty value, or one of commas only, adds nothing and still complains.
    bool fine = !items.empty();
    for (const std::string& item : items) {
        // Each item is pushed even when it is out of range: "3,70" with 0 to 64 appends 3 and 70
        // and complains.
        list.push_back(parseInteger(item));
        fine = fine && isWholeNumber(item) && list.back() >= low && list.back() <= high;
    }
    if (fine) return {};
    // A high of INT_MAX means no upper bound, so the complaint names only the lower one.
    return high == INT_MAX ? formatText("a comma list of whole numbers of %d or more", low)
                           : formatText("a comma list of whole numbers from %d to %d", low, high);
}

// A real number that must not be negative; a negative one is taken as 0.
Complaint setNonNegativeReal(const std::string& value, double& field) {
    // A negative value is stored as 0 and still complained of: "-5" leaves 0 in the field.
    const double x = parseReal(value);
    field = std::max(0.0, x);
    if (!isRealNumber(value) || x < 0) return "a number of megabytes, 0 or more";
    return {};
}

// The words of a setting and the values they stand for; the typed settings
// are converted here, once.
template <class T>
struct WordCode {
    // Compared with a value by exact, case-sensitive string equality, so "Yes" is not "yes".
    const char* word;
    T code;
};

// A table's order is the order in which oneOf lists its words and wordsOf returns them.
constexpr WordCode<TreeMethod> kTreeMethods[] = {
    {"minfill", TreeMethod::Minfill}, {"hypergraph", TreeMethod::Hypergraph},
    {"file", TreeMethod::File},       {"superlink", TreeMethod::Superlink},
    {"default", TreeMethod::Default}, {"none", TreeMethod::None}};
// The generator is stored as the table's int, not as an enum.
constexpr WordCode<int> kGenerators[] = {
    {"random", 0}, {"grid", 1}, {"coding", 2}, {"layered", 3}, {"ktree", 4}};
constexpr WordCode<BoundSource> kLocalBounds[] = {
    {"none", BoundSource::None}, {"mb", BoundSource::Greedy}, {"gls", BoundSource::LocalSearch}};
constexpr WordCode<GlobalBound> kGlobalBounds[] = {{"none", GlobalBound::None},
                                                   {"gls", GlobalBound::LocalSearch}};
constexpr WordCode<CachingScheme> kCachingSchemes[] = {{"classic", CachingScheme::Classic},
                                                       {"adaptive", CachingScheme::Adaptive}};
// The tables of switches and assignment layouts map two words onto a bool.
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

// A linear search in which the first matching word wins; nullopt for any word not listed.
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
    // before is put in front of the words: "a comma list of " followed by the words.
    std::string text = before;
    for (std::size_t i = 0; i < N; ++i) {
        // Commas separate the words and " or " comes before the last one: two words give "\"no\"
        // or \"yes\"", three give "\"a\", \"b\" or \"c\"".
        if (i > 0) text += i + 1 == N ? " or " : ", ";
        text += formatText("\"%s\"", words[i].word);
    }
    return text;
}

// A word that is not in the table leaves the setting as it was.
template <class T, std::size_t N>
Complaint setFromWord(const WordCode<T> (&words)[N], const std::string& value, T& field) {
    const std::optional<T> code = wordCode(words, value);
    // The complaint lists the table's words.
    if (!code) return oneOf(words);
    field = *code;
    return {};
}

// Words that are not in the table are skipped.
template <class T, std::size_t N>
Complaint appendWords(const WordCode<T> (&words)[N], const std::string& value,
                      std::vector<T>& list) {
    // Known words are appended and unknown ones skipped, but any unknown word yields a complaint:
    // "classic,foo" appends Classic and complains.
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

// A plain substring test, not a word match.
bool contains(const std::string& key, const char* text) {
    return key.find(text) != std::string::npos;
}

// One key may name both bound sources, so both are looked for.
Complaint setBoundSources(const KeyRow&, const KeyValue& line, Params& p) {
    // A key holding both "ubl" and "ubg" sets both from one value, which must be a word of each
    // table. With value "mb", the local bound is set and the global one complains, since "mb" is
    // not in kGlobalBounds.
    Complaint local, global;
    if (contains(line.key, "ubl")) local = setFromWord(kLocalBounds, line.value, p.localBound);
    if (contains(line.key, "ubg")) global = setFromWord(kGlobalBounds, line.value, p.globalBound);
    // The local complaint is reported when both fail; the global one only when the local part was
    // fine or was not asked for.
    return !local.empty() ? local : global;
}

// The table is a reference template argument, so every table gets its own plain function that can
// be stored in KeyRow::words.
template <auto& Words>
std::vector<std::string> wordsOf() {
    std::vector<std::string> words;
    // Words are returned in table order.
    for (const auto& w : Words) words.push_back(w.word);
    return words;
}

// The largest i-bound worth asking for: a table over more variables than
// that could never be held.
constexpr int kMaxIBound = 64;

// One bit per routine, set by routineBit; a row's readers and expected masks are ORs of these.
constexpr unsigned kMB = routineBit(RunRoutine::MiniBucket);
constexpr unsigned kDF = routineBit(RunRoutine::DepthFirstFromFile);
constexpr unsigned kBF = routineBit(RunRoutine::BestFirstFromFile);
constexpr unsigned kLS = routineBit(RunRoutine::LocalSearchFromFile);
constexpr unsigned kDFE = routineBit(RunRoutine::DepthFirstExperiment);
constexpr unsigned kBFE = routineBit(RunRoutine::BestFirstExperiment);
// The keys of the generated instances.
constexpr unsigned kExperiments = kDFE | kBFE;
// Rows with readers 0 ("a", "f" and the swallowed ones) are read by no routine, which isRoutineKey
// reports.
constexpr unsigned kAll = kMB | kDF | kBF | kLS | kExperiments;

using Row = KeyRow;
using KV = KeyValue;
constexpr KeyMatch kExact = KeyMatch::Exact;
constexpr KeyMatch kPrefix = KeyMatch::Prefix;
constexpr KeyKind kNone = KeyKind::None;

// Any text is accepted, including an empty one.
Complaint setText(std::string& field, const std::string& value) {
    field = value;
    return {};
}

// Rows without a help line of their own go where the rows' order for
// keys needs them. Code 1 is run on the file of a depth-first search to see
// the bound its heuristic gives, so the cache bounds every such file must
// carry, and their scheme, are expected there though unread.
const KeyRow kKeys[] = {
    {"a", kExact, "a", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // Which codes exist is for the dispatch to say.
         const Complaint c = setInteger(l.value, p.algorithm);
         // A bad value gets the key's own complaint in place of setInteger's, while p.algorithm
         // still holds what parseInteger read.
         return c.empty() ? c : Complaint("an algorithm code (tolvane --help lists them)");
     },
     KeyKind::Integer, INT_MIN, INT_MAX, nullptr, 0, 0, "a", "algorithm code (below)", "algorithm",
     "3"},
    {"ib", kPrefix, "i", "ib",
     [](const Row& r, const KV& l, Params& p) {
         // r.low and r.high are the row's 0 and kMaxIBound, so each i-bound must lie between them.
         return appendIntegers(l.value, p.iBounds, r.low, r.high);
     },
     KeyKind::IntegerList, 0, kMaxIBound, nullptr, kMB | kDF | kBF | kExperiments, 0, "ib, cb",
     "comma lists of i-bounds and cache bounds; one solve each", "ibound", "17"},
    {"cb", kPrefix, "c", "cb",
     [](const Row& r, const KV& l, Params& p) {
         // Cache bounds have no upper bound: the row's range is 0 to INT_MAX.
         return appendIntegers(l.value, p.cacheBounds, r.low, r.high);
     },
     KeyKind::IntegerList, 0, INT_MAX, nullptr, kDF | kDFE, kMB, nullptr, nullptr, "cache_bound",
     "20"},
    {"cs", kPrefix, "c", "cs",
     [](const Row&, const KV& l, Params& p) {
         // Appends to p.cachingSchemes; an unknown word is skipped and complained of.
         return appendWords(kCachingSchemes, l.value, p.cachingSchemes);
     },
     KeyKind::WordList, 0, 0, wordsOf<kCachingSchemes>, kDF | kDFE, kMB, "cs",
     "caching schemes: classic, adaptive", "caching", nullptr},
    {"h", kExact, "h", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // An unknown word leaves p.orderingHeuristic as it was.
         return setFromWord(kTreeMethods, l.value, p.orderingHeuristic);
     },
     KeyKind::Word, 0, 0, wordsOf<kTreeMethods>, kAll, 0, "h",
     "pseudo tree: minfill, hypergraph, default, superlink, none, file", "tree", "minfill"},
    {"fo", kPrefix, "f", "fo", nullptr, kNone, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"ft", kPrefix, "f", "ft",
     [](const Row&, const KV& l, Params& p) { return setText(p.orderingFile, l.value); },
     KeyKind::Text, 0, 0, nullptr, kMB | kDF | kBF | kLS, 0, "ft",
     "pseudo-tree file (with h = file)", "tree_file", nullptr},
    {"l", kPrefix, "l", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.timeLimit, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kAll, 0, "l",
     "time limit in CPU seconds, compile included; 0 = none", "time_limit", nullptr},
    {"lk", kPrefix, "l", "lk", nullptr, kNone, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"v", kPrefix, "v", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.verbose); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kDF | kBF | kLS | kExperiments, 0, "v",
     "yes: a progress line every CPU second", nullptr, nullptr},
    {"vo", kPrefix, "v", "vo", nullptr, kNone, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"ubl", kPrefix, "u", "ubl", setBoundSources, KeyKind::Word, 0, 0, wordsOf<kLocalBounds>,
     kDF | kDFE, 0, "ubl, ubg", "OR-node bounds: none, mb, gls; global bound: none, gls",
     "local_bound", nullptr},
    {"ubg", kPrefix, "u", "ubg", setBoundSources, KeyKind::Word, 0, 0, wordsOf<kGlobalBounds>,
     kDF | kDFE, 0, nullptr, nullptr, "global_bound", nullptr},
    {"u", kPrefix, "u", nullptr, nullptr, kNone, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"memory", kExact, "memory", nullptr,
     [](const Row&, const KV& l, Params& p) { return setNonNegativeReal(l.value, p.memoryBudget); },
     KeyKind::Real, 0, 0, nullptr, kDF | kBF | kExperiments, 0, "memory",
     "MB for the best-first graph and the depth-first caches", "search_memory_mb", nullptr},
    {"mbmemory", kExact, "mbmemory", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // The budget is a real number of megabytes, with negatives stored as 0.
         return setNonNegativeReal(l.value, p.heuristicBudget);
     },
     KeyKind::Real, 0, 0, nullptr, kMB | kDF | kBF, 0, "mbmemory",
     "MB for the mini-bucket tables; picks the i-bound", "memory_mb", "1000"},
    {"tighten", kExact, "tighten", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // An unknown word leaves the tightening as it was.
         return setFromWord(kTightenings, l.value, p.tightening);
     },
     KeyKind::Word, 0, 0, wordsOf<kTightenings>, kMB | kDF | kBF, 0, "tighten",
     "cost shifting: none, mm, jglp (rounds: its rounds)", "tighten", "mm"},
    {"rounds", kExact, "rounds", nullptr,
     [](const Row& r, const KV& l, Params& p) {
         // setInteger stores a negative as read; the max then lifts it to the row's low, so "-3"
         // leaves 0 and still complains.
         const Complaint c = setInteger(l.value, p.tighteningRounds, r.low);
         p.tighteningRounds = std::max(r.low, p.tighteningRounds);
         return c;
     },
     KeyKind::Integer, 0, INT_MAX, nullptr, kMB | kDF | kBF, 0, nullptr, nullptr, "rounds",
     nullptr},
    {"determinism", kExact, "determinism", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.determinism); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kMB | kDF | kBF | kLS, 0, "determinism",
     "yes: propagate the zeros of the tables first", "determinism", "yes"},
    {"prune", kExact, "prune", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.prune); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kMB | kDF | kBF, 0, "prune",
     "yes: remove values another value of the variable dominates", "prune", "yes"},
    {"dee", kExact, "dee", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.deadEnds); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kMB | kDF | kBF, 0, "dee",
     "yes: the same on costs made soft arc consistent", "dee", nullptr},
    {"orderings", kExact, "orderings", nullptr,
     [](const Row& r, const KV& l, Params& p) {
         // The row's low is 1, so "0" is stored as 1 together with the complaint.
         const Complaint c = setInteger(l.value, p.orderingTries, r.low);
         p.orderingTries = std::max(r.low, p.orderingTries);
         return c;
     },
     KeyKind::Integer, 1, INT_MAX, nullptr, kAll, 0, "orderings",
     "min-fill orders tried; the narrowest is kept", "orderings", nullptr},
    {"ibtime", kExact, "ibtime", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.iBoundForTime); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kDF, 0, "ibtime",
     "yes: small i-bounds first, raised while the search needs it", "ibtime", "yes"},
    {"consistency", kExact, "consistency", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // An unknown word leaves the consistency level as it was.
         return setFromWord(kConsistencyLevels, l.value, p.consistency);
     },
     KeyKind::Word, 0, 0, wordsOf<kConsistencyLevels>, kDF, 0, "consistency",
     "depth-first bound kept up in search: none, nc, ac, dac", "consistency", "ac"},
    {"assignment", kExact, "assignment", nullptr,
     [](const Row&, const KV& l, Params& p) { return setText(p.assignmentFile, l.value); },
     KeyKind::Text, 0, 0, nullptr, kDF | kBF, 0, "assignment",
     "file for the assignment behind the value", nullptr, nullptr},
    {"assignmentlayout", kExact, "assignmentlayout", nullptr,
     [](const Row&, const KV& l, Params& p) {
         // "names" sets true and "uai" sets false.
         return setFromWord(kAssignmentLayouts, l.value, p.namedAssignment);
     },
     KeyKind::Word, 0, 0, wordsOf<kAssignmentLayouts>, kDF | kBF, 0, "assignmentlayout",
     "uai (numbers) or names: the assignment file's layout", nullptr, nullptr},
    {"names", kExact, "names", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.showNames); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kDF | kBF | kLS, 0, "names",
     "yes: the assignment by name after each result block", nullptr, nullptr},
    {"json", kExact, "json", nullptr,
     [](const Row&, const KV& l, Params& p) { return setText(p.jsonFile, l.value); },
     KeyKind::Text, 0, 0, nullptr, kMB | kDF | kBF | kLS, 0, "json",
     "file for one JSON object per solve (JSON Lines)", nullptr, nullptr},
    {"anytime", kExact, "anytime", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.anytime); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kDF | kDFE, 0, "anytime",
     "yes: a line per better depth-first solution", nullptr, nullptr},
    {"gls", kExact, "gls", nullptr,
     [](const Row&, const KV& l, Params& p) { return setSwitch(l.value, p.localSearch); },
     KeyKind::Switch, 0, 0, wordsOf<kSwitch>, kDF, 0, "gls",
     "yes: a guided local search beside the depth-first search", "local_search", "yes"},
    {"fb", kPrefix, "f", "fb", nullptr, kNone, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr,
     nullptr},
    {"fs", kPrefix, "f", "fs",
     [](const Row&, const KV& l, Params& p) { return setText(p.summaryStem, l.value); },
     KeyKind::Text, 0, 0, nullptr, kDF | kBF, 0, "fs", "summary file stem", nullptr, nullptr},
    {"split", kExact, "split", nullptr,
     [](const Row& r, const KV& l, Params& p) {
         // The same lifting as for orderings: "0" leaves 1 and complains.
         const Complaint c = setInteger(l.value, p.splitCount, r.low);
         p.splitCount = std::max(r.low, p.splitCount);
         return c;
     },
     KeyKind::Integer, 1, INT_MAX, nullptr, kDF, 0, "split",
     "subproblems --split makes at most (default 1)", nullptr, nullptr},
    // The experiments' keys share one help line; its label is as long as
    // the line wants it.
    {"g", kExact, "g", nullptr,
     [](const Row&, const KV& l, Params& p) { return setFromWord(kGenerators, l.value, p.generator); },
     KeyKind::Word, 0, 0, wordsOf<kGenerators>, kExperiments, 0, "g n m k p c e sg s, shard  ",
     "experiments (no input file)", nullptr, nullptr},
    {"n", kExact, "n", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.genVars, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"m", kExact, "m", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.genColumns, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"k", kExact, "k", nullptr,
     [](const Row& r, const KV& l, Params& p) {
         // Like the other generator sizes, the value must be 0 or more.
         return setInteger(l.value, p.genDomainSize, r.low);
     },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"p", kExact, "p", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.genParents, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"c", kPrefix, "c", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.genTables, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"e", kExact, "e", nullptr,
     [](const Row& r, const KV& l, Params& p) { return setInteger(l.value, p.genEvidence, r.low); },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"sg", kPrefix, "s", "sg",
     [](const Row&, const KV& l, Params& p) {
         // There is no range: a negative noise is stored and accepted, and a malformed one is
         // stored as parseReal read it.
         p.genNoise = parseReal(l.value);
         return isRealNumber(l.value) ? Complaint() : Complaint("a number");
     },
     KeyKind::Real, 0, 0, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"s", kPrefix, "s", nullptr,
     [](const Row& r, const KV& l, Params& p) {
         // Tried only after the group of prefix rows with a text, so a key with "sg" goes to
         // genNoise while "seed" lands here; "shard" is an exact row and is matched before both.
         return setInteger(l.value, p.numInstances, r.low);
     },
     KeyKind::Integer, 0, INT_MAX, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    {"shard", kExact, "shard", nullptr,
     [](const Row&, const KV& l, Params& p) { return setText(p.shard, l.value); },
     KeyKind::Text, 0, 0, nullptr, kExperiments, 0, nullptr, nullptr, nullptr, nullptr},
    // The input file of the parameter file replaces the command line's.
    {"f", kPrefix, "f", nullptr,
     [](const Row&, const KV& l, Params& p) { return setText(p.inputFile, l.value); },
     KeyKind::Text, 0, 0, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr},
};

// A code missing from the table is written as its underlying number.
template <class T, std::size_t N>
std::string wordOf(const WordCode<T> (&words)[N], T code) {
    for (const WordCode<T>& w : words)
        if (w.code == code) return w.word;
    return std::to_string(static_cast<long>(code));
}

// Items are comma-joined without spaces; an empty list gives "".
template <class T>
std::string joined(const std::vector<T>& items, std::string (*text)(T)) {
    std::string out;
    for (const T& item : items) out += (out.empty() ? "" : ",") + text(item);
    return out;
}

// %g keeps six significant digits: 1000 gives "1000", 0.5 gives "0.5", and 1234567 gives
// "1.23457e+06".
std::string numberWord(double x) { return formatText("%g", x); }

bool takes(const KeyRow& row, const std::string& key) {
    // rfind(head, 0) == 0 is a starts-with test: key "ibound" starts with "i" and holds "ib", so
    // the "ib" row takes it.
    const bool headMatches =
        row.match == KeyMatch::Exact ? key == row.head : key.rfind(row.head, 0) == 0;
    return headMatches && (row.contains == nullptr || contains(key, row.contains));
}

// The rows' groups in the order they are tried.
int group(const KeyRow& row) {
    // Exact rows form group 0 whatever their contains; prefix rows form group 1 with a text and
    // group 2 without one.
    if (row.match == KeyMatch::Exact) return 0;
    return row.contains != nullptr ? 1 : 2;
}

}  // namespace

// The count comes from the array's size, so it follows rows that are added or removed.
KeyRows keyRows() { return {kKeys, sizeof kKeys / sizeof kKeys[0]}; }

// Three passes over the table, one per group. Key "cs" is no exact row and matches the "cs" row in
// group 1. Key "cache" holds neither "cb" nor "cs", so it falls to the "c" row in group 2 and sets
// genTables.
const KeyRow* findKeyRow(const std::string& key) {
    for (int g = 0; g < 3; ++g)
        for (const KeyRow& row : kKeys)
            if (group(row) == g && takes(row, key)) return &row;
    return nullptr;
}

// A linear search on the short name; the first row with that name wins.
const KeyRow* keyRowNamed(const char* name) {
    for (const KeyRow& row : kKeys)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

// The rule is recognized by the row's apply function pointer, so only rows using setBoundSources
// count.
bool setsBothBounds(const KeyRow& row) { return row.apply == setBoundSources; }

Params bestParams() {
    // Starts from default-constructed Params; the rows' best values are then applied in table
    // order.
    Params p;
    for (const KeyRow& row : kKeys)
        if (row.best != nullptr) row.apply(row, {row.name, row.best}, p);
    return p;
}

bool readsKey(const AlgorithmCode& code, RunRoutine routine, const char* name) {
    const KeyRow* row = keyRowNamed(name);
    // An unknown name, or a routine missing from the row's readers, is false before any rule of
    // the code is asked.
    if (row == nullptr || (row->readers & routineBit(routine)) == 0) return false;
    const bool bound = std::strcmp(name, "ubl") == 0 || std::strcmp(name, "ubg") == 0;
    // The search with propagation takes no outside bounds, nor the local
    // search's; the OR experiment neither caches nor takes them.
    if (code.propagation && (bound || std::strcmp(name, "gls") == 0)) return false;
    if (std::strcmp(name, "ibtime") == 0)
        return roundsApply(code.heuristic, code.propagation, GlobalBound::None);
    if (routine == RunRoutine::DepthFirstExperiment && code.space == SearchSpace::Or)
        return !bound && std::strcmp(name, "cb") != 0 && std::strcmp(name, "cs") != 0;
    return true;
}

bool expectsKey(RunRoutine routine, const char* name) {
    // Only the row's expected mask counts; readers is not looked at, and an unknown name is false.
    const KeyRow* row = keyRowNamed(name);
    return row != nullptr && (row->expected & routineBit(routine)) != 0;
}

bool isRoutineKey(const char* name) {
    // Only a routine key when at least one routine bit is set in readers.
    const KeyRow* row = keyRowNamed(name);
    return row != nullptr && row->readers != 0;
}

// Pairs come in a fixed order, with "f" and "a" first; the generator keys (g, n, m, k, p, c, e,
// sg, s, shard) are not listed.
std::vector<std::pair<std::string, std::string>> settingsInEffect(const Params& p) {
    // Switches are written as the parameter file's words "yes" and "no".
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
        {"fs", p.summaryStem},
        {"assignmentlayout", wordOf(kAssignmentLayouts, p.namedAssignment)},
        {"names", yes(p.showNames)},
        {"json", p.jsonFile},
    };
}
