#pragma once

#include <string>
#include <string_view>

// The network formats, told apart by content alone (never by the file's
// name), so that every front end reads a file as the same format.
enum class NetworkFormat {
    Unknown,
    NetworkWithEvidence,
    Uai,
    BayesText,
    Bif,
    XmlBif,
    Hugin,
};

// The format of a network file's (uncompressed) text, by its first words:
// "BAYES"/"MARKOV" (UAI); an XML document with a BIF element (XMLBIF);
// "network", a name and "{" after any comments (BIF); "net {" after any "%"
// comments (Hugin); comment lines, a title and a letter with "lsb" or "msb"
// (Bayesian-network text); an integer or nothing at all
// (network-with-evidence, whose reader then says what is missing). Anything
// else is Unknown.
NetworkFormat detectNetworkFormat(std::string_view text);

// The format's name in messages ("BIF", "Hugin net", ...).
const char* networkFormatName(NetworkFormat format);

// The one line for a file of no format the program reads; XML that is not
// XMLBIF and the object-oriented Hugin classes are named as such.
std::string unreadFormatMessage(const std::string& fileName, std::string_view text);
