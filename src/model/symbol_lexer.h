#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "model/load_status.h"
#include "model/text_input.h"

// The tokens of the BIF and Hugin net languages, which differ in their
// comments only: words (names and numbers), quoted strings and the marks
// { } ( ) [ ] ; , | =.
struct Symbol {
    enum Kind { End, Word, String, Mark, Unclosed };
    Kind kind = End;
    std::string_view text;  // a string's content without its quotes
    int line = 1;

    bool is(char mark) const { return kind == Mark && text.size() == 1 && text[0] == mark; }
    bool isWord(std::string_view word) const { return kind == Word && text == word; }
    // A word or a string: what both languages accept as a name.
    bool isName() const { return kind == Word || kind == String; }
};

class SymbolLexer {
  public:
    enum class Comments {
        Bif,    // "//" to the end of the line and "/* ... */"
        Hugin,  // "%" to the end of the line
    };

    SymbolLexer(std::string text, Comments comments)
        : text_(std::move(text)), comments_(comments) {}

    // The next symbol; End at the end of the text, Unclosed (with the line
    // where it began) for a string or comment that never ends.
    Symbol next();
    const Symbol& peek();

    // A string's content with its escapes (\" and \\) resolved.
    static std::string unescaped(std::string_view content);

  private:
    bool skipBlanksAndComments(int& unclosedLine);
    // The character after i, '\0' at the end.
    char next(size_t i) const { return i + 1 < text_.size() ? text_[i + 1] : '\0'; }
    // The character at i ends a word: a blank, a mark, a quote or a comment.
    bool endsWord(size_t i) const;

    std::string text_;
    Comments comments_;
    size_t pos_ = 0;
    int line_ = 1;
    bool peeked_ = false;
    Symbol next_;
};

// A symbol as a message shows it: quoted, or "the end of the file".
std::string shown(const Symbol& symbol);

// A name as the file gives it: a word, or a string with its escapes resolved.
std::string nameOf(const Symbol& symbol);

// What the BIF and Hugin readers share: the symbols of one file and the
// messages about them.
class SymbolParser {
  protected:
    SymbolParser(const std::string& fileName, std::string text, SymbolLexer::Comments comments)
        : complaint_(fileName), lex_(std::move(text), comments), comments_(comments) {}

    // "expected <what>, found <symbol>", at the symbol's line.
    LoadStatus unexpected(const Symbol& s, const std::string& expected) const;
    // The next symbol must be the mark.
    LoadStatus expect(char mark);

    Complaint complaint_;
    SymbolLexer lex_;

  private:
    SymbolLexer::Comments comments_;
};
