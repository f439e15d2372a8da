#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/whole_file.h"
#include "model/load_status.h"

class Problem;

// Reading helpers shared by the problem and evidence readers.

// A whole text file with a read position that moves either by lines or by
// whitespace-separated tokens; `line` is the 1-based line of the position.
class TextCursor {
  public:
    explicit TextCursor(std::string text) : text_(std::move(text)) {}

    int line() const { return line_; }

    // The next character, '\0' at end of text.
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    // The rest of the current line without its line end; false at end of text.
    bool nextLine(std::string_view& out);
    // The next token, crossing line ends; false when only blanks remain.
    bool nextToken(std::string_view& out);
    // Moves past the first line that starts with '/'; false when there is none.
    bool skipPastSlashLine();

    static bool isBlank(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    }
    // Splits the first token off a line.
    static bool takeToken(std::string_view& rest, std::string_view& token);

  private:
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;
};

// The whole token is a decimal integer (optional sign) that fits an int.
bool parseInt(std::string_view token, int& out);
// The whole token is a finite decimal real.
bool parseReal(std::string_view token, double& out);

// A token shown in a message: quoted, and cut when it is long.
std::string quoted(std::string_view token);
// "x is outside 0..count-1".
std::string outsideRange(int x, int count);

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

// Reads one evidence pair whose variable token has been read already: checks
// the variable and the value that follows it against p and records the value
// in chosen (indexed by variable). A variable given a value other than the
// one chosen earlier is an error; the same value again is not.
LoadStatus readEvidencePair(TextCursor& cursor, const Complaint& complaint, const Problem& p,
                            std::string_view variableToken, std::vector<int>& chosen);

// setEvidence for every variable whose entry of chosen is 0 or more.
void applyEvidence(Problem& p, const std::vector<int>& chosen);
