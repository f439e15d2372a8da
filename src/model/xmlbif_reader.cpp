// The XMLBIF reader: a small XML scanner (tags, attributes, text, comments,
// processing instructions, the document type and character data) that hands
// the text of the elements XMLBIF gives meaning to into a NamedNetwork, which
// model/named_network.cpp assembles.
#include <cctype>
#include <string_view>
#include <utility>
#include <vector>

#include "model/named_network.h"
#include "model/named_readers.h"
#include "model/text_input.h"

namespace {

// Tag and attribute names are compared in upper case, so XMLBIF element names match whatever their
// case in the file. The cast to unsigned char keeps bytes at or above 0x80 valid for toupper.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Element content is stored without surrounding blanks, so "<NAME> rain </NAME>" gives "rain".
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && TextCursor::isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && TextCursor::isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Appends the UTF-8 form of a character code.
void appendUtf8(unsigned long code, std::string& out) {
    // decode calls this only with codes from 1 to 0x10FFFF, so four bytes always suffice. Example:
    // 0xE9 is below 0x800 and gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Scans the text once, with pos_ moving forward and line_ kept in step for messages. open_ is the
// stack of open elements. Text is gathered into content_ only while the innermost element is one
// that carries text. Opening VARIABLE, DEFINITION or PROBABILITY appends a record to net_, and
// closing a child element fills the last record.
class XmlBifReader {
  public:
    XmlBifReader(const std::string& fileName, std::string text)
        : complaint_(fileName), text_(std::move(text)) {}

    // The whole document must scan without error before the BIF check. net_ is moved out, so read
    // runs once per reader.
    LoadStatus read(Problem& p) {
        LoadStatus s = scan();
        if (!s.ok()) return s;
        if (!sawBif_) return complaint_.general("no BIF element: not an XMLBIF network");
        return buildNamedNetwork(std::move(net_), complaint_, p);
    }

  private:
    // line is where the start tag began, quoted when the element is left open or closed by the
    // wrong tag.
    struct Open {
        std::string name;  // upper case
        int line;
    };

    // ---- the scanner ----

    LoadStatus scan() {
        // Text up to the next "<" goes through addText, then markup consumes the construct at
        // pos_. A file with no "<" left ends the loop after its trailing text.
        while (pos_ < text_.size()) {
            const size_t lt = text_.find('<', pos_);
            const size_t end = lt == std::string::npos ? text_.size() : lt;
            LoadStatus s = addText(std::string_view(text_).substr(pos_, end - pos_));
            if (!s.ok()) return s;
            pos_ = end;
            if (pos_ >= text_.size()) break;
            s = markup();
            if (!s.ok()) return s;
        }
        // An element still open at the end is reported by the innermost one.
        if (!open_.empty())
            return complaint_.atEnd("inside the element <" + open_.back().name + "> of line " +
                                    std::to_string(open_.back().line));
        return {};
    }

    // Moves pos_ past `close`, counting lines; false when it never comes.
    bool skipPast(std::string_view close) {
        // On failure pos_ and line_ stay unchanged. On success the lines of the skipped span, the
        // closing string included, are counted.
        const size_t end = text_.find(close, pos_);
        if (end == std::string::npos) return false;
        countLines(pos_, end + close.size());
        pos_ = end + close.size();
        return true;
    }

    void countLines(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (text_[i] == '\n') ++line_;
    }

    LoadStatus markup() {
        // The line is taken before anything is skipped, so a construct that never ends is reported
        // where it begins.
        const int line = line_;
        const std::string_view rest = std::string_view(text_).substr(pos_);
        auto unclosed = [&](const char* what) {
            return complaint_.atLine(line, std::string(what) + " that begins here never ends");
        };
        // The order matters: "<!--" and "<![CDATA[" must be tried before the general "<!", which
        // would otherwise swallow them as declarations.
        if (rest.substr(0, 4) == "<!--")
            return skipPast("-->") ? LoadStatus() : unclosed("a comment");
        if (rest.substr(0, 2) == "<?")
            return skipPast("?>") ? LoadStatus() : unclosed("a processing instruction");
        if (rest.substr(0, 9) == "<![CDATA[") {
            const size_t start = pos_ + 9;
            if (!skipPast("]]>")) return unclosed("a CDATA section");
            // CDATA is kept as written, with no entity decoding; pos_ - 3 drops the "]]>".
            // Example: "<![CDATA[ab]]>" at 0 gives start 9 and pos_ 14, so the length is 14 - 3 -
            // 9 = 2.
            return addRaw(std::string_view(text_).substr(start, pos_ - 3 - start));
        }
        if (rest.substr(0, 2) == "<!") return skipDeclaration(line);
        if (rest.substr(0, 2) == "</") return endTag(line);
        return startTag(line);
    }

    // "<!DOCTYPE ... [ internal subset ] >": brackets may hold ">".
    LoadStatus skipDeclaration(int line) {
        // depth counts open brackets, so a ">" inside the internal subset does not end the
        // declaration; a stray "]" at depth 0 is ignored.
        int depth = 0;
        for (size_t i = pos_ + 2; i < text_.size(); ++i) {
            const char c = text_[i];
            if (c == '[') ++depth;
            if (c == ']' && depth > 0) --depth;
            if (c == '>' && depth == 0) {
                countLines(pos_, i + 1);
                pos_ = i + 1;
                return {};
            }
        }
        return complaint_.atLine(line, "a declaration that begins here never ends");
    }

    // Bytes at or above 0x80 count as name characters, so UTF-8 names pass through whole.
    static bool isNameChar(char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' ||
               c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
    }

    size_t nameEnd(size_t from) const {
        while (from < text_.size() && isNameChar(text_[from])) ++from;
        return from;
    }

    // Anything between the name and ">" is skipped. The name must match the innermost open
    // element.
    LoadStatus endTag(int line) {
        const size_t start = pos_ + 2;
        const size_t end = nameEnd(start);
        const std::string name = upper(std::string_view(text_).substr(start, end - start));
        pos_ = end;
        if (!skipPast(">")) return complaint_.atLine(line, "the tag </" + name + " never ends");
        if (open_.empty() || open_.back().name != name)
            return complaint_.atLine(line,
                                     "</" + name + "> closes " +
                                         (open_.empty() ? std::string("no element")
                                                        : "<" + open_.back().name + "> of line " +
                                                              std::to_string(open_.back().line)));
        // closeElement runs before the pop, because it reads the closed element as open_.back()
        // and its parent below it.
        LoadStatus s = closeElement(line);
        open_.pop_back();
        return s;
    }

    // Only the TYPE attribute is kept, and a repeated one keeps the last value. An empty-element
    // tag "<X/>" goes through the same open and close as a start and end tag.
    LoadStatus startTag(int line) {
        const size_t start = pos_ + 1;
        const size_t end = nameEnd(start);
        if (end == start) return complaint_.atLine(line, "\"<\" that starts no tag");
        std::string name = upper(std::string_view(text_).substr(start, end - start));
        pos_ = end;
        std::string type;
        bool empty = false;
        for (;;) {
            while (pos_ < text_.size() && TextCursor::isBlank(text_[pos_])) {
                if (text_[pos_] == '\n') ++line_;
                ++pos_;
            }
            if (pos_ >= text_.size())
                return complaint_.atLine(line, "the tag <" + name + " never ends");
            if (text_[pos_] == '>') {
                ++pos_;
                break;
            }
            if (text_.compare(pos_, 2, "/>") == 0) {
                pos_ += 2;
                empty = true;
                break;
            }
            std::string attribute, value;
            LoadStatus s = readAttribute(name, line, attribute, value);
            if (!s.ok()) return s;
            // The attribute name is matched in any case, but its value keeps its case, so
            // openElement compares it exactly.
            if (upper(attribute) == "TYPE") type = value;
        }
        open_.push_back({std::move(name), line});
        // The element is pushed first because openElement reads its name from open_.back().
        LoadStatus s = openElement(line, type);
        if (s.ok() && empty) {
            s = closeElement(line);
            open_.pop_back();
        }
        return s;
    }

    // name="value" or name='value'
    LoadStatus readAttribute(const std::string& tag, int line, std::string& name,
                             std::string& value) {
        // Messages give the current line_ and also the line of the tag, since the tag may span
        // lines.
        const size_t end = nameEnd(pos_);
        if (end == pos_)
            return complaint_.atLine(line_, "unexpected " + quoted(text_.substr(pos_, 1)) +
                                                " in the tag <" + tag + " of line " +
                                                std::to_string(line));
        name = text_.substr(pos_, end - pos_);
        pos_ = end;
        while (pos_ < text_.size() && TextCursor::isBlank(text_[pos_])) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
        // An "=" must follow, with at least one character after it.
        if (pos_ + 1 >= text_.size() || text_[pos_] != '=')
            return complaint_.atLine(
                line_, "the attribute " + quoted(name) + " of <" + tag + "> has no value");
        ++pos_;
        while (pos_ < text_.size() && TextCursor::isBlank(text_[pos_])) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
        const char quote = pos_ < text_.size() ? text_[pos_] : '\0';
        if (quote != '"' && quote != '\'')
            return complaint_.atLine(line_, "the value of the attribute " + quoted(name) + " of <" +
                                                tag + "> is not quoted");
        // The value ends at the first matching quote, so the other quote mark may appear inside
        // it.
        const size_t close = text_.find(quote, pos_ + 1);
        if (close == std::string::npos)
            return complaint_.atLine(line_, "the value of the attribute " + quoted(name) + " of <" +
                                                tag + "> never ends");
        std::string raw = text_.substr(pos_ + 1, close - pos_ - 1);
        // The newlines inside the value and its quotes are counted before pos_ moves past them.
        countLines(pos_, close + 1);
        pos_ = close + 1;
        value.clear();
        return decode(raw, value);
    }

    // Resolves the entities of raw text into out.
    LoadStatus decode(std::string_view raw, std::string& out) const {
        // Appends to out without clearing it, so addText can gather an element's text across
        // several runs between tags.
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            // The entity runs from after "&" to the next ";". A missing ";" and the empty "&;" are
            // both refused.
            const size_t semi = raw.find(';', i);
            const std::string_view entity =
                raw.substr(i + 1, semi == std::string_view::npos ? 0 : semi - i - 1);
            if (semi == std::string_view::npos || entity.empty())
                return complaint_.atLine(line_, "a \"&\" that starts no entity");
            if (entity == "lt")
                out += '<';
            else if (entity == "gt")
                out += '>';
            else if (entity == "amp")
                out += '&';
            else if (entity == "quot")
                out += '"';
            else if (entity == "apos")
                out += '\'';
            else if (entity[0] == '#') {
                // A numeric reference is "#" with decimal digits or "#x" with hex digits. At most
                // 8 digits keep code within 32 bits. A bad digit does not stop the loop but clears
                // good. Example: "#233" gives 233, written as two UTF-8 bytes. Zero and codes past
                // 0x10FFFF are refused.
                const bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
                const std::string digits(entity.substr(hex ? 2 : 1));
                unsigned long code = 0;
                bool good = !digits.empty() && digits.size() <= 8;
                for (char c : digits) {
                    const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                                  : hex && std::isxdigit(static_cast<unsigned char>(c))
                                      ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                      : -1;
                    good = good && d >= 0;
                    code = code * (hex ? 16 : 10) + static_cast<unsigned long>(d < 0 ? 0 : d);
                }
                if (!good || code == 0 || code > 0x10FFFF)
                    return complaint_.atLine(
                        line_, "the character reference " + quoted(entity) + " names no character");
                appendUtf8(code, out);
            } else {
                return complaint_.atLine(line_, "the entity " + quoted(entity) + " is unknown");
            }
            // Skips to the ";"; the loop's increment then resumes after it.
            i = semi;
        }
        return {};
    }

    // Entities are resolved only while collecting; other text is only counted for lines. Lines are
    // counted after decoding, so a decode error reports the line where the run began.
    LoadStatus addText(std::string_view raw) {
        LoadStatus s = collecting() ? decode(raw, content_) : LoadStatus();
        for (char c : raw)
            if (c == '\n') ++line_;
        return s;
    }

    // skipPast has already counted the lines of the CDATA section.
    LoadStatus addRaw(std::string_view raw) {
        if (collecting()) content_.append(raw);
        return {};
    }

    // ---- what XMLBIF gives meaning to ----

    // The element below the innermost open one, or "".
    std::string parentName() const {
        return open_.size() >= 2 ? open_[open_.size() - 2].name : std::string();
    }

    // These six elements carry text. content_ is cleared at every open and close, so it holds only
    // text written directly in the innermost element after its last child.
    bool collecting() const {
        if (open_.empty()) return false;
        const std::string& name = open_.back().name;
        return name == "NAME" || name == "OUTCOME" || name == "VALUE" || name == "FOR" ||
               name == "GIVEN" || name == "TABLE";
    }

    // A VARIABLE without TYPE is read as a chance variable. Any other value than "nature" ends the
    // read.
    LoadStatus openElement(int line, const std::string& type) {
        const std::string& name = open_.back().name;
        content_.clear();
        if (name == "BIF") sawBif_ = true;
        if (name == "VARIABLE") {
            if (!type.empty() && type != "nature")
                return complaint_.atLine(line, "a variable of type " + quoted(type) +
                                                   "; only chance variables (type \"nature\") "
                                                   "are read");
            net_.variables.emplace_back();
            net_.variables.back().line = line;
        } else if (name == "DEFINITION" || name == "PROBABILITY") {
            net_.tables.emplace_back();
            net_.tables.back().line = line;
            net_.tables.back().hasValues = true;
        }
        return {};
    }

    // Meaning comes from the element and its parent together; any other pair is ignored. The
    // back() record exists because opening the parent appended it.
    LoadStatus closeElement(int line) {
        const std::string& name = open_.back().name;
        const std::string parent = parentName();
        const std::string content(trimmed(content_));
        content_.clear();
        if (parent == "VARIABLE") {
            NamedNetwork::Variable& var = net_.variables.back();
            if (name == "NAME") var.name = content;
            if (name == "OUTCOME" || name == "VALUE") var.states.push_back(content);
        } else if (parent == "DEFINITION" || parent == "PROBABILITY") {
            NamedNetwork::Table& t = net_.tables.back();
            if (name == "FOR") t.child = content;
            if (name == "GIVEN") t.parents.push_back(content);
            // TABLE values are parsed at once and appended, so two TABLE elements in one
            // definition are concatenated.
            if (name == "TABLE") return readTable(content, line, t);
        }
        return {};
    }

    // The values are whitespace-separated tokens; each must pass parseReal.
    LoadStatus readTable(const std::string& content, int line, NamedNetwork::Table& t) const {
        std::string_view rest = content, token;
        while (TextCursor::takeToken(rest, token)) {
            double x = 0;
            if (!parseReal(token, x))
                return complaint_.atLine(line, quoted(token) + " in the table of " +
                                                   quoted(t.child) + " is not a finite number");
            t.values.push_back(x);
        }
        return {};
    }

    // Builds each error LoadStatus, with the file name given at construction.
    Complaint complaint_;
    std::string text_;
    size_t pos_ = 0;
    // Lines are counted from 1.
    int line_ = 1;
    std::vector<Open> open_;
    std::string content_;  // the text of the innermost open element
    bool sawBif_ = false;
    NamedNetwork net_;
};

}  // namespace

// A fresh reader per call, since read consumes the reader's network.
LoadStatus readXmlBif(Problem& p, const std::string& fileName, std::string text) {
    return XmlBifReader(fileName, std::move(text)).read(p);
}
