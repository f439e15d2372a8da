// The JSON object of a solve and the named assignment, for the outcomes a
// program run cannot be made to reach at will (time-outs with and without a
// solution, a proven zero) and for names that need escaping or are missing.

#include "driver/answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/params.h"
#include "driver/runs.h"
#include "model/problem.h"
#include "model/value_scale.h"

namespace {

// Shared names: the second variable's name holds a quote and a backslash, and its state list is
// empty, so its value must print as a plain number.
ModelNames twoNames() {
    ModelNames names;
    names.variables = {"Smoker", "say \"hi\"\\"};
    names.states = {{"no", "yes"}, {}};
    return names;
}

// The text between "key": and the next top-level comma of a flat object.
std::string field(const std::string& json, const std::string& key) {
    // Returns the raw text of the value, quotes included, so string fields are compared with their
    // quotes; for {"a":"3"} and key a it gives "\"3\"".
    const std::string head = "\"" + key + "\":";
    const size_t at = json.find(head);
    if (at == std::string::npos) return "<missing>";
    size_t end = at + head.size();
    int depth = 0;
    // The quoted flag keeps commas and brackets inside strings from ending the field, and a
    // backslash inside a string skips the character it escapes.
    for (bool quoted = false; end < json.size(); ++end) {
        const char c = json[end];
        if (quoted) {
            if (c == '\\')
                ++end;
            else if (c == '"')
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // A closing bracket seen at depth 0 belongs to the enclosing object, so the last field
            // stops just before the final '}'.
            if (depth-- == 0) break;
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    return json.substr(at + head.size(), end - at - head.size());
}

TEST(SolveJson, OutcomesValuesBoundsAndNames) {
    struct Case {
        const char* what;
        SolveRecord solve;
        std::string outcome, optimal, value, log10, bound, gap, assignment, named;
    };
    SolveRecord solved;
    solved.found = solved.optimal = true;
    solved.log10 = -2;
    solved.assignment = {1, 0};
    SolveRecord timedOut = solved;
    timedOut.outcome = Outcome::OutOfTime;
    timedOut.optimal = false;
    // With log10 -2 and bound -1, the expected gap of 1 is the bound minus the log10.
    timedOut.bound = -1;
    SolveRecord nothing;
    nothing.outcome = Outcome::OutOfTime;
    // With no solution found, the expected value and log10 are null while the bound still prints;
    // a proven zero (below) instead expects value 0.
    nothing.log10 = kLogZero;
    nothing.bound = -1.0;
    SolveRecord proven;
    proven.outcome = Outcome::NoSolution;
    proven.optimal = true;
    proven.log10 = kLogZero;
    SolveRecord tiny = solved;
    // 10 to the power -500 is below the smallest positive double, so value is expected null while
    // log10 still prints -500.
    tiny.log10 = -500.0;
    // The quote and backslash of the second name come out escaped, and its value appears as the
    // string "0" because it has no state names.
    const std::string named = "{\"Smoker\":\"yes\",\"say \\\"hi\\\"\\\\\":\"0\"}";
    const Case cases[] = {
        {"optimum", solved, "\"solved\"", "true", "0.01", "-2", "null", "null", "[1,0]", named},
        {"time-out with a solution", timedOut, "\"time limit\"", "false", "0.01", "-2", "-1", "1",
         "[1,0]", named},
        {"time-out without one", nothing, "\"time limit\"", "false", "null", "null", "-1", "null",
         "null", "null"},
        {"proven zero", proven, "\"no solution\"", "true", "0", "null", "null", "null", "null",
         "null"},
        {"outside a double", tiny, "\"solved\"", "true", "null", "-500", "null", "null", "[1,0]",
         named},
    };
    Params params;
    // The algorithm number is expected twice: as the bare number under "code" and as the string
    // "3" under "a".
    params.algorithm = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunRecord record;
        record.solves.push_back(c.solve);
        const std::string json = solveJson(record, twoNames(), params);
        EXPECT_EQ(json.front(), '{');
        EXPECT_EQ(json.back(), '}');
        EXPECT_EQ(field(json, "code"), "3");
        EXPECT_EQ(field(json, "outcome"), c.outcome);
        EXPECT_EQ(field(json, "found"), c.solve.found ? "true" : "false");
        EXPECT_EQ(field(json, "optimal"), c.optimal);
        EXPECT_EQ(field(json, "value"), c.value);
        EXPECT_EQ(field(json, "log10"), c.log10);
        EXPECT_EQ(field(json, "bound_log10"), c.bound);
        EXPECT_EQ(field(json, "gap_log10"), c.gap);
        EXPECT_EQ(field(json, "assignment"), c.assignment);
        EXPECT_EQ(field(json, "named"), c.named);
        EXPECT_EQ(field(json, "a"), "\"3\"");
    }
}

TEST(NamedAssignmentBlock, NamesOrNumbers) {
    EXPECT_EQ(namedAssignmentBlock({1, 0}, twoNames()),
              "MPE assignment:\n   Smoker = yes\n   say \"hi\"\\ = 0\n");
    // Without names, each variable prints as its index and each value as its number; an empty
    // assignment prints "none".
    EXPECT_EQ(namedAssignmentBlock({0, 2}, ModelNames()), "MPE assignment:\n   0 = 0\n   1 = 2\n");
    EXPECT_EQ(namedAssignmentBlock({}, twoNames()), "MPE assignment: none\n");
}

}  // namespace
