/*
 * Reads and writes the small text files of a split folder: the manifest, subproblem, result and
 * found files. Each is a header line and then "key rest" lines. Writers build the whole text and
 * hand it to writeWholeFile. Readers parse it through KeyedFile, check the header and the split's
 * id, and refuse the file when any field fails its parser. The id is a fingerprint of the network,
 * evidence, parameter text, parent and fixed values, so a file written for another split never
 * matches it. Logarithms are written with %.17g, which a double reads back exactly, and the log10
 * of 0 as "-inf".
 */
#include "split/split_files.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "base/format.h"
#include "base/number_fields.h"
#include "base/whole_file.h"
#include "driver/params.h"
#include "model/value_scale.h"

namespace {

const char kManifestHeader[] = "tolvane split 1";
const char kSubproblemHeader[] = "tolvane subproblem 1";
const char kResultHeader[] = "tolvane result 1";
const char kPublishedHeader[] = "tolvane found 1";

// endingWord indexes this table by the Ending's numeric value and readResult turns a word's
// position back into an Ending, so the words must stay in the enum's order, and kEndings must
// equal their number.
const char* const kEndingWords[] = {"solved", "out-of-time", "below-bound", "bound", "over-budget"};
constexpr int kEndings = 5;

// 64-bit FNV-1a.
uint64_t fingerprint(const std::string& text) {
    // Each byte is xored in and then multiplied by the prime, so the same text always gives the
    // same 64 bits on any platform.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The lines of a small text file as (first word, rest of the line) pairs,
// first line apart.
struct KeyedFile {
    std::string header;
    std::vector<std::pair<std::string, std::string>> lines;

    // A linear scan that returns the first line with the key, so a repeated key after it is never
    // seen; null when the key is absent.
    const std::string* find(const std::string& key) const {
        for (const auto& line : lines)
            if (line.first == key) return &line.second;
        return nullptr;
    }
};

bool readKeyedFile(const std::string& name, KeyedFile& file) {
    std::string text;
    if (!readWholeFile(name, text)) return false;
    std::istringstream in(text);
    std::string line;
    // An empty file has no header line and counts as unreadable, the same as a missing one.
    if (!std::getline(in, file.header)) return false;
    while (std::getline(in, line)) {
        // A line with no blank becomes a key with an empty rest; only the first blank splits, so
        // the rest may itself hold blanks.
        const size_t blank = line.find(' ');
        if (blank == std::string::npos)
            file.lines.emplace_back(line, "");
        else
            file.lines.emplace_back(line.substr(0, blank), line.substr(blank + 1));
    }
    return true;
}

bool parseCount(const std::string& text, long& value) {
    // Rejects negative counts, such as nodes, that readLong alone would accept.
    return readLong(text, value) && value >= 0;
}

// A finite log10, or "-inf" for the value 0.
bool parseLog(const std::string& text, double& value) {
    if (text == "-inf") {
        value = kLogZero;
        return true;
    }
    // Infinities and NaN are refused, so the only way to write the value 0 is the literal "-inf".
    return readReal(text, value) && std::isfinite(value);
}

// Whole numbers separated by blanks, the first their count.
bool parseIntList(const std::string& text, std::vector<int>& values) {
    std::istringstream in(text);
    long count = 0;
    // Every number takes two characters at least: a damaged count must not
    // reserve more.
    if (!(in >> count) || count < 0 || count > static_cast<long>(text.size())) return false;
    values.assign(static_cast<size_t>(count), 0);
    for (int& v : values)
        if (!(in >> v)) return false;
    std::string rest;
    // Anything after the last counted number makes the list damaged. For example, "2 5 7" gives
    // {5, 7}, while "2 5" and "1 5 7" both fail.
    return !(in >> rest);
}

std::string logText(double scaled) {
    // The inverse of parseLog: kLogZero becomes "-inf", and every other value is written with 17
    // significant digits so that it reads back as the same double.
    return scaled == kLogZero ? std::string("-inf") : formatText("%.17g", scaled);
}

std::string resultText(const std::string& id, const std::string& index, const SubproblemResult& r) {
    const RunResult& run = r.run;
    std::string text = std::string(kResultHeader) + "\n";
    text += "id " + id + "\n";
    text += "index " + index + "\n";
    text += std::string("outcome ") + endingWord(r.ending) + "\n";
    text += std::string("found ") + (run.found ? "yes" : "no") + "\n";
    text += "log10 " + logText(run.scaled) + "\n";
    text += "kind " + std::to_string(r.modelKind) + "\n";
    text += "nodes " + std::to_string(run.nodes) + "\n";
    text += "memory " + formatText("%.17g", run.memoryBytes) + "\n";
    text += "cache " + formatText("%.17g", run.cacheUsage) + "\n";
    text += "assignment " + fixedValuesText(r.assignment) + "\n";
    // shared and ibound are written only when they hold something; readResult resets both before
    // it looks for them, so an absent line reads back as kLogZero and 0.
    if (r.shared != kLogZero) text += "shared " + logText(r.shared) + "\n";
    // The i-bound the value came from, for the combine's answer; a run
    // without a heuristic writes none.
    if (run.iBound > 0) text += "ibound " + std::to_string(run.iBound) + "\n";
    // The times last and alone, so that two runs compare equal without
    // them: the whole process, then the heuristic's compile and the search.
    text += formatText("cpu %.4f %.4f %.4f\n", r.cpuSeconds, run.preprocessTime, run.searchTime);
    return text;
}

}  // namespace

// The index of the split's own result file, result-split, next to the numbered result-K of each
// subproblem.
const char kSplitIndex[] = "split";

std::string manifestName(const std::string& dir) { return dir + "/manifest"; }
std::string parametersName(const std::string& dir) { return dir + "/parameters"; }
std::string subproblemName(const std::string& dir, int k) {
    return dir + "/subproblem-" + std::to_string(k);
}
std::string resultName(const std::string& dir, const std::string& index) {
    return dir + "/result-" + index;
}
std::string againName(const std::string& dir, int k) { return dir + "/again-" + std::to_string(k); }

bool parseIndex(const std::string& text, int& value) {
    // Nine digits at most keep atoi within int: 999999999 fits. Leading zeros pass, so "007" gives
    // 7.
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    value = std::atoi(text.c_str());
    return true;
}

RunStatus parseSubproblemNumber(const std::string& text, int& value) {
    if (parseIndex(text, value)) return RunStatus();
    return RunStatus::failed("the subproblem number must be a whole number, not \"" + text + "\"");
}

RunStatus readManifest(const std::string& dir, Manifest& m) {
    KeyedFile file;
    if (!readKeyedFile(manifestName(dir), file))
        return RunStatus::failed(dir + " holds no split (no manifest)");
    const std::string* id = file.find("id");
    const std::string* network = file.find("network");
    const std::string* count = file.find("subproblems");
    // The count goes through parseIndex, so a negative or non-numeric "subproblems" line makes the
    // whole manifest invalid rather than just that field.
    if (file.header != kManifestHeader || id == nullptr || network == nullptr || count == nullptr ||
        !parseIndex(*count, m.count))
        return RunStatus::failed(manifestName(dir) + " is not the manifest of a split");
    m.id = *id;
    m.network = *network;
    if (const std::string* evidence = file.find("evidence")) m.evidence = *evidence;
    const std::string* parent = file.find("parent");
    const std::string* part = file.find("part");
    // parent and part come as a pair: a manifest with just one of the two is refused, as is a part
    // that is not a whole number.
    if ((parent == nullptr) != (part == nullptr) || (part != nullptr && !parseIndex(*part, m.part)))
        return RunStatus::failed(manifestName(dir) + " is not the manifest of a split");
    if (parent != nullptr) m.parent = *parent;
    return RunStatus();
}

bool writeManifest(const std::string& dir, const Manifest& m) {
    std::string text = std::string(kManifestHeader) + "\n";
    text += "id " + m.id + "\n";
    text += "network " + m.network + "\n";
    if (!m.evidence.empty()) text += "evidence " + m.evidence + "\n";
    if (!m.parent.empty()) text += "parent " + m.parent + "\npart " + std::to_string(m.part) + "\n";
    // The count goes last, after the optional evidence, parent and part lines.
    text += "subproblems " + std::to_string(m.count) + "\n";
    return writeWholeFile(manifestName(dir), text);
}

std::string splitId(const Manifest& m, const std::string& parameters,
                    const std::vector<std::string>& fixedLines) {
    // The fixed lines enter the identity, so two splits of the same network and parameters that
    // cut differently get different ids. The id prints as 16 hex digits.
    std::string identity = m.network + "\n" + m.evidence + "\n" + parameters + "\n";
    if (!m.parent.empty()) identity += m.parent + " " + std::to_string(m.part) + "\n";
    for (const std::string& line : fixedLines) identity += line + "\n";
    return formatText("%016llx", static_cast<unsigned long long>(fingerprint(identity)));
}

RunStatus readSplitParams(const std::string& dir, const Manifest& m, Params& params) {
    std::ifstream in(parametersName(dir));
    if (!in) return RunStatus::failed("cannot read " + parametersName(dir));
    parseParameters(in, params);
    // The manifest's absolute paths replace any input or evidence file the parameter text names,
    // so the split's network is the one read, whatever the current directory.
    params.inputFile = m.network;
    if (!m.evidence.empty()) params.evidenceFile = m.evidence;
    return RunStatus();
}

std::string fixedValuesText(const std::vector<int>& pairs) {
    // The count is of numbers, not pairs. For example, {3, 1, 7, 0} becomes "4 3 1 7 0", the form
    // parseIntList reads back.
    std::string text = std::to_string(pairs.size());
    for (int v : pairs) text += " " + std::to_string(v);
    return text;
}

bool writeSubproblem(const std::string& dir, const std::string& id, int k,
                     const SubproblemFile& file) {
    std::string text = std::string(kSubproblemHeader) + "\n";
    text += "id " + id + "\n";
    text += "index " + std::to_string(k) + "\n";
    text += formatText("estimate %.6f\n", file.estimate);
    text += formatText("size %.6f\n", file.logSize);
    // An infinite bound stands for no bound, and its line is left out.
    if (file.bound != std::numeric_limits<double>::infinity())
        text += "bound " + logText(file.bound) + "\n";
    text += "fixed " + fixedValuesText(file.fixedPairs) + "\n";
    return writeWholeFile(subproblemName(dir, k), text);
}

bool readSubproblemFixed(const std::string& dir, const std::string& id, int k,
                         std::vector<int>& pairs) {
    KeyedFile file;
    const std::string* fixed = nullptr;
    return readKeyedFile(subproblemName(dir, k), file) && file.header == kSubproblemHeader &&
           file.find("id") != nullptr && *file.find("id") == id &&
           (fixed = file.find("fixed")) != nullptr && parseIntList(*fixed, pairs) &&
           pairs.size() % 2 == 0;
}

const char* endingWord(Ending ending) { return kEndingWords[static_cast<int>(ending)]; }

std::optional<std::string> readResult(const std::string& name, const std::string& id,
                                      const std::string& index, SubproblemResult& r) {
    KeyedFile file;
    if (!readKeyedFile(name, file)) return name + ": missing (not solved yet)";
    // An absent key reads as "?", which no parser accepts and no id equals, so a missing field
    // fails the checks below without a null test for each one.
    const auto field = [&](const char* key) -> std::string {
        const std::string* value = file.find(key);
        return value != nullptr ? *value : std::string("?");
    };
    if (file.header != kResultHeader) return name + ": not a result file";
    if (field("id") != id) return name + ": the result of another split";
    RunResult& run = r.run;
    int ending = 0;
    while (ending < kEndings && field("outcome") != kEndingWords[ending]) ++ending;
    std::istringstream times(field("cpu"));
    const std::string found = field("found");
    // Every field is parsed before sound is tested, so r may be partly filled even when the file
    // is refused as damaged.
    const bool sound =
        field("index") == index && ending < kEndings && (found == "yes" || found == "no") &&
        parseLog(field("log10"), run.scaled) && parseIndex(field("kind"), r.modelKind) &&
        parseCount(field("nodes"), run.nodes) && parseLog(field("memory"), run.memoryBytes) &&
        parseLog(field("cache"), run.cacheUsage) &&
        parseIntList(field("assignment"), r.assignment) &&
        static_cast<bool>(times >> r.cpuSeconds >> run.preprocessTime >> run.searchTime);
    r.shared = kLogZero;
    if (const std::string* shared = file.find("shared"))
        if (!parseLog(*shared, r.shared)) return name + ": damaged";
    run.iBound = 0;
    if (const std::string* iBound = file.find("ibound"))
        if (!parseIndex(*iBound, run.iBound)) return name + ": damaged";
    if (!sound) return name + ": damaged";
    r.ending = static_cast<Ending>(ending);
    run.found = found == "yes";
    // Over-budget and out-of-time both map to the OutOfTime outcome; solved, below-bound and bound
    // all count as Solved.
    const bool stopped = r.ending == Ending::OutOfTime || r.ending == Ending::Budget;
    run.outcome = stopped ? Outcome::OutOfTime : Outcome::Solved;
    return std::nullopt;
}

bool writeResult(const std::string& dir, const std::string& id, const std::string& index,
                 const SubproblemResult& r) {
    return writeWholeFile(resultName(dir, index), resultText(id, index, r));
}

std::string publishedName(const std::string& dir, int k) {
    return dir + "/found-" + std::to_string(k);
}

bool writePublished(const std::string& dir, const std::string& id, int k,
                    const PublishedSolution& s) {
    std::string text = std::string(kPublishedHeader) + "\n";
    text += "id " + id + "\n";
    text += "index " + std::to_string(k) + "\n";
    text += "log10 " + logText(s.log10) + "\n";
    text += "assignment " + fixedValuesText(s.assignment) + "\n";
    return writeWholeFile(publishedName(dir, k), text);
}

bool readPublished(const std::string& dir, const std::string& id, int k, PublishedSolution& s) {
    KeyedFile file;
    const std::string* id_ = nullptr;
    const std::string* index = nullptr;
    const std::string* log10 = nullptr;
    const std::string* assignment = nullptr;
    // The index must equal k's decimal text exactly, so a found file copied under another number
    // is refused, as is one from another split.
    return readKeyedFile(publishedName(dir, k), file) && file.header == kPublishedHeader &&
           (id_ = file.find("id")) != nullptr && *id_ == id &&
           (index = file.find("index")) != nullptr && *index == std::to_string(k) &&
           (log10 = file.find("log10")) != nullptr && parseLog(*log10, s.log10) &&
           (assignment = file.find("assignment")) != nullptr &&
           parseIntList(*assignment, s.assignment);
}
