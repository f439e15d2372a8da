#pragma once

#include <regex>
#include <string>

// The local-search report with its times masked: every decimal number after
// "time", "run:", "took" or "after" becomes T, so that two reports of the
// same search compare equal.
inline std::string maskReportTimes(const std::string& report) {
    static const std::regex time("(time|run:|took|after)( +)-?[0-9]+\\.[0-9]+");
    return std::regex_replace(report, time, "$1$2T");
}
