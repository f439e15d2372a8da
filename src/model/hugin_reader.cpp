// The Hugin net reader: blocks of attributes "name = value;", whose values
// are strings, words or nested lists, parsed into a NamedNetwork that
// model/named_network.cpp assembles.
#include <utility>
#include <vector>

#include "model/named_network.h"
#include "model/named_readers.h"
#include "model/symbol_lexer.h"

namespace {

// Reads the Hugin text one top-level block at a time with the lexer it inherits from SymbolParser.
// It collects variables and tables into net_ and hands net_ to buildNamedNetwork only after the
// whole text has been read, so names may be used before their node is declared. The first failing
// block stops the read with its status.
class HuginReader : SymbolParser {
  public:
    HuginReader(const std::string& fileName, std::string text)
        : SymbolParser(fileName, std::move(text), SymbolLexer::Comments::Hugin) {}

    LoadStatus read(Problem& p) {
        for (;;) {
            const Symbol s = lex_.next();
            LoadStatus status;
            // The End symbol is the only way out of the loop besides an error, so a file without
            // blocks still reaches buildNamedNetwork, which then reports that the network has no
            // variable.
            if (s.kind == Symbol::End) break;
            if (s.isWord("net")) {
                status = expect('{');
                // A nullptr wanted list sends every attribute of the net block into a discarded
                // vector, so the block is only checked for syntax.
                if (status.ok()) status = readAttributes(nullptr);
            } else if (s.isWord("node")) {
                status = readNode();
            } else if (s.isWord("discrete") && lex_.peek().isWord("node")) {
                lex_.next();
                status = readNode();
            } else if (s.isWord("continuous") || s.isWord("decision") || s.isWord("utility") ||
                       s.isWord("function")) {
                // Other node kinds are refused with a message naming the kind, so a network is
                // never loaded with some of its variables left out.
                status = complaint_.atLine(s.line, quoted(s.text) +
                                                       " nodes are not read; tolvane reads "
                                                       "discrete chance nodes only");
            } else if (s.isWord("potential")) {
                status = readPotential(s.line);
            } else {
                status = unexpected(s, "\"net\", \"node\" or \"potential\"");
            }
            if (!status.ok()) return status;
        }
        // net_ is moved out here, so read can only be called once per reader.
        return buildNamedNetwork(std::move(net_), complaint_, p);
    }

  private:
    // An attribute's value: its words and strings in order, the nesting of
    // its lists dropped.
    using Value = std::vector<Symbol>;

    // "= value ;" after the attribute's name.
    LoadStatus readValue(Value& value) {
        LoadStatus s = expect('=');
        if (!s.ok()) return s;
        // depth counts the open parentheses. Because the loop body runs at least once, a bare word
        // at depth 0 is a whole value. For example, "= ((0.2 0.8)(0.4 0.6));" takes depth 1, 2, 1,
        // 2, 1, 0 and keeps four words. A ")" at depth 0 is reported as unexpected.
        int depth = 0;
        do {
            const Symbol next = lex_.next();
            if (next.is('('))
                ++depth;
            else if (next.is(')') && depth > 0)
                --depth;
            else if (next.kind == Symbol::Word || next.kind == Symbol::String)
                value.push_back(next);
            else
                return unexpected(next, depth > 0 ? "a value or \")\"" : "a value");
        } while (depth > 0);
        return expect(';');
    }

    // Attributes up to the "}" that closes a block; each one whose name is
    // in wanted (name, value) is kept there.
    LoadStatus readAttributes(std::vector<std::pair<std::string_view, Value*>>* wanted) {
        for (;;) {
            const Symbol name = lex_.next();
            if (name.is('}')) return {};
            if (name.kind != Symbol::Word) return unexpected(name, "an attribute or \"}\"");
            Value ignored;
            Value* into = &ignored;
            // When the file repeats an attribute, readValue appends the second value to the same
            // vector, so a repeated "states" adds its states after the first ones.
            if (wanted != nullptr)
                for (auto& [key, value] : *wanted)
                    if (name.text == key) into = value;
            LoadStatus s = readValue(*into);
            if (!s.ok()) return s;
        }
    }

    LoadStatus readNode() {
        const Symbol name = lex_.next();
        if (!name.isName()) return unexpected(name, "a node name");
        LoadStatus s = expect('{');
        Value states;
        std::vector<std::pair<std::string_view, Value*>> wanted = {{"states", &states}};
        if (s.ok()) s = readAttributes(&wanted);
        if (!s.ok()) return s;
        NamedNetwork::Variable var;
        var.name = nameOf(name);
        var.line = name.line;
        // States keep the order of the file, which fixes each state's index in the tables that are
        // built later.
        for (const Symbol& state : states) var.states.push_back(nameOf(state));
        net_.variables.push_back(std::move(var));
        return {};
    }

    // "potential ( child | p1 p2 ) { data = (...); }"
    LoadStatus readPotential(int line) {
        NamedNetwork::Table t;
        t.line = line;
        LoadStatus s = expect('(');
        if (!s.ok()) return s;
        const Symbol child = lex_.next();
        if (!child.isName()) return unexpected(child, "the child's name");
        t.child = nameOf(child);
        Symbol next = lex_.next();
        // A name right after the child means a potential over several children, which gets its own
        // message. Any other symbol is a plain syntax error.
        if (!next.is('|') && !next.is(')'))
            return next.isName()
                       ? complaint_.atLine(next.line, "the potential of " + quoted(t.child) +
                                                          " has more than one child; tolvane reads "
                                                          "conditional tables of one variable")
                       : unexpected(next, "\"|\" or \")\"");
        // "|" is accepted anywhere among the names and is skipped. "( c | a b )" gives the parents
        // a, b in the listed order, and "( c )" gives none.
        while (next.is('|') || next.isName()) {
            if (next.isName()) t.parents.push_back(nameOf(next));
            next = lex_.next();
        }
        if (!next.is(')')) return unexpected(next, "a parent's name or \")\"");
        s = expect('{');
        Value data;
        bool hasData = false;
        std::vector<std::pair<std::string_view, Value*>> wanted = {{"data", &data}};
        if (s.ok()) s = readAttributes(&wanted);
        if (!s.ok()) return s;
        // readValue has already flattened the nested lists, so the numbers arrive in file order,
        // with parent configurations outermost and child states innermost. ParentsThenChild below
        // records that order.
        for (const Symbol& x : data) {
            double value = 0;
            if (x.kind != Symbol::Word || !parseReal(x.text, value))
                return complaint_.atLine(x.line, shown(x) + " in the data of " + quoted(t.child) +
                                                     " is not a finite number");
            t.values.push_back(value);
            hasData = true;
        }
        // An absent data attribute and an empty one both end here, because data stays empty in
        // either case.
        if (!hasData)
            return complaint_.atLine(line, "the potential of " + quoted(t.child) + " has no data");
        t.hasValues = true;
        t.layout = NamedNetwork::Layout::ParentsThenChild;
        net_.tables.push_back(std::move(t));
        return {};
    }

    NamedNetwork net_;
};

}  // namespace

LoadStatus readHugin(Problem& p, const std::string& fileName, std::string text) {
    return HuginReader(fileName, std::move(text)).read(p);
}
