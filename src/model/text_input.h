#pragma once

// Pieces shared by the text readers of problem files: a cursor over the
// whole file, strict number parsing, and one-line messages with file and
// line.
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "model/loader.h"

namespace textinput {
// A whole text file with a read position that moves either by lines or by
// whitespace-separated tokens; `line` is the 1-based line of the position.
class TextCursor {
public:
    explicit TextCursor(std::string text) : text_(std::move(text)) {}

    int line() const { return line_; }

    // The next character, '\0' at end of text.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // The rest of the current line without its line end; false at end of text.
    bool nextLine(std::string_view& out) {
        if (pos_ >= text_.size()) return false;
        size_t end = text_.find('\n', pos_);
        if (end == std::string::npos) end = text_.size();
        out = std::string_view(text_).substr(pos_, end - pos_);
        if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
        pos_ = end + 1;
        ++line_;
        return true;
    }

    // The next token, crossing line ends; false when only blanks remain.
    bool nextToken(std::string_view& out) {
        while (pos_ < text_.size() && isBlank(text_[pos_])) {
            if (text_[pos_] == '\n') ++line_;
            ++pos_;
        }
        if (pos_ >= text_.size()) return false;
        size_t start = pos_;
        while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
        out = std::string_view(text_).substr(start, pos_ - start);
        return true;
    }

    // Moves past the first line that starts with '/'; false when there is none.
    bool skipPastSlashLine() {
        std::string_view l;
        while (nextLine(l))
            if (!l.empty() && l.front() == '/') return true;
        return false;
    }

    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }

    // Splits the first token off a line.
    static bool takeToken(std::string_view& rest, std::string_view& token) {
        size_t start = 0;
        while (start < rest.size() && isBlank(rest[start])) ++start;
        if (start == rest.size()) return false;
        size_t end = start;
        while (end < rest.size() && !isBlank(rest[end])) ++end;
        token = rest.substr(start, end - start);
        rest.remove_prefix(end);
        return true;
    }

private:
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;
};

inline bool readWholeFile(const std::string& fileName, std::string& text) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

inline bool parseInt(std::string_view token, int& out) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc() && ptr == end;
}

inline bool parseReal(std::string_view token, double& out) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

// A token shown in a message: quoted, and cut when it is long.
inline std::string quoted(std::string_view token) {
    constexpr size_t kShown = 24;
    if (token.size() <= kShown) return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kShown)) + "...\"";
}

// "x is outside 0..count-1".
inline std::string outsideRange(int x, int count) {
    return std::to_string(x) + " is outside 0.." + std::to_string(count - 1);
}

// Builds the one-line messages of one file.
class Complaint {
public:
    explicit Complaint(const std::string& fileName) : fileName_(fileName) {}

    LoadStatus atLine(int line, const std::string& what) const {
        return {LoadStatus::kBadInput, fileName_ + ": line " + std::to_string(line) + ": " + what};
    }
    LoadStatus atEnd(const std::string& what) const {
        return {LoadStatus::kBadInput, fileName_ + ": file ends " + what};
    }
    LoadStatus general(const std::string& what) const {
        return {LoadStatus::kBadInput, fileName_ + ": " + what};
    }

private:
    const std::string& fileName_;
};

}  // namespace textinput
