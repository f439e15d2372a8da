#include "driver/keys.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "driver/params.h"
#include "support/program_run.h"

namespace {

// The settings of examples/best.params are the table's best column, key for
// key and word for word, and the file parses without a warning.
TEST(KeyTable, BestParamsFileIsTheBestColumn) {
    std::ifstream in(examplesDir() + "/best.params");
    ASSERT_TRUE(in);
    std::stringstream text;
    text << in.rdbuf();

    std::map<std::string, std::string> file;
    std::istringstream lines(text.str());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string key, equals, value;
        words >> key >> equals >> value;
        ASSERT_EQ(equals, "=") << line;
        file[key] = value;
    }
    std::map<std::string, std::string> table;
    for (const KeyRow& row : keyRows())
        if (row.best != nullptr) table[row.name] = row.best;
    EXPECT_EQ(file, table);

    Params p;
    std::istringstream again(text.str());
    EXPECT_TRUE(parseParameters(again, p).empty());
}

// A row's own short name finds that row, whatever rows with a shorter head
// or a looser match stand before it in the table.
TEST(KeyTable, EveryNameFindsItsOwnRow) {
    for (const KeyRow& row : keyRows()) {
        EXPECT_EQ(findKeyRow(row.name), &row) << row.name;
        EXPECT_EQ(keyRowNamed(row.name), &row) << row.name;
    }
}

// What a key's best value parses to must be a value the row takes.
TEST(KeyTable, BestValuesParseWithoutComplaint) {
    for (const KeyRow& row : keyRows()) {
        if (row.best == nullptr) continue;
        ASSERT_NE(row.apply, nullptr) << row.name;
        Params p;
        EXPECT_EQ(row.apply(row, {row.name, row.best}, p), "") << row.name;
    }
}

// The settings in effect (--settings, the JSON's settings) name every key a
// routine reads, so that a new row cannot be left out of them.
TEST(KeyTable, SettingsInEffectNameEveryKeyARoutineReads) {
    std::map<std::string, std::string> shown;
    for (const auto& [key, value] : settingsInEffect(Params())) shown[key] = value;
    for (const KeyRow& row : keyRows()) {
        const bool experimentsOnly =
            (row.readers & ~(routineBit(RunRoutine::DepthFirstExperiment) |
                             routineBit(RunRoutine::BestFirstExperiment))) == 0;
        if (row.readers == 0 || experimentsOnly) continue;
        EXPECT_EQ(shown.count(row.name), 1u) << row.name;
    }
}

}  // namespace
