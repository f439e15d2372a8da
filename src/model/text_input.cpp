/*
 * Provides a cursor over a whole text file that moves by lines or by tokens and keeps count of the
 * line, together with strict number parsing, helpers for message text and the checking of
 * evidence. readEvidencePair records values in a vector indexed by variable, where -1 means no
 * value yet, so that a repeated pair can be compared with the earlier one. applyEvidence sets them
 * on the problem once a whole evidence file has been read.
 */
#include "model/text_input.h"

#include <charconv>
#include <cmath>

#include "model/problem.h"

bool TextCursor::nextLine(std::string_view& out) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    // A last line without a newline runs to the end of the text.
    if (end == std::string::npos) end = text_.size();
    out = std::string_view(text_).substr(pos_, end - pos_);
    // Drops the carriage return of a CRLF line end.
    if (!out.empty() && out.back() == '\r') out.remove_suffix(1);
    // After a last line with no newline pos_ passes the size by one, which the check above treats
    // as the end. line_ then counts the line after the one returned.
    pos_ = end + 1;
    ++line_;
    return true;
}

bool TextCursor::nextToken(std::string_view& out) {
    while (pos_ < text_.size() && isBlank(text_[pos_])) {
        // Counting the newlines skipped here makes line() the line of the token returned.
        if (text_[pos_] == '\n') ++line_;
        ++pos_;
    }
    if (pos_ >= text_.size()) return false;
    size_t start = pos_;
    while (pos_ < text_.size() && !isBlank(text_[pos_])) ++pos_;
    out = std::string_view(text_).substr(start, pos_ - start);
    return true;
}

bool TextCursor::skipPastSlashLine() {
    std::string_view l;
    while (nextLine(l))
        if (!l.empty() && l.front() == '/') return true;
    return false;
}

bool TextCursor::takeToken(std::string_view& rest, std::string_view& token) {
    size_t start = 0;
    while (start < rest.size() && isBlank(rest[start])) ++start;
    if (start == rest.size()) return false;
    size_t end = start;
    while (end < rest.size() && !isBlank(rest[end])) ++end;
    token = rest.substr(start, end - start);
    // rest keeps what follows the token, so repeated calls walk along a line.
    rest.remove_prefix(end);
    return true;
}

bool parseInt(std::string_view token, int& out) {
    // from_chars takes no leading plus, so it is stripped first; a value out of range or any
    // trailing character fails.
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, out);
    return ec == std::errc() && ptr == end;
}

bool parseReal(std::string_view token, double& out) {
    if (!token.empty() && token.front() == '+') token.remove_prefix(1);
    const char* end = token.data() + token.size();
    auto [ptr, ec] = std::from_chars(token.data(), end, out);
    // from_chars also accepts inf and nan, which isfinite rejects.
    return ec == std::errc() && ptr == end && std::isfinite(out);
}

std::string quoted(std::string_view token) {
    constexpr size_t kShown = 24;
    // A token longer than 24 characters shows only its first 24, followed by three dots.
    if (token.size() <= kShown) return "\"" + std::string(token) + "\"";
    return "\"" + std::string(token.substr(0, kShown)) + "...\"";
}

std::string outsideRange(int x, int count) {
    // For example, x = 5 and count = 3 give "5 is outside 0..2".
    return std::to_string(x) + " is outside 0.." + std::to_string(count - 1);
}

LoadStatus readEvidencePair(TextCursor& cursor, const Complaint& complaint, const Problem& p,
                            std::string_view variableToken, std::vector<int>& chosen) {
    int v = 0, a = 0;
    // The variable token has just been read, so cursor.line() is its line.
    if (!parseInt(variableToken, v))
        return complaint.atLine(cursor.line(),
                                "variable " + quoted(variableToken) + " is not an integer");
    if (v < 0 || v >= p.numVars)
        return complaint.atLine(cursor.line(), "variable " + outsideRange(v, p.numVars));
    const std::string var = "variable " + std::to_string(v);
    std::string_view token;
    if (!cursor.nextToken(token)) return complaint.atEnd("after " + var + " without its value");
    if (!parseInt(token, a))
        return complaint.atLine(cursor.line(),
                                "value " + quoted(token) + " of " + var + " is not an integer");
    if (a < 0 || a >= p.domainSizes[v])
        return complaint.atLine(cursor.line(),
                                var + ": value " + outsideRange(a, p.domainSizes[v]));
    // Solving with either value would answer another question than the
    // file asks; the same value twice says nothing new.
    if (chosen[v] >= 0 && chosen[v] != a)
        return complaint.atLine(cursor.line(), var + " is given value " +
                                                   std::to_string(chosen[v]) + " and value " +
                                                   std::to_string(a));
    // Giving the same value again only writes it a second time.
    chosen[v] = a;
    return {};
}

void applyEvidence(Problem& p, const std::vector<int>& chosen) {
    // Entries of -1 mark variables without evidence and are skipped.
    for (int v = 0; v < p.numVars; ++v)
        if (chosen[v] >= 0) p.setEvidence(v, chosen[v]);
}
