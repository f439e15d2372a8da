/*
 * Turns the last solve of a run into output beside the main report: a named MPE assignment block
 * on the output stream, and one JSON line per solve in the JSON file. reportSolve drives both.
 * solveJson builds the line from the record's last solve, its outcome word, the model's names for
 * variables and values, and the settings in effect. The first solve of a record opens the file
 * through openOutputFile, and later solves reopen it in append mode, so a record with several
 * solves leaves one line for each.
 */
#include "driver/answer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "base/format.h"
#include "driver/keys.h"
#include "driver/params_fields.h"
#include "driver/report.h"
#include "driver/runs.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

// A JSON string: quotes, backslashes and control characters escaped; other
// bytes pass as they are (the readers keep names as the file's bytes).
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += formatText("\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Every double as the shortest text that reads back the same; JSON has no
// infinity, so an infinite or undefined number is null.
std::string jsonNumber(double x) {
    if (!std::isfinite(x)) return "null";
    char buffer[32];
    // to_chars with no format gives the shortest text that reads back to the same double, and
    // end.ptr marks where that text stops in the buffer.
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), x);
    return std::string(buffer, end.ptr);
}

}  // namespace

// The limit and no-solution outcomes name themselves. Otherwise, a found but non-optimal result is
// reported as a bound: "upper bound" when it carries no assignment, and "lower bound" when it
// does. Any other case is "solved".
const char* outcomeWord(const SolveRecord& s) {
    switch (s.outcome) {
        case Outcome::OutOfTime:
            return "time limit";
        case Outcome::OutOfMemory:
            return "memory limit";
        case Outcome::NoSolution:
            return "no solution";
        default:
            break;
    }
    if (!s.optimal && s.found) return s.assignment.empty() ? "upper bound" : "lower bound";
    return "solved";
}

// Falls back to the variable's index when the model gives it no name, so a label is never empty.
std::string variableLabel(const ModelNames& names, int v) {
    const std::string& name = names.variable(v);
    return name.empty() ? std::to_string(v) : name;
}

std::string valueLabel(const ModelNames& names, int v, int k) {
    const std::string& name = names.state(v, k);
    return name.empty() ? std::to_string(k) : name;
}

std::string namedAssignmentBlock(const std::vector<int>& values, const ModelNames& names) {
    // Each line holds three spaces, the variable label, " = " and the value label, in variable
    // index order.
    if (values.empty()) return "MPE assignment: none\n";
    std::string text = "MPE assignment:\n";
    for (size_t v = 0; v < values.size(); ++v) {
        const int var = static_cast<int>(v);
        text +=
            "   " + variableLabel(names, var) + " = " + valueLabel(names, var, values[v]) + "\n";
    }
    return text;
}

std::string solveJson(const RunRecord& record, const ModelNames& names, const Params& params) {
    // Reads only the last solve, so the record must hold at least one; reportSolve checks this
    // before calling.
    const SolveRecord& s = record.solves.back();
    // The value itself only where a double holds it; log10 always (null for 0).
    const bool known = s.found || s.outcome == Outcome::NoSolution;
    // A NoSolution outcome counts as known, with its value exactly 0, written as kLogZero.
    const double log10 = s.outcome == Outcome::NoSolution ? kLogZero : s.log10;
    std::string text = formatText("{\"code\":%d,\"outcome\":", params.algorithm);
    text += jsonString(outcomeWord(s));
    text += formatText(",\"found\":%s,\"optimal\":%s", s.found ? "true" : "false",
                       s.optimal ? "true" : "false");
    text += ",\"value\":";
    // The linear value is written only when insideDoubleRange accepts the log10. kLogZero maps to
    // exactly 0 instead of being passed through pow.
    text += known && insideDoubleRange(log10, kProduct)
                ? jsonNumber(log10 == kLogZero ? 0.0 : std::pow(10.0, log10))
                : "null";
    text += ",\"log10\":" + (known ? jsonNumber(log10) : std::string("null"));
    const bool bounded = s.bound != kNoBound;
    text += ",\"bound_log10\":" + (bounded ? jsonNumber(s.bound) : std::string("null"));
    text += ",\"gap_log10\":";
    // The gap is clamped at 0 so that a bound lying slightly below the value never gives a
    // negative gap. For example, bound -3.2 with log10 -3.5 gives 0.3.
    text += bounded && s.found && log10 != kLogZero ? jsonNumber(std::fmax(0.0, s.bound - log10))
                                                    : "null";
    text += ",\"assignment\":";
    if (s.assignment.empty()) {
        text += "null,\"named\":null";
    } else {
        // The index array and the name-keyed object are built in one pass, so both keep variable
        // order; a comma precedes every entry but the first.
        std::string numbers = "[", named = "{";
        for (size_t v = 0; v < s.assignment.size(); ++v) {
            const int var = static_cast<int>(v);
            if (v > 0) numbers += ",", named += ",";
            numbers += std::to_string(s.assignment[v]);
            named += jsonString(variableLabel(names, var)) + ":" +
                     jsonString(valueLabel(names, var, s.assignment[v]));
        }
        text += numbers + "],\"named\":" + named + "}";
    }
    text += formatText(",\"nodes\":%ld,\"seconds\":", s.nodes) + jsonNumber(s.seconds);
    text += formatText(",\"ibound\":%d,\"cbound\":%d,\"settings\":{", s.iBound, s.cacheBound);
    bool first = true;
    for (const auto& [key, value] : settingsInEffect(params)) {
        text += (first ? "" : ",") + jsonString(key) + ":" + jsonString(value);
        first = false;
    }
    return text + "}}";
}

void reportSolve(const Params& params, RunContext& ctx, const RunRecord& record,
                 const ModelNames& names) {
    if (record.solves.empty()) return;
    if (params.showNames) ctx.out << namedAssignmentBlock(record.solves.back().assignment, names);
    if (!ctx.files || params.jsonFile.empty()) return;
    // Only the record's first solve goes through openOutputFile; later solves append. A file that
    // fails to open is skipped with no line written.
    const bool first = record.solves.size() == 1;
    std::FILE* f =
        first ? openOutputFile(params.jsonFile, ctx.err) : std::fopen(params.jsonFile.c_str(), "a");
    if (f == nullptr) return;
    const std::string line = solveJson(record, names, params) + "\n";
    std::fputs(line.c_str(), f);
    std::fclose(f);
}
