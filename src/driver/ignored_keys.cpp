/*
 * Builds warnings for parameter-file keys that the chosen run routine reads to no effect. A key
 * the routine does not read gets a message naming the codes that do read it. A key it reads, but
 * that other settings make moot, gets the reason. The warnings are then ordered by line, and
 * adjacent duplicates are dropped.
 */
#include "driver/ignored_keys.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/format.h"
#include "driver/keys.h"

namespace {

// Whether name is a word of keys, a list of short key names each between
// blanks (" ib cb ").
bool inKeyList(const char* keys, const char* name) {
    // A match counts only with a blank on both sides, so "c" does not match inside " cb ". A match
    // at the very start is rejected, so the list must begin and end with a blank.
    const std::size_t length = std::strlen(name);
    // Searching again from at + 1 moves past a match that failed the blank test.
    for (const char* at = std::strstr(keys, name); at != nullptr; at = std::strstr(at + 1, name))
        if (at > keys && at[-1] == ' ' && at[length] == ' ') return true;
    return false;
}

// "a", "a and b", "a, b and c".
std::string listing(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The separator goes before every item after the first: " and " before the last and ", "
        // before the others. Three items give "a, b and c".
        if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
        text += items[i];
    }
    return text;
}

// Which codes of the same mode read the key, or why none does.
std::string readersOf(const char* name, bool withFile) {
    std::vector<std::string> codes;
    for (const AlgorithmCode& row : algorithmCodes()) {
        // Code 1 without a file runs its own routine, which fails to open
        // the empty name: no experiment reads the key there.
        const RunRoutine routine = withFile ? row.withFile : row.withoutFile;
        // A code counts only when its routine in this mode is itself of this mode, from file or
        // not, and that routine reads the key.
        if (isFromFileRoutine(routine) == withFile && readsKey(row, routine, name))
            codes.push_back(std::to_string(row.code));
    }
    if (codes.size() == 1) return "algorithm " + codes[0] + " reads it";
    if (!codes.empty()) return "algorithms " + listing(codes) + " read it";
    // With no reader, the key belongs to the other mode: with a file, to the experiments; without
    // one, to the from-file runs.
    return withFile ? "it sets up the experiments, which run without an input file"
                    : "it needs an input file";
}

// The sizes each generator takes, as the summary names show them.
struct GeneratorKeys {
    int generator;
    const char* word;
    const char* keys;
};

// Each key list begins and ends with a blank, as inKeyList needs.
constexpr GeneratorKeys kGeneratorKeys[] = {
    {0, "random", " n k p c e "},
    {1, "grid", " n m k e "},
    {2, "coding", " n p sg "},
};

bool isGeneratorKey(const char* name) {
    for (const GeneratorKeys& g : kGeneratorKeys)
        if (inKeyList(g.keys, name)) return true;
    return false;
}

// Why the generator of an experiment does not take the key; empty when it does.
std::string generatorIgnores(const Params& p, const char* name) {
    const GeneratorKeys* chosen = nullptr;
    for (const GeneratorKeys& g : kGeneratorKeys)
        if (g.generator == p.generator) chosen = &g;
    // An unknown generator number gives no reason, so no warning.
    if (chosen == nullptr) return {};
    if (inKeyList(chosen->keys, name)) return {};
    std::vector<std::string> readers;
    for (const GeneratorKeys& g : kGeneratorKeys)
        if (inKeyList(g.keys, name)) readers.push_back(g.word);
    // For g = 1 and key "p", the readers are random and coding, so the text reads "the grid
    // generator (g = grid) does not take it, the random and coding ones do".
    return formatText("the %s generator (g = %s) does not take it, the %s %s", chosen->word,
                      chosen->word, listing(readers).c_str(),
                      readers.size() == 1 ? "one does" : "ones do");
}

const KeyLine* keyLine(const Params& p, const char* name) {
    for (const KeyLine& k : p.keyLines)
        if (std::strcmp(k.name, name) == 0) return &k;
    return nullptr;
}

bool cachesNothing(const Params& p) {
    return std::all_of(p.cacheBounds.begin(), p.cacheBounds.end(), [](int b) { return b == 0; });
}

// Why a key the routine reads has no effect with the other settings;
// empty when it has one.
std::string mootBy(const Params& p, RunRoutine routine, const char* name) {
    const bool depthFirst =
        routine == RunRoutine::DepthFirstFromFile || routine == RunRoutine::DepthFirstExperiment;
    auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    // cs and memory only matter when something is cached. all_of is true on an empty list too, so
    // no cache bounds at all also makes them moot.
    if (depthFirst && (is("cs") || is("memory")) && cachesNothing(p))
        return "every cache bound is 0, so nothing is cached";
    if (routine == RunRoutine::DepthFirstFromFile && is("cs") && p.cachingSchemes.size() > 1)
        return formatText("a run from a file takes one caching scheme; with %zu it runs classic",
                          p.cachingSchemes.size());
    if (routine == RunRoutine::MiniBucket && is("ib") && p.iBounds.size() > 1)
        return formatText("algorithm 1 solves once, with the first i-bound, %d", p.iBounds[0]);
    // With an ordering file named and a tree method other than File, the h key is moot. The
    // message cites the ft key's line when that key appears in the file.
    if (isFromFileRoutine(routine) && is("h") && !p.orderingFile.empty() &&
        p.orderingHeuristic != TreeMethod::File) {
        const KeyLine* ft = keyLine(p, "ft");
        return ft != nullptr
                   ? formatText("the pseudo tree is read from the tree file of line %d", ft->line)
                   : std::string("the pseudo tree is read from the tree file");
    }
    if (routine == RunRoutine::DepthFirstFromFile && is("split"))
        return "only tolvane --split reads it";
    // When the static rounds do not apply under this global bound, ibtime has no effect. The ubg
    // line is cited when present.
    if (is("ibtime") && !roundsApply(HeuristicKind::Static, false, p.globalBound)) {
        const KeyLine* ubg = keyLine(p, "ubg");
        return ubg != nullptr
                   ? formatText("the global bound of line %d compiles the heuristic once",
                                ubg->line)
                   : std::string("the global bound compiles the heuristic once");
    }
    if (is("rounds") && p.tightening != Tightening::JoinGraph)
        return "the rounds are those of tighten = jglp";
    return {};
}

}  // namespace

std::vector<ParamWarning> ignoredKeyWarnings(const Params& p, RunRoutine routine) {
    std::vector<ParamWarning> warnings;
    // A code with no row for this routine gets no warnings.
    const AlgorithmCode* row = findAlgorithmCode(p.algorithm, routine);
    if (row == nullptr) return warnings;
    const bool withFile = isFromFileRoutine(routine);
    for (const KeyLine& k : p.keyLines) {
        // Keys that are not routine keys, and keys the routine expects, are never warned about.
        if (!isRoutineKey(k.name) || expectsKey(routine, k.name)) continue;
        std::string why;
        if (!readsKey(*row, routine, k.name)) {
            why = formatText("key \"%s\" is ignored by %s %d; %s", k.written.c_str(),
                             withFile ? "algorithm" : "the experiments of algorithm", row->code,
                             readersOf(k.name, withFile).c_str());
        } else {
            // In an experiment, a generator key is checked against the chosen generator; every
            // other key goes to mootBy.
            std::string reason = withFile || !isGeneratorKey(k.name) ? mootBy(p, routine, k.name)
                                                                     : generatorIgnores(p, k.name);
            if (!reason.empty())
                why = formatText("key \"%s\" is ignored: %s", k.written.c_str(), reason.c_str());
        }
        if (!why.empty()) warnings.push_back({k.line, k.written, std::move(why)});
    }
    // stable_sort keeps the key order within one line, and unique then drops only adjacent equal
    // entries.
    std::stable_sort(warnings.begin(), warnings.end(),
                     [](const ParamWarning& a, const ParamWarning& b) { return a.line < b.line; });
    // "ubl_ubg" sets two keys that may be ignored alike: one line says it.
    warnings.erase(std::unique(warnings.begin(), warnings.end(),
                               [](const ParamWarning& a, const ParamWarning& b) {
                                   // Only an equal line and an equal text make a duplicate, so two
                                   // keys of one line with different messages both stay.
                                   return a.line == b.line && a.text == b.text;
                               }),
                   warnings.end());
    return warnings;
}
