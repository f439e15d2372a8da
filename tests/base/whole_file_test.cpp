#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace {

// Text of n bytes that compresses well but not trivially.
std::string sample(size_t n, unsigned seed) {
    std::string text(n, ' ');
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        text[i] = "0123456789 .\n"[(seed >> 16) % 13];
    }
    return text;
}

// Appends text to path as one more gzip member ("ab"), the way concatenated
// gzip files are made.
void gzipAppend(const std::string& path, const std::string& text) {
    gzFile out = gzopen(path.c_str(), "ab");
    ASSERT_NE(out, nullptr);
    if (!text.empty()) {
        ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
                  static_cast<int>(text.size()));
    }
    ASSERT_EQ(gzclose(out), Z_OK);
}

// The text is read in place at the size the file or its gzip trailer
// announces; every case where that size is not the whole story (several
// members, a trailer smaller or larger than the text) must still give the
// text byte for byte.
TEST(WholeFile, ReadsPlainAndCompressedTextWhole) {
    struct Case {
        const char* name;
        std::vector<std::string> members;  // none: a plain file of `plain`
        std::string plain;
    };
    const std::string big = sample(300000, 1), small = sample(70, 2);
    const Case cases[] = {
        {"plain", {}, big},
        {"empty plain", {}, ""},
        {"one member", {big}, ""},
        {"empty member", {""}, ""},
        // The trailer records the last member only: smaller than the text.
        {"large then small member", {big, small}, ""},
        // ... or larger than the first member's share.
        {"small then large member", {small, big}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("whole_file");
        std::string path, expected;
        if (c.members.empty()) {
            path = dir.write("in.txt", c.plain);
            expected = c.plain;
        } else {
            path = dir.path("in.gz");
            for (const std::string& m : c.members) {
                gzipAppend(path, m);
                expected += m;
            }
        }
        std::string text = "left over";
        ASSERT_TRUE(readWholeFile(path, text));
        EXPECT_EQ(text.size(), expected.size());
        EXPECT_TRUE(text == expected);
    }
}

TEST(WholeFile, RefusesMissingAndCutShortFiles) {
    ScratchDir dir("whole_file");
    std::string text;
    EXPECT_FALSE(readWholeFile(dir.path("absent.gz"), text));
    const std::string path = dir.path("whole.gz");
    gzipAppend(path, sample(100000, 3));
    const std::string bytes = readFile(path);
    // Cut inside the deflate stream, and just before the trailer's size.
    for (size_t keep : {bytes.size() / 2, bytes.size() - 4}) {
        SCOPED_TRACE(keep);
        const std::string cut = dir.write("cut.gz", bytes.substr(0, keep));
        EXPECT_FALSE(readWholeFile(cut, text));
    }
}

}  // namespace
