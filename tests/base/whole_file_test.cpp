#include "base/whole_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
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
        std::string after = "";  // raw bytes after the members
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
        {"empty member then a member", {"", big}, ""},
        // gzip ignores what follows the last member unless it starts one.
        {"member then bytes that start no member", {small}, "", "trailing\n"},
        {"member then one byte of a header", {small}, "", "\x1f"},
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
            std::ofstream(path, std::ios::binary | std::ios::app) << c.after;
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

// Damage anywhere in any member fails the read, as a file cut short does;
// the checks of the last member cover what its trailer records.
TEST(WholeFile, RefusesDamagedMembers) {
    ScratchDir dir("whole_file");
    const std::string path = dir.path("two.gz");
    gzipAppend(path, sample(50000, 4));
    const size_t first = readFile(path).size();
    gzipAppend(path, sample(20000, 5));
    const std::string bytes = readFile(path);
    const auto flipped = [&](size_t at) {
        std::string damaged = bytes;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
        return damaged;
    };
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"recorded size off by one", flipped(bytes.size() - 4)},
        {"checksum of the first member", flipped(first - 8)},
        {"deflate data of the second member", flipped(first + 100)},
        {"second member cut short", bytes.substr(0, first + 100)},
        {"second member's header alone", bytes.substr(0, first + 10)},
        {"gzip magic alone", bytes.substr(0, 2)},
    };
    std::string text;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(readWholeFile(dir.write("damaged.gz", c.bytes), text));
    }
    EXPECT_FALSE(readWholeFile(dir.path(), text)) << "a directory";
}

// A pipe has no size to read at: the text grows as it comes.
TEST(WholeFile, ReadsPipesWhole) {
    const std::string plain = sample(200000, 6);
    ScratchDir dir("whole_file");
    const std::string packed = dir.path("packed.gz");
    gzipAppend(packed, plain);
    for (const std::string& bytes : {plain, readFile(packed)}) {
        const std::string pipe = dir.path("pipe");
        ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
        std::thread writer([&] { std::ofstream(pipe, std::ios::binary) << bytes; });
        std::string text;
        const bool read = readWholeFile(pipe, text);
        writer.join();
        std::remove(pipe.c_str());
        ASSERT_TRUE(read);
        EXPECT_TRUE(text == plain);
    }
}

}  // namespace
