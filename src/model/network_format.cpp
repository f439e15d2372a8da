#include "model/network_format.h"

#include <algorithm>
#include <cctype>

#include "model/text_input.h"

namespace {

std::string_view skipBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && TextCursor::isBlank(text[i])) ++i;
    return text.substr(i);
}

// Without a byte-order mark and leading blanks.
std::string_view start(std::string_view text) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
    return skipBlanks(text);
}

// Skips blanks and comments: "//" and "/* */" (BIF), or lines from "%" on
// (Hugin).
std::string_view skipComments(std::string_view text, bool percent) {
    for (;;) {
        text = skipBlanks(text);
        if (percent && !text.empty() && text.front() == '%') {
            const size_t end = text.find('\n');
            // An unterminated line comment consumes the rest of the text, which leaves it empty.
            text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        } else if (!percent && text.substr(0, 2) == "//") {
            const size_t end = text.find('\n');
            text = end == std::string_view::npos ? std::string_view() : text.substr(end);
        } else if (!percent && text.substr(0, 2) == "/*") {
            const size_t end = text.find("*/", 2);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
        } else {
            return text;
        }
    }
}

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.';
}

// The leading word of text (letters, digits, '_', '-', '.').
std::string_view leadingWord(std::string_view text) {
    size_t end = 0;
    while (end < text.size() && isWordChar(text[end])) ++end;
    return text.substr(0, end);
}

// The text holds "<BIF" as a tag, in any case.
bool hasBifElement(std::string_view text) {
    for (size_t i = text.find('<'); i != std::string_view::npos; i = text.find('<', i + 1)) {
        // Near the end of the text the substring is shorter than four, so a trailing "<BI" is
        // rejected by the size check; "<bif>" and "<BIF " match, "<BIFX" does not.
        std::string_view tag = text.substr(i + 1, 4);
        if (tag.size() == 4 && std::toupper(static_cast<unsigned char>(tag[0])) == 'B' &&
            std::toupper(static_cast<unsigned char>(tag[1])) == 'I' &&
            std::toupper(static_cast<unsigned char>(tag[2])) == 'F' &&
            (TextCursor::isBlank(tag[3]) || tag[3] == '>'))
            return true;
    }
    return false;
}

// After comment lines ("c...") and a title line, a letter and the table order.
bool looksLikeBayesText(std::string_view text) {
    TextCursor lines{std::string(text.substr(0, std::min<size_t>(text.size(), 1 << 16)))};
    std::string_view line, first, second;
    bool titled = false;
    while (lines.nextLine(line)) {
        // Empty lines and lines starting with 'c' are skipped as comments; the first other line is
        // taken as the title, and only the line after it decides, e.g. "x msb" passes.
        if (line.empty() || line[0] == 'c') continue;
        if (!titled) {
            titled = true;
            continue;
        }
        return TextCursor::takeToken(line, first) && first.size() == 1 &&
               TextCursor::takeToken(line, second) && (second == "lsb" || second == "msb");
    }
    return false;
}

// "network", a name (a word or a quoted string) or none, and "{": a title
// line of the text format may begin with the same word.
bool isBifStart(std::string_view text) {
    // Because '-', '.' and digits count as word characters, "networks {" or "network.a" yields a
    // different word and is not BIF.
    if (leadingWord(text) != "network") return false;
    // Skips the seven letters of "network".
    text = skipBlanks(text.substr(7));
    if (!text.empty() && text.front() == '"') {
        const size_t close = text.find('"', 1);
        if (close == std::string_view::npos) return false;
        text = text.substr(close + 1);
    } else {
        size_t end = 0;
        while (end < text.size() && !TextCursor::isBlank(text[end]) && text[end] != '{') ++end;
        text = text.substr(end);
    }
    // substr on an empty view returns empty, so a header that ends after the name just fails.
    return skipBlanks(text).substr(0, 1) == "{";
}

bool hasSlashLine(std::string_view text) {
    if (!text.empty() && text.front() == '/') return true;
    return text.find("\n/") != std::string_view::npos;
}

}  // namespace

NetworkFormat detectNetworkFormat(std::string_view text) {
    const std::string_view body = start(text);
    std::string_view rest = body, first;
    // No token at all means blank text; the network-with-evidence reader then reports what is
    // missing.
    if (!TextCursor::takeToken(rest, first)) return NetworkFormat::NetworkWithEvidence;
    if (first == "BAYES" || first == "MARKOV") return NetworkFormat::Uai;
    // body is not empty here because a token was taken; any text starting with '<' is settled here
    // and never reaches the later tests.
    if (body.front() == '<')
        return hasBifElement(body) ? NetworkFormat::XmlBif : NetworkFormat::Unknown;
    if (isBifStart(skipComments(body, false))) return NetworkFormat::Bif;
    const std::string_view hugin = skipComments(body, true);
    // leadingWord equal to "net" guarantees at least three characters, so substr(3) stays in
    // range.
    if (leadingWord(hugin) == "net" && skipBlanks(hugin.substr(3)).substr(0, 1) == "{")
        return NetworkFormat::Hugin;
    // Digits alone, however many: the reader says what is wrong with them.
    std::string_view digits = first;
    // first is a non-empty token, so front() is valid; a lone sign leaves digits empty and counts
    // as no integer.
    if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
    const bool counted = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
    // An integer start together with a line beginning with '/' is taken as network-with-evidence
    // before the Bayesian-network text test gets a chance.
    if (counted && hasSlashLine(text)) return NetworkFormat::NetworkWithEvidence;
    if (looksLikeBayesText(body)) return NetworkFormat::BayesText;
    return counted ? NetworkFormat::NetworkWithEvidence : NetworkFormat::Unknown;
}

const char* networkFormatName(NetworkFormat format) {
    switch (format) {
        case NetworkFormat::NetworkWithEvidence:
            return "network-with-evidence";
        case NetworkFormat::Uai:
            return "UAI";
        case NetworkFormat::BayesText:
            return "Bayesian-network text";
        case NetworkFormat::Bif:
            return "BIF";
        case NetworkFormat::XmlBif:
            return "XMLBIF";
        case NetworkFormat::Hugin:
            return "Hugin net";
        case NetworkFormat::Unknown:
            break;
    }
    return "unknown";
}

std::string unreadFormatMessage(const std::string& fileName, std::string_view text) {
    const std::string_view body = start(text);
    std::string what = "not a network in a format tolvane reads";
    // A leading '<' is the only XML sign checked; a Hugin "class" is recognised after skipping "%"
    // comments.
    if (!body.empty() && body.front() == '<')
        what = "an XML file without a BIF element, not an XMLBIF network";
    else if (leadingWord(skipComments(body, true)) == "class")
        what = "a Hugin class (an object-oriented network), which tolvane does not read";
    return fileName + ": " + what +
           " (it reads network-with-evidence, UAI, Bayesian-network text, BIF, XMLBIF and "
           "Hugin net files)";
}
