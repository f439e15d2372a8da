#pragma once

#include <string>
#include <string_view>

#include "base/whole_file.h"

// Splits a text into whitespace-separated tokens and remembers the line of the
// last one, so that the readers can say where a file went wrong. With a
// comment character, every line whose first non-blank character is that one
// is skipped whole. The text must outlive the reader and the tokens it hands out.
class TokenReader {
  public:
    explicit TokenReader(std::string_view text, char commentStart = '\0');

    // The next token, or false at the end of the text.
    bool next(std::string_view& token);

    // The next token as an integer in [lo, hi]. On failure returns false and
    // leaves a message naming `what` and the line in error().
    bool nextInt(const char* what, long long lo, long long hi, long long& value);

    // The next token as a finite number that is not negative.
    bool nextNonNegative(const char* what, double& value);

    int line() const { return line_; }
    const std::string& error() const { return error_; }

    // Record a message about the last token, prefixed with its line, and
    // return false.
    bool fail(const std::string& message);
    bool expected(const char* what, std::string_view token);

  private:
    bool nextOrExpect(const char* what, std::string_view& token);
    void skipBlanksAndComments();

    std::string_view text_;
    size_t pos_ = 0;
    int line_ = 1;
    char commentStart_;
    std::string error_;
};

// Parses all of token as a decimal integer.
bool parseInteger(std::string_view token, long long& value);

// Parses all of token as a decimal number.
bool parseNumber(std::string_view token, double& value);
