/*
 * Splits a text into blank-separated tokens and tracks the current line for error messages. If
 * commentStart is set, a line that begins with that character is skipped as a comment; the same
 * character later in a line is part of a token. The number helpers accept a leading '+' and reject
 * trailing characters. fail, expected and nextOrExpect store a message and return false, so
 * parsers can return their result directly; only fail and expected prefix the line number.
 */
#include "sampling/token_reader.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

bool parseInteger(std::string_view token, long long& value) {
    const char* first = token.data();
    const char* last = first + token.size();
    // std::from_chars rejects a leading '+', so it is skipped here.
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, last, value);
    // first != last rejects a lone "+"; end == last rejects tokens such as "12x".
    return ec == std::errc() && end == last && first != last;
}

bool parseNumber(std::string_view token, double& value) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (first != last && *first == '+') {
        ++first;
    }
    auto [end, ec] = std::from_chars(first, last, value);
    if (ec == std::errc::result_out_of_range && end == last) {
        // Underflow reads as the nearest representable value, overflow as infinity.
        value = std::strtod(std::string(first, last).c_str(), nullptr);
        return true;
    }
    return ec == std::errc() && end == last && first != last;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string quoted(std::string_view token) {
    // Long tokens are shown as their first 40 characters followed by "...".
    constexpr size_t kShown = 40;
    std::string shown(token.substr(0, kShown));
    if (token.size() > kShown) {
        shown += "...";
    }
    return "'" + shown + "'";
}

}  // namespace

TokenReader::TokenReader(std::string_view text, char commentStart)
    : text_(text), commentStart_(commentStart) {}

void TokenReader::skipBlanksAndComments() {
    // The previous character tells whether a skip begins at a line start, because next() stops on
    // the blank after a token.
    bool lineStart = pos_ == 0 || text_[pos_ - 1] == '\n';
    while (pos_ < text_.size()) {
        char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            lineStart = true;
            ++pos_;
        } else if (isBlank(c)) {
            ++pos_;
        } else if (lineStart && commentStart_ != '\0' && c == commentStart_) {
            // The newline is left in place, so the branch above counts the line.
            while (pos_ < text_.size() && text_[pos_] != '\n') {
                ++pos_;
            }
        } else {
            return;
        }
    }
}

bool TokenReader::next(std::string_view& token) {
    skipBlanksAndComments();
    if (pos_ >= text_.size()) {
        return false;
    }
    size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) {
        ++pos_;
    }
    // The token is a view into the text, valid only while that text lives.
    token = text_.substr(start, pos_ - start);
    return true;
}

bool TokenReader::fail(const std::string& message) {
    error_ = "line " + std::to_string(line_) + ": " + message;
    return false;
}

bool TokenReader::expected(const char* what, std::string_view token) {
    return fail(std::string("expected ") + what + ", found " + quoted(token));
}

bool TokenReader::nextOrExpect(const char* what, std::string_view& token) {
    if (next(token)) {
        return true;
    }
    // Unlike fail, this message has no line number.
    error_ = std::string("the file ends where ") + what + " was expected";
    return false;
}

bool TokenReader::nextInt(const char* what, long long lo, long long hi, long long& value) {
    std::string_view token;
    if (!nextOrExpect(what, token)) {
        return false;
    }
    if (!parseInteger(token, value)) {
        return expected(what, token);
    }
    // Example: "0" read as a domain size gives "expected a domain size from 1 to 16777216, found
    // '0'".
    if (value < lo || value > hi) {
        return fail(std::string("expected ") + what + " from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", found " + quoted(token));
    }
    return true;
}

bool TokenReader::nextNonNegative(const char* what, double& value) {
    std::string_view token;
    if (!nextOrExpect(what, token)) {
        return false;
    }
    // An overflow, which parseNumber turns into infinity, is rejected here; an underflowing token
    // reads as a tiny or zero value and is accepted.
    if (!parseNumber(token, value) || !std::isfinite(value) || value < 0.0) {
        return expected(what, token);
    }
    return true;
}
