#pragma once

#include <string>

// What every reader returns; the loader (model/loader.h) dispatches to the
// readers, so this sits below all of them.

// Outcome of reading a problem or evidence file. On failure `message` is one
// line naming the file and what is wrong with it, and the problem may be
// partly filled: it must be discarded.
struct LoadStatus {
    enum Code : int { kOk = 0, kFileNotFound = 1, kBadInput = 2, kUnsupportedFormat = 3 };

    int code = kOk;
    std::string message;

    bool ok() const { return code == kOk; }
};

// Largest table the readers accept (entries), far below what an int holds.
constexpr long long kMaxTableEntries = 1LL << 28;
