#pragma once

#include <string>

// Reads the whole file into text, inflating it first when it is
// gzip-compressed (recognised by its content, whatever its name). False when
// the file cannot be opened or its compressed stream is damaged.
bool readWholeFile(const std::string& fileName, std::string& text);

// Why readWholeFile failed on fileName, in a few words: "is a directory",
// the system's reason when it cannot be opened, else that it cannot be read
// (a damaged compressed stream, most likely).
std::string unreadableReason(const std::string& fileName);
