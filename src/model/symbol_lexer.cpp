/*
 * Splits BIF or Hugin net text into words, quoted strings and single-character marks, and turns a
 * symbol the parser did not want into a load message tagged with its line. next skips blanks and
 * comments and then chooses the symbol's kind from its first character. peek keeps one symbol in
 * next_, and the following next hands back that same symbol, which gives the parser one symbol of
 * lookahead. A symbol's text is a view into the lexer's own text, so it stays valid only while the
 * lexer lives.
 */
#include "model/symbol_lexer.h"

namespace {

// The ten characters that are each a symbol on their own; they also end any word, so a=b lexes as
// three symbols.
bool isMark(char c) {
    switch (c) {
        case '{':
        case '}':
        case '(':
        case ')':
        case '[':
        case ']':
        case ';':
        case ',':
        case '|':
        case '=':
            return true;
        default:
            return false;
    }
}

}  // namespace

bool SymbolLexer::endsWord(size_t i) const {
    const char c = text_[i];
    // A quote ends a word too, so a"b" gives the word a followed by a string.
    if (TextCursor::isBlank(c) || isMark(c) || c == '"') return true;
    if (comments_ == Comments::Hugin) return c == '%';
    return c == '/' && (next(i) == '/' || next(i) == '*');
}

bool SymbolLexer::skipBlanksAndComments(int& unclosedLine) {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (TextCursor::isBlank(c)) {
            if (c == '\n') ++line_;
            ++pos_;
        } else if ((comments_ == Comments::Hugin && c == '%') ||
                   (comments_ == Comments::Bif && c == '/' && next(pos_) == '/')) {
            const size_t end = text_.find('\n', pos_);
            // The position stops on the newline rather than past it, so the next pass of the loop
            // counts that line.
            pos_ = end == std::string::npos ? text_.size() : end;
        } else if (comments_ == Comments::Bif && c == '/' && next(pos_) == '*') {
            const size_t end = text_.find("*/", pos_ + 2);
            if (end == std::string::npos) {
                // line_ has not yet passed the comment's newlines, so this is the line where the
                // comment began.
                unclosedLine = line_;
                pos_ = text_.size();
                return false;
            }
            for (size_t i = pos_; i < end; ++i)
                if (text_[i] == '\n') ++line_;
            pos_ = end + 2;
        } else {
            break;
        }
    }
    return true;
}

Symbol SymbolLexer::next() {
    if (peeked_) {
        peeked_ = false;
        return next_;
    }
    Symbol s;
    int unclosedLine = 0;
    if (!skipBlanksAndComments(unclosedLine)) {
        s.kind = Symbol::Unclosed;
        s.line = unclosedLine;
        return s;
    }
    s.line = line_;
    // At the end of the text s keeps its default kind End, with the current line.
    if (pos_ >= text_.size()) return s;
    const std::string_view all(text_);
    const char c = text_[pos_];
    if (isMark(c)) {
        s.kind = Symbol::Mark;
        s.text = all.substr(pos_++, 1);
        return s;
    }
    if (c == '"') {
        size_t i = pos_ + 1;
        int lines = 0;
        while (i < text_.size() && text_[i] != '"') {
            // A backslash skips the character after it, so an escaped quote does not close the
            // string; an escaped newline is still counted on the next line.
            if (text_[i] == '\\' && i + 1 < text_.size()) ++i;
            if (text_[i] == '\n') ++lines;
            ++i;
        }
        // For an unclosed string s.line stays the line of the opening quote, and the position
        // jumps to the end so that later calls return End.
        if (i >= text_.size()) {
            s.kind = Symbol::Unclosed;
            pos_ = text_.size();
            return s;
        }
        s.kind = Symbol::String;
        // The content keeps its escapes as written; nameOf resolves them through unescaped.
        s.text = all.substr(pos_ + 1, i - pos_ - 1);
        pos_ = i + 1;
        line_ += lines;
        return s;
    }
    // The character here is not blank, mark, quote or comment start, since all of those were
    // handled above, so every word has at least one character.
    const size_t start = pos_;
    while (pos_ < text_.size() && !endsWord(pos_)) ++pos_;
    s.kind = Symbol::Word;
    s.text = all.substr(start, pos_ - start);
    return s;
}

const Symbol& SymbolLexer::peek() {
    if (!peeked_) {
        next_ = next();
        peeked_ = true;
    }
    return next_;
}

std::string SymbolLexer::unescaped(std::string_view content) {
    std::string out;
    out.reserve(content.size());
    for (size_t i = 0; i < content.size(); ++i) {
        // A backslash followed by any character yields that character alone; a backslash as the
        // very last character is kept as it is.
        if (content[i] == '\\' && i + 1 < content.size()) ++i;
        out += content[i];
    }
    return out;
}

std::string shown(const Symbol& symbol) {
    switch (symbol.kind) {
        case Symbol::End:
            return "the end of the file";
        case Symbol::String:
            return "the string " + quoted(symbol.text);
        default:
            return quoted(symbol.text);
    }
}

std::string nameOf(const Symbol& symbol) {
    return symbol.kind == Symbol::String ? SymbolLexer::unescaped(symbol.text)
                                         : std::string(symbol.text);
}

LoadStatus SymbolParser::unexpected(const Symbol& s, const std::string& expected) const {
    if (s.kind == Symbol::Unclosed)
        return complaint_.atLine(s.line, comments_ == SymbolLexer::Comments::Bif
                                             ? "a string or comment that begins here never ends"
                                             : "a string that begins here never ends");
    // An unclosed symbol is reported at the line where it began, and the end of the text through
    // atEnd, which carries no line number.
    if (s.kind == Symbol::End) return complaint_.atEnd("where " + expected + " should follow");
    return complaint_.atLine(s.line, "expected " + expected + ", found " + shown(s));
}

LoadStatus SymbolParser::expect(char mark) {
    // The symbol is consumed even when it is not the mark.
    const Symbol s = lex_.next();
    if (s.is(mark)) return {};
    return unexpected(s, std::string("\"") + mark + "\"");
}
