/*
 * Writes and reads the text files in which one shard of an experiment hands its rows and its width
 * and height sums to the merge step. experimentSettings turns the parameters into one comparable
 * line. writeRowFile prints the header lines, the tab-separated rows and "end". readRowFile walks
 * the same lines in the same order through LineReader, which counts lines for its messages, and
 * parses each row with splitTabs and readRow. Beyond the format, the reader checks that every
 * row's instance belongs to the file's shard and that instance numbers never decrease.
 */
#include "experiments/row_file.h"

#include <sstream>

#include "base/number_fields.h"

namespace {

// Must match the first line exactly; a file whose first line differs is refused as not a row file.
const char kFormatLine[] = "tolvane experiment rows 1";
// The field count of a normal row, in the order writeRowFile prints the fields.
constexpr int kRowFields = 13;
// A row stopped by the memory budget has one more field, the summary's mark.
const char kOutOfMemoryField[] = "out of memory";

// Seventeen significant digits read back to the same double, so settings lines and row fields
// compare equal after a round trip.
std::string real(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// Comma-separated numbers, each cast to int so that enum lists such as caching schemes print as
// numbers; an empty vector gives an empty string.
template <class T>
std::string list(const std::vector<T>& values) {
    std::string text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(static_cast<int>(values[i]));
    }
    return text;
}

// Splits on every tab and keeps empty fields: "a\tb" gives "a" and "b", "a\t" gives "a" and "",
// and a line without tabs is itself the one field.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos) return fields;
        start = tab + 1;
    }
}

// Accepts 13 fields, or 14 when the last one is exactly the out-of-memory mark; the first 13 are
// parsed in write order. The solved field must be 0 or 1, and any other number fails the row even
// when every other field parsed.
bool readRow(const std::string& line, ExperimentRow& row) {
    const std::vector<std::string> f = splitTabs(line);
    row.outOfMemory = f.size() == kRowFields + 1 && f.back() == kOutOfMemoryField;
    if (f.size() != kRowFields && !row.outOfMemory) return false;
    int solved = 0;
    const bool ok =
        readInt(f[0], row.instance) && readInt(f[1], row.code) && readInt(f[2], row.iBound) &&
        readInt(f[3], row.cacheBound) && readInt(f[4], row.cachingScheme) &&
        readInt(f[5], row.width) && readInt(f[6], row.height) && readReal(f[7], row.time) &&
        readReal(f[8], row.preprocessTime) && readLong(f[9], row.nodes) &&
        readReal(f[10], row.cost) && readInt(f[11], solved) && readReal(f[12], row.memory);
    row.solved = solved == 1;
    return ok && (solved == 0 || solved == 1);
}

std::optional<ExperimentKind> kindOfWord(const std::string& word) {
    for (const ExperimentKind kind :
         {ExperimentKind::DepthFirst, ExperimentKind::Or, ExperimentKind::BestFirst}) {
        if (word == experimentKindWord(kind)) return kind;
    }
    return std::nullopt;
}

// Reads the lines of a row file one by one, counting them for the messages.
class LineReader {
  public:
    explicit LineReader(std::istream& in) : in_(in) {}

    // Counts only the lines actually read, so number_ is the line number of the last one returned.
    bool next(std::string& line) {
        if (!std::getline(in_, line)) return false;
        ++number_;
        return true;
    }
    // The rest of the line after "word ", if the line starts so.
    bool field(const char* word, std::string& value) {
        std::string line;
        if (!next(line)) return false;
        const std::string head = std::string(word) + " ";
        // A line holding only the word, without the trailing space, does not match; the line is
        // consumed either way.
        if (line.compare(0, head.size(), head) != 0) return false;
        value = line.substr(head.size());
        return true;
    }
    // For a line that was expected but is not there, as at end of file: the number is one past the
    // last line read.
    std::string error(const std::string& what) const {
        return "line " + std::to_string(number_ + 1) + ": " + what;
    }
    std::string errorHere(const std::string& what) const {
        return "line " + std::to_string(number_) + ": " + what;
    }

  private:
    std::istream& in_;
    int number_ = 0;
};

}  // namespace

const char* experimentKindWord(ExperimentKind kind) {
    switch (kind) {
        case ExperimentKind::DepthFirst:
            return "depth-first";
        case ExperimentKind::Or:
            return "or";
        case ExperimentKind::BestFirst:
            return "best-first";
    }
    return "";
}

std::string experimentSettings(const Params& p) {
    std::ostringstream s;
    s << "g=" << p.generator << " n=" << p.genVars << " m=" << p.genColumns
      << " k=" << p.genDomainSize << " p=" << p.genParents << " c=" << p.genTables
      << " e=" << p.genEvidence << " sg=" << real(p.genNoise) << " s=" << p.numInstances
      << " a=" << p.algorithm << " l=" << p.timeLimit << " ib=" << list(p.iBounds)
      << " cb=" << list(p.cacheBounds) << " cs=" << list(p.cachingSchemes)
      << " ubl=" << static_cast<int>(p.localBound) << " ubg=" << static_cast<int>(p.globalBound)
      << " h=" << static_cast<int>(p.orderingHeuristic) << " memory=" << real(p.memoryBudget);
    return s.str();
}

// Prints the header lines in the order readRowFile expects; the rows count is the vector's size,
// which the reader checks against the row lines before "end".
void writeRowFile(std::FILE* out, const RowFile& file) {
    std::fprintf(out, "%s\nsettings %s\nkind %s\nshard %d/%d\n", kFormatLine, file.settings.c_str(),
                 experimentKindWord(file.kind), file.shard.index, file.shard.count);
    std::fprintf(out, "width-sum %.17g\nheight-sum %.17g\nrows %zu\n", file.totals.widthSum,
                 file.totals.heightSum, file.rows.size());
    for (const ExperimentRow& r : file.rows) {
        std::fprintf(out, "%d\t%d\t%d\t%d\t%d\t%d\t%d\t%.17g\t%.17g\t%ld\t%.17g\t%d\t%.17g",
                     r.instance, r.code, r.iBound, r.cacheBound, r.cachingScheme, r.width, r.height,
                     r.time, r.preprocessTime, r.nodes, r.cost, r.solved ? 1 : 0, r.memory);
        // An out-of-memory row gets a tab and the mark before its newline, which is the 14th field
        // readRow looks for.
        std::fprintf(out, "%s%s\n", r.outOfMemory ? "\t" : "",
                     r.outOfMemory ? kOutOfMemoryField : "");
    }
    std::fprintf(out, "end\n");
}

std::optional<std::string> readRowFile(std::istream& in, RowFile& file) {
    LineReader lines(in);
    std::string line;
    if (!lines.next(line) || line != kFormatLine) return lines.errorHere("not a row file");
    if (!lines.field("settings", file.settings)) return lines.errorHere("no settings line");
    std::string word;
    std::optional<ExperimentKind> kind;
    if (!lines.field("kind", word) || !(kind = kindOfWord(word)))
        return lines.errorHere("no experiment kind");
    file.kind = *kind;
    std::optional<Shard> shard;
    if (!lines.field("shard", word) || !(shard = parseShard(word)))
        return lines.errorHere("no shard K/N");
    file.shard = *shard;
    if (!lines.field("width-sum", word) || !readReal(word, file.totals.widthSum))
        return lines.errorHere("no width sum");
    if (!lines.field("height-sum", word) || !readReal(word, file.totals.heightSum))
        return lines.errorHere("no height sum");
    long count = 0;
    if (!lines.field("rows", word) || !readLong(word, count) || count < 0)
        return lines.errorHere("no row count");
    file.rows.clear();
    for (long i = 0; i < count; ++i) {
        ExperimentRow row;
        if (!lines.next(line)) return lines.error("the file ends before its last row");
        // An "end" line inside the announced count is reported as such instead of being parsed as
        // a row.
        if (line == "end") return lines.errorHere("fewer rows than announced");
        if (!readRow(line, row)) return lines.errorHere("malformed row");
        // Rows carry the experiment's own instance numbers; seriesPosition turns them into 0-based
        // places (best-first instance 1 is place 0) before the shard test.
        const int position = seriesPosition(file.kind, row.instance);
        if (position < 0 || !file.shard.solves(position))
            return lines.errorHere("instance " + std::to_string(row.instance) +
                                   " is not in shard " + std::to_string(file.shard.index) + "/" +
                                   std::to_string(file.shard.count));
        // Equal instance numbers are allowed, since one instance has a row for each setting of the
        // bounds; only a decrease is refused.
        if (!file.rows.empty() && row.instance < file.rows.back().instance)
            return lines.errorHere("rows out of instance order");
        file.rows.push_back(row);
    }
    if (!lines.next(line)) return lines.error("the file ends before its end line");
    if (line != "end") return lines.errorHere("more rows than announced");
    // Anything after "end", even an empty line, makes the file invalid.
    if (lines.next(line)) return lines.errorHere("text after the end line");
    return std::nullopt;
}
