#include "driver/heuristic_settings.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "base/format.h"
#include "driver/params.h"
#include "driver/prepare.h"
#include "heuristics/ibound_choice.h"
#include "model/model_builder.h"
#include "structure/builder.h"

namespace {

// Six binary variables, a table over every pair: the whole model is one
// clique, exact at i-bound 6, and i-bound 5 has larger tables than 4.
std::unique_ptr<Problem> cliqueModel() {
    const int n = 6;
    auto p = makeProblem(std::vector<int>(n, 2));
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) addTable(*p, {a, b}, {0.2, 0.8, 0.6, 0.4});
    std::ostringstream sink;
    BuildOptions options;
    options.treeMethod = TreeMethod::Minfill;
    EXPECT_TRUE(prepareStructure(*p, options, sink).ok);
    return p;
}

double tableBytes(const Problem& p, int iBound) {
    return heuristicTables(p, iBound, Tightening::None).bytes;
}

// The machine's memory is handed in, so the test does not depend on the
// machine it runs on.
TEST(RunIBounds, IBoundsWhoseTablesExceedTheMachineAreLowered) {
    auto p = cliqueModel();
    ASSERT_LT(tableBytes(*p, 4), tableBytes(*p, 5));
    int exactAt = 1;
    while (!heuristicTables(*p, exactAt, Tightening::None).exact) ++exactAt;
    ASSERT_GT(exactAt, 4);
    // Room for the tables of i-bound 4, not for those of 5.
    const double machine = tableBytes(*p, 4) / kHeuristicMemoryShare;
    const double room = tableBytes(*p, 4) / 1048576;
    const auto lowered = [&](int from) {
        return formatText(
            "the tables of i-bound %d would take %.0f MB, more than the %.0f MB this "
            "machine can give them; running i-bound 4 instead",
            from, tableBytes(*p, from) / 1048576, room);
    };
    struct Case {
        std::vector<int> listed;
        double budgetMb;  // mbmemory
        double machineBytes;
        std::vector<int> used;
        std::vector<std::string> warnings;
    };
    const Case cases[] = {
        {{1, 5, 4, 9}, 0, machine, {1, 4, 4, 4}, {lowered(5), lowered(9)}},
        {{2}, 0, machine, {2}, {}},
        // The machine's memory unknown, or plenty of it: the listed ones.
        {{5, 9}, 0, 0, {5, 9}, {}},
        {{5, 9}, 0, 1e15, {5, 9}, {}},
        // mbmemory caps first, without a word; the machine only when it is
        // the smaller.
        {{5}, tableBytes(*p, 3) / 1048576, machine, {3}, {}},
        {{}, 1e9, machine, {4}, {lowered(exactAt)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.listed) + " machine " +
                     std::to_string(c.machineBytes));
        Params params;
        params.iBounds = c.listed;
        params.heuristicBudget = c.budgetMb;
        const IBoundChoice choice = runIBounds(*p, params, c.machineBytes);
        EXPECT_EQ(choice.bounds, c.used);
        EXPECT_EQ(choice.warnings, c.warnings);
        // The program's lines: its prefix before each warning.
        std::ostringstream err;
        EXPECT_EQ(reportedIBounds(choice, err), c.used);
        std::string lines;
        for (const std::string& w : c.warnings) lines += "tolvane: " + w + "\n";
        EXPECT_EQ(err.str(), lines);
    }
}

}  // namespace
