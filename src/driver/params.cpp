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
#include "driver/keys.h"

namespace {

constexpr std::size_t kMaxTokenLength = 255;

bool contains(const std::string& key, const char* text) {
    return key.find(text) != std::string::npos;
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
            const KeyRow* row = keyRowNamed(name);
            if (row != nullptr &&
                (row->kind == KeyKind::IntegerList || row->kind == KeyKind::WordList))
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

// The short name of the key a row sets: its name; the bound rows set one
// key or both.
std::string noteKeyLines(const KeyRow& row, const KeyValue& kv, int line, Params& p) {
    if (setsBothBounds(row)) {
        std::string again;
        for (const char* name : {"ubl", "ubg"})
            if (contains(kv.key, name)) {
                std::string said = noteKeyLine(p, name, kv.key, line);
                if (again.empty()) again = std::move(said);
            }
        return again;
    }
    return noteKeyLine(p, row.name, kv.key, line);
}

// Applies the line by the row that takes its key; what is wrong with the
// line, if anything.
std::string applyLine(const KeyValue& line, int number, Params& p) {
    const KeyRow* row = findKeyRow(line.key);
    const std::string complaint =
        row != nullptr && row->apply != nullptr ? row->apply(*row, line, p) : std::string();
    // The key and its value glued into one word: the rules saw the word.
    const std::size_t equals = line.key.find('=');
    if (equals != std::string::npos && equals > 0)
        return formatText("\"%s\" is one word; write \"%s = %s\"", line.key.c_str(),
                          line.key.substr(0, equals).c_str(), line.key.substr(equals + 1).c_str());
    if (row == nullptr) return unknownKey(line.key);
    if (row->apply == nullptr) return formatText("key \"%s\" is ignored", line.key.c_str());
    if (!complaint.empty())
        return formatText("%s takes %s, not \"%s\"", line.key.c_str(), complaint.c_str(),
                          line.value.c_str());
    return noteKeyLines(*row, line, number, p);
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
