// The BIF reader: blocks of words, strings and marks, parsed into a
// NamedNetwork that model/named_network.cpp assembles.
#include <utility>

#include "model/named_network.h"
#include "model/named_readers.h"
#include "model/symbol_lexer.h"

namespace {

// SymbolParser is inherited privately. read dispatches each top-level keyword to a block parser
// that appends to net_, and buildNamedNetwork turns net_ into the Problem once the input ends.
class BifReader : SymbolParser {
  public:
    BifReader(const std::string& fileName, std::string text)
        : SymbolParser(fileName, std::move(text), SymbolLexer::Comments::Bif) {}

    LoadStatus read(Problem& p) {
        for (;;) {
            const Symbol s = lex_.next();
            LoadStatus status;
            // Only an End symbol stops the loop normally; any other unexpected top-level symbol
            // ends the read with an error.
            if (s.kind == Symbol::End) break;
            if (s.isWord("network"))
                status = readNetwork();
            else if (s.isWord("variable"))
                status = readVariable();
            else if (s.isWord("probability"))
                status = readProbability(s.line);
            else
                status = unexpected(s, "\"network\", \"variable\" or \"probability\"");
            if (!status.ok()) return status;
        }
        // net_ is moved out, so a reader is meant for a single read call.
        return buildNamedNetwork(std::move(net_), complaint_, p);
    }

  private:
    LoadStatus readName(const std::string& what, std::string& name, int& line) {
        const Symbol s = lex_.next();
        // Fails on any symbol that isName rejects, leaving name and line unchanged.
        if (!s.isName()) return unexpected(s, what);
        name = nameOf(s);
        line = s.line;
        return {};
    }

    // Skips to the ";" that ends a statement (a property).
    LoadStatus skipStatement() {
        for (;;) {
            const Symbol s = lex_.next();
            if (s.is(';')) return {};
            // Stopping at '}' or an unclosed symbol keeps a missing ";" from swallowing the rest
            // of the enclosing block.
            if (s.kind == Symbol::End || s.kind == Symbol::Unclosed || s.is('}'))
                return unexpected(s, "\";\" at the end of a property");
        }
    }

    // "network NAME { properties }" (the name may be missing): nothing of it
    // is needed.
    LoadStatus readNetwork() {
        std::string name;
        int line = 0;
        LoadStatus s;
        // The name is read only when the next symbol is not '{', so "network { ... }" is accepted.
        if (!lex_.peek().is('{')) s = readName("the network's name", name, line);
        if (s.ok()) s = expect('{');
        while (s.ok()) {
            const Symbol next = lex_.next();
            if (next.is('}')) return {};
            s = next.isWord("property") ? skipStatement()
                                        : unexpected(next, "\"property\" or \"}\"");
        }
        return s;
    }

    LoadStatus readVariable() {
        NamedNetwork::Variable var;
        LoadStatus s = readName("a variable name", var.name, var.line);
        if (s.ok()) s = expect('{');
        // A variable is appended only after its block has been read without error.
        while (s.ok()) {
            const Symbol next = lex_.next();
            if (next.is('}')) break;
            if (next.isWord("type"))
                s = readType(var);
            else if (next.isWord("property"))
                s = skipStatement();
            else
                s = unexpected(next, "\"type\", \"property\" or \"}\"");
        }
        if (s.ok()) net_.variables.push_back(std::move(var));
        return s;
    }

    // "type discrete [ k ] { s1, s2, ... };"
    LoadStatus readType(NamedNetwork::Variable& var) {
        const Symbol kind = lex_.next();
        // A word other than "discrete" gets its own message; a symbol that is not a word falls
        // through to the generic error below.
        if (kind.kind == Symbol::Word && kind.text != "discrete")
            return complaint_.atLine(kind.line, "variable " + quoted(var.name) + " is of type " +
                                                    quoted(kind.text) +
                                                    "; only discrete variables are read");
        if (!kind.isWord("discrete")) return unexpected(kind, "\"discrete\"");
        LoadStatus s = expect('[');
        if (!s.ok()) return s;
        const Symbol count = lex_.next();
        int k = 0;
        // The count must be a word that parses as an integer of at least 1.
        if (count.kind != Symbol::Word || !parseInt(count.text, k) || k < 1)
            return unexpected(count, "the number of states (1 or more)");
        s = expect(']');
        if (s.ok()) s = expect('{');
        // Cleared so that a second type statement replaces the states of the first rather than
        // adding to them.
        var.states.clear();
        while (s.ok()) {
            const Symbol next = lex_.next();
            if (next.is('}')) break;
            // Commas are optional separators; state names separated only by blanks are accepted as
            // well.
            if (next.is(',')) continue;
            if (!next.isName()) return unexpected(next, "a state name or \"}\"");
            var.states.push_back(nameOf(next));
        }
        if (s.ok()) s = expect(';');
        // A mismatch between declared and listed states is reported at the line of the count.
        if (s.ok() && static_cast<int>(var.states.size()) != k)
            return complaint_.atLine(count.line, "variable " + quoted(var.name) + " declares " +
                                                     std::to_string(k) + " states and lists " +
                                                     std::to_string(var.states.size()));
        return s;
    }

    // Numbers separated by blanks or commas, up to the ";".
    LoadStatus readValues(const std::string& what, std::vector<double>& values) {
        // Values are appended to the caller's vector, which is never cleared, so repeated
        // statements add to the same list. Only ";" ends the list, and commas are skipped.
        for (;;) {
            const Symbol s = lex_.next();
            if (s.is(';')) return {};
            if (s.is(',')) continue;
            double x = 0;
            if (s.kind != Symbol::Word) return unexpected(s, "a number or \";\" in " + what);
            if (!parseReal(s.text, x))
                return complaint_.atLine(
                    s.line, quoted(s.text) + " in " + what + " is not a finite number");
            values.push_back(x);
        }
    }

    // "probability ( child | p1, p2 ) { entries }"; without "|", the names
    // after the child are its parents.
    LoadStatus readProbability(int line) {
        NamedNetwork::Table t;
        t.line = line;
        LoadStatus s = expect('(');
        int nameLine = 0;
        if (s.ok()) s = readName("the child's name", t.child, nameLine);
        while (s.ok()) {
            const Symbol next = lex_.next();
            if (next.is(')')) break;
            // "|" and "," are skipped alike, so every name after the child becomes a parent in the
            // order written, whether or not "|" is present.
            if (next.is('|') || next.is(',')) continue;
            if (!next.isName()) return unexpected(next, "a parent's name or \")\"");
            t.parents.push_back(nameOf(next));
        }
        if (s.ok()) s = expect('{');
        const std::string what = "the table of " + quoted(t.child);
        while (s.ok()) {
            const Symbol next = lex_.next();
            if (next.is('}')) break;
            if (next.isWord("table")) {
                t.hasValues = true;
                // A "table" statement gives the values as one flat list, whose layout is recorded
                // here for buildNamedNetwork to interpret.
                t.layout = NamedNetwork::Layout::ChildThenParents;
                s = readValues(what, t.values);
            } else if (next.isWord("default")) {
                // Default values are kept separately from the rows and the table; combining them
                // is left to buildNamedNetwork.
                t.hasDefault = true;
                s = readValues(what, t.defaultValues);
            } else if (next.is('(')) {
                s = readRow(what, next.line, t);
            } else if (next.isWord("property")) {
                s = skipStatement();
            } else {
                s = unexpected(next, "\"(\", \"table\", \"default\" or \"}\" in " + what);
            }
        }
        if (s.ok()) net_.tables.push_back(std::move(t));
        return s;
    }

    // "(s1, s2) values;" after its "(".
    LoadStatus readRow(const std::string& what, int line, NamedNetwork::Table& t) {
        NamedNetwork::Row row;
        row.line = line;
        // Each row is stored as ranges into the table's shared rowStates and rowValues lists. The
        // start offsets are taken before reading and the counts after.
        row.firstState = t.rowStates.size();
        row.firstValue = t.rowValues.size();
        for (;;) {
            const Symbol next = lex_.next();
            if (next.is(')')) break;
            if (next.is(',')) continue;
            if (!next.isName()) return unexpected(next, "a state name or \")\" in " + what);
            t.rowStates.push_back(nameOf(next));
        }
        LoadStatus s = readValues(what, t.rowValues);
        row.stateCount = t.rowStates.size() - row.firstState;
        row.valueCount = t.rowValues.size() - row.firstValue;
        // A row is recorded only when its values ended with ";"; after a failure the whole read
        // stops anyway.
        if (s.ok()) t.rows.push_back(row);
        return s;
    }

    NamedNetwork net_;
};

}  // namespace

LoadStatus readBif(Problem& p, const std::string& fileName, std::string text) {
    // Takes text that has already been read, unlike readBayesText, which opens the file itself.
    return BifReader(fileName, std::move(text)).read(p);
}
