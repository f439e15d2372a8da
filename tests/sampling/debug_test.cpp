#include "sampling/debug.h"

#include <gtest/gtest.h>
#include <unistd.h>

// The report goes to the standard output; the death tests send it to the
// standard error, which is what they can match.
TEST(Debug, FatalErrorPrintsMessageAndExitsWithStatusOne) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Debug::vErrorReport("table 3 is empty");
        },
        testing::ExitedWithCode(1), "Fatal error: table 3 is empty\n$");
}

TEST(Debug, FatalErrorWithoutMessagePrintsOnlyThePrefix) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Debug::vErrorReport(nullptr);
        },
        testing::ExitedWithCode(1), "Fatal error: \n$");
}
