/*
 * Loads a problem from a file into a Problem. load checks that the file can be opened, then either
 * detects the format from the content and dispatches to the UAI, named-network or
 * network-with-evidence reader, or reads the Bayesian-network text format; the whole call is timed
 * into loadTime. NetworkReader reads the network-with-evidence layout in a fixed order: variable
 * count, domain sizes, one parent line per variable, a "/" line, one table per variable, and
 * optional names after another "/" line. It keeps domains and scopes to itself until all the
 * header lines check out. Evidence is read only after the network loads without error.
 */
#include "model/loader.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "base/timer.h"
#include "base/whole_file.h"
#include "model/function.h"
#include "model/named_readers.h"
#include "model/network_format.h"
#include "model/problem.h"
#include "model/text_input.h"
#include "model/uai_reader.h"

namespace {

// Reads the network part of a network-with-evidence file into a problem.
class NetworkReader {
  public:
    NetworkReader(const std::string& fileName, std::string text, Problem& p)
        : complaint_(fileName), cursor_(std::move(text)), p_(p) {}

    // Each step depends on the one before: the parent lines need n_ and domains_, and the tables
    // need scopes_. The Problem is touched only after all three steps succeed.
    LoadStatus read() {
        LoadStatus s = readVariableCount();
        if (s.ok()) s = readDomainSizes();
        if (s.ok()) s = readParents();
        if (!s.ok()) return s;
        p_.numVars = n_;
        // domains_ holds n_ >= 1 sizes here, so max_element never dereferences an empty range.
        // numVars and maxDomainSize are set before allocateVariableArrays, and domainSizes is
        // filled afterwards.
        p_.maxDomainSize = *std::max_element(domains_.begin(), domains_.end());
        p_.allocateVariableArrays();
        p_.domainSizes = domains_;
        if (!cursor_.skipPastSlashLine())
            return complaint_.atEnd("before the \"/\" line that precedes the tables");
        // Table i is read with the scope read for variable i, so the tables must come in variable
        // order, one per variable.
        for (int i = 0; i < n_ && s.ok(); ++i) s = readTable(i);
        if (!s.ok()) return s;
        p_.numFunctions = static_cast<int>(p_.functions.size());
        return readNames();
    }

  private:
    LoadStatus readVariableCount() {
        std::string_view l, token;
        if (!cursor_.nextLine(l)) return complaint_.atEnd("before the number of variables");
        if (!TextCursor::takeToken(l, token))
            return complaint_.atLine(1, "missing the number of variables");
        if (!parseInt(token, n_))
            return complaint_.atLine(
                1, "the number of variables " + quoted(token) + " is not an integer");
        if (n_ < 1)
            return complaint_.atLine(
                1, "the number of variables is " + std::to_string(n_) + ", it must be at least 1");
        return {};
    }

    LoadStatus readDomainSizes() {
        std::string_view l, token;
        if (!cursor_.nextLine(l)) return complaint_.atEnd("before the domain sizes");
        // nextLine has already moved the cursor past the line just taken, so that line's number is
        // one less than the cursor's.
        const int line = cursor_.line() - 1;
        // All n_ sizes must sit on this one line, and tokens after the n_-th are ignored. A size
        // below 1 is refused, so every later product of domains is at least 1.
        for (int i = 0; i < n_; ++i) {
            if (!TextCursor::takeToken(l, token))
                return complaint_.atLine(line, "expected " + std::to_string(n_) +
                                                   " domain sizes, found " + std::to_string(i));
            int d = 0;
            if (!parseInt(token, d))
                return complaint_.atLine(line, "domain size " + quoted(token) + " of variable " +
                                                   std::to_string(i) + " is not an integer");
            if (d < 1)
                return complaint_.atLine(line, "domain size " + std::to_string(d) +
                                                   " of variable " + std::to_string(i) +
                                                   " is below 1");
            domains_.push_back(d);
        }
        return {};
    }

    LoadStatus readParents() {
        scopes_.resize(n_);
        p_.maxArity = 0;
        for (int i = 0; i < n_; ++i) {
            LoadStatus s = readParentsOf(i);
            if (!s.ok()) return s;
            // The scope includes the variable itself, so maxArity is the parent count plus one.
            // For example, a variable with 2 parents has arity 3.
            p_.maxArity = std::max(p_.maxArity, static_cast<int>(scopes_[i].size()));
        }
        return {};
    }

    LoadStatus readParentsOf(int i) {
        const std::string var = "variable " + std::to_string(i);
        std::string_view l, token;
        if (!cursor_.nextLine(l)) return complaint_.atEnd("before the parents of " + var);
        const int line = cursor_.line() - 1;
        int k = 0;
        if (!TextCursor::takeToken(l, token))
            return complaint_.atLine(line, "missing the parent count of " + var);
        if (!parseInt(token, k))
            return complaint_.atLine(
                line, "parent count " + quoted(token) + " of " + var + " is not an integer");
        if (k < 0)
            return complaint_.atLine(
                line, "parent count " + std::to_string(k) + " of " + var + " is below 0");
        std::vector<int>& scope = scopes_[i];
        // entries starts at the variable's own domain and is multiplied by each parent's domain.
        // It is checked after every product, so it never exceeds kMaxTableEntries before the next
        // multiplication by an int and stays within long long. For example, a domain of 2 with
        // parents of 3 and 4 gives 2, 6, 24.
        long long entries = domains_[i];
        for (int j = 0; j < k; ++j) {
            int parent = 0;
            if (!TextCursor::takeToken(l, token))
                return complaint_.atLine(line, var + " has " + std::to_string(k) +
                                                   " parents but the line lists " +
                                                   std::to_string(j));
            if (!parseInt(token, parent))
                return complaint_.atLine(
                    line, "parent " + quoted(token) + " of " + var + " is not an integer");
            if (parent < 0 || parent >= n_)
                return complaint_.atLine(line, var + ": parent " + outsideRange(parent, n_));
            // Self-parents and repeated parents are refused here. Without this check, a repeated
            // parent would appear twice in the function's scope and inflate the table size.
            if (parent == i) return complaint_.atLine(line, var + " is listed as its own parent");
            if (std::find(scope.begin(), scope.end(), parent) != scope.end())
                return complaint_.atLine(
                    line, var + " lists parent " + std::to_string(parent) + " twice");
            scope.push_back(parent);
            entries *= domains_[parent];
            if (entries > kMaxTableEntries)
                return complaint_.atLine(line, "the table of " + var + " would have more than " +
                                                   std::to_string(kMaxTableEntries) + " entries");
        }
        // The variable goes last, so the scope is the parents in the listed order followed by the
        // variable. Table entries are then read with the variable varying fastest.
        scope.push_back(i);
        return {};
    }

    LoadStatus readTable(int i) {
        const std::string var = "variable " + std::to_string(i);
        std::string_view token;
        int unused = 0;
        if (!cursor_.nextToken(token)) return complaint_.atEnd("before the table of " + var);
        // Each table is preceded by an integer that is only checked and then discarded; the
        // table's length always comes from the scope.
        if (!parseInt(token, unused))
            return complaint_.atLine(cursor_.line(), quoted(token) + " before the table of " + var +
                                                         " is not an integer");
        long long size = 1;
        // This is the same product that readParentsOf already bounded by kMaxTableEntries, so size
        // fits.
        for (int v : scopes_[i]) size *= domains_[v];
        // Grow with what the file really holds, so a short file cannot make
        // the reader claim the memory its header announces.
        std::vector<double> table;
        // The reservation is capped at 65536 entries. Larger tables grow as their values are
        // actually read.
        table.reserve(static_cast<size_t>(std::min(size, 1LL << 16)));
        for (long long e = 0; e < size; ++e) {
            double x = 0;
            if (!cursor_.nextToken(token))
                return complaint_.atEnd("inside the table of " + var + " (" + std::to_string(e) +
                                        " of " + std::to_string(size) + " entries read)");
            if (!parseReal(token, x))
                return complaint_.atLine(cursor_.line(), quoted(token) + " in the table of " + var +
                                                             " is not a finite number");
            // The engines take probabilities by their logarithms.
            if (x < 0)
                return complaint_.atLine(cursor_.line(), quoted(token) + " in the table of " + var +
                                                             " is a negative probability");
            table.push_back(x);
        }
        auto f = std::make_unique<Function>(i, scopes_[i], std::move(table));
        // kind 0 and the variable as id make this the variable's conditional table;
        // readNetworkWithEvidence's contract in loader.h describes this layout.
        f->kind = 0;
        f->setOwner(&p_);
        p_.addFunction(std::move(f));
        return {};
    }

    // Names are informational only: a file may stop after its tables, and
    // the names section may be short or hold lines without a name.
    LoadStatus readNames() {
        std::string_view l, token;
        bool sawText = false;
        while (cursor_.nextLine(l)) {
            if (!l.empty() && l.front() == '/') {
                readNameLines();
                return {};
            }
            std::string_view rest = l;
            // sawText records whether any token appeared after the tables. Blank lines alone let
            // the file end without a names section.
            sawText = sawText || TextCursor::takeToken(rest, token);
        }
        // Text after the tables without a "/" line means the tables did not
        // hold the sizes the parents announce.
        if (!sawText) return {};
        // Text that is not preceded by a "/" line means the tables held more values than the
        // scopes account for, so this is reported as an error rather than ignored.
        return complaint_.atEnd("before the \"/\" line that precedes the names");
    }

    void readNameLines() {
        std::string_view l, token;
        // Every variable starts with an empty name, so a short names section leaves the remaining
        // variables unnamed.
        p_.names.variables.assign(n_, std::string());
        for (int i = 0; i < n_ && cursor_.nextLine(l); ++i) {
            int unused = 0;
            // A name line is an integer followed by the name. The integer is not compared with i:
            // lines are assigned in order, and a line lacking either token leaves that variable's
            // name empty.
            if (TextCursor::takeToken(l, token) && parseInt(token, unused) &&
                TextCursor::takeToken(l, token))
                p_.names.variables[i] = std::string(token);
        }
    }

    Complaint complaint_;
    TextCursor cursor_;
    Problem& p_;
    int n_ = 0;
    std::vector<int> domains_;
    std::vector<std::vector<int>> scopes_;
};

LoadStatus readNetworkText(Problem& p, const std::string& fileName, std::string text,
                           const std::string* evidenceFileName) {
    LoadStatus s = NetworkReader(fileName, std::move(text), p).read();
    // Evidence is read only when a file is given and the network has loaded.
    if (!s.ok() || evidenceFileName == nullptr) return s;
    return readEvidence(p, *evidenceFileName);
}

// The formats without evidence of their own take a UAI evidence file.
LoadStatus readNamedNetwork(Problem& p, const std::string& fileName, std::string text,
                            NetworkFormat format, const std::string* evidenceFileName) {
    // Any format other than BIF and XMLBIF reaches the Hugin reader, so readDetected must send
    // only these three formats here. Their evidence is always read in the UAI layout.
    LoadStatus s = format == NetworkFormat::Bif      ? readBif(p, fileName, std::move(text))
                   : format == NetworkFormat::XmlBif ? readXmlBif(p, fileName, std::move(text))
                                                     : readHugin(p, fileName, std::move(text));
    if (!s.ok() || evidenceFileName == nullptr) return s;
    return readUaiEvidence(p, *evidenceFileName);
}

// The content decides the reader. Bayesian-network text content is refused on this path and is
// read only when load is called with kFormatBayesText.
LoadStatus readDetected(Problem& p, const std::string& fileName, std::string text,
                        const std::string* evidenceFileName) {
    const NetworkFormat format = detectNetworkFormat(text);
    switch (format) {
        case NetworkFormat::Uai:
            return readUai(p, fileName, std::move(text), evidenceFileName);
        case NetworkFormat::Bif:
        case NetworkFormat::XmlBif:
        case NetworkFormat::Hugin:
            return readNamedNetwork(p, fileName, std::move(text), format, evidenceFileName);
        case NetworkFormat::BayesText:
            return {LoadStatus::kUnsupportedFormat,
                    fileName + ": a network in the Bayesian-network text format"};
        case NetworkFormat::Unknown:
            return {LoadStatus::kUnsupportedFormat, unreadFormatMessage(fileName, text)};
        case NetworkFormat::NetworkWithEvidence:
            break;
    }
    // NetworkWithEvidence breaks out of the switch to get here; every other case returns inside
    // it.
    return readNetworkText(p, fileName, std::move(text), evidenceFileName);
}

}  // namespace

LoadStatus load(Problem& p, int format, const std::string& fileName,
                const std::string* evidenceFileName) {
    // The stream is opened only to test it and is closed at once. The readers open the file again
    // themselves.
    if (!std::ifstream(fileName))
        return {LoadStatus::kFileNotFound, fileName + ": cannot be opened"};
    // A directory opens as a stream but reads as nothing.
    if (std::filesystem::is_directory(fileName))
        return {LoadStatus::kBadInput, fileName + ": " + unreadableReason(fileName)};
    const double start = timerSeconds();
    // modelKind is reset before any reader runs, so it is set even when the read fails.
    p.modelKind = 0;
    LoadStatus s;
    if (format == kFormatNetworkWithEvidence) {
        std::string text;
        if (!readWholeFile(fileName, text))
            s = {LoadStatus::kBadInput, fileName + ": " + unreadableReason(fileName)};
        else
            s = readDetected(p, fileName, std::move(text), evidenceFileName);
    } else if (format == kFormatBayesText) {
        s = readBayesText(p, fileName);
    } else {
        s = {LoadStatus::kUnsupportedFormat,
             fileName + ": format " + std::to_string(format) + " is not a problem format"};
    }
    // loadTime is written on failure as well as on success.
    p.loadTime = timerSeconds() - start;
    return s;
}

// This path skips format detection and reads only the network-with-evidence layout. Unlike load,
// it reports an unreadable file as kFileNotFound.
LoadStatus readNetworkWithEvidence(Problem& p, const std::string& fileName,
                                   const std::string* evidenceFileName) {
    std::string text;
    if (!readWholeFile(fileName, text))
        return {LoadStatus::kFileNotFound, fileName + ": cannot be opened"};
    return readNetworkText(p, fileName, std::move(text), evidenceFileName);
}

LoadStatus readEvidence(Problem& p, const std::string& fileName) {
    const Complaint complaint(fileName);
    std::string text;
    if (!readWholeFile(fileName, text)) return complaint.general("cannot be opened");
    TextCursor cursor(std::move(text));
    // The header runs up to a "/" line, and the line after that one is skipped unread before the
    // pairs begin.
    if (!cursor.skipPastSlashLine()) return complaint.atEnd("before the \"/\" line of its header");
    std::string_view skipped, token;
    cursor.nextLine(skipped);

    // -1 marks an unobserved variable. applyEvidence runs only after every pair has been read, so
    // an error in any pair returns before it is called.
    std::vector<int> chosen(p.numVars, -1);
    while (cursor.nextToken(token)) {
        LoadStatus s = readEvidencePair(cursor, complaint, p, token, chosen);
        if (!s.ok()) return s;
    }
    applyEvidence(p, chosen);
    return {};
}
