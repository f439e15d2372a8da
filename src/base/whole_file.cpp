#include "base/whole_file.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// The size the text will most likely have, so it is read in place without
// growing: the file's size, or for a gzip file the uncompressed size its
// trailer records (modulo 4 GB; several members or damage make it wrong,
// which only costs a regrowth). Deflate packs at most about 1032 bytes into
// one, so a damaged trailer never asks for more than that.
size_t expectedSize(const std::string& fileName) {
    std::FILE* f = std::fopen(fileName.c_str(), "rb");
    if (f == nullptr) return 0;
    unsigned char head[2] = {0, 0};
    const bool gzip = std::fread(head, 1, 2, f) == 2 && head[0] == 0x1f && head[1] == 0x8b;
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    size_t expected = size > 0 ? static_cast<size_t>(size) : 0;
    unsigned char tail[4];
    if (gzip && size >= 18 && std::fseek(f, -4, SEEK_END) == 0 && std::fread(tail, 1, 4, f) == 4) {
        const size_t recorded =
            size_t{tail[0]} | size_t{tail[1]} << 8 | size_t{tail[2]} << 16 | size_t{tail[3]} << 24;
        expected = std::min(recorded, expected * 1032);
    }
    std::fclose(f);
    return expected;
}

}  // namespace

bool readWholeFile(const std::string& fileName, std::string& text) {
    // gzread passes uncompressed files through unchanged.
    gzFile in = gzopen(fileName.c_str(), "rb");
    if (in == nullptr) return false;
    gzbuffer(in, 1 << 17);
    // One byte beyond the expected size, so the end is seen without growing.
    text.resize(expectedSize(fileName) + 1);
    size_t used = 0;
    bool ok = true;
    while (true) {
        if (used == text.size()) text.resize(2 * text.size());
        const size_t room = std::min(text.size() - used, static_cast<size_t>(INT_MAX));
        const int n = gzread(in, &text[used], static_cast<unsigned>(room));
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            // A compressed stream cut short ends with Z_BUF_ERROR here.
            int error = Z_OK;
            gzerror(in, &error);
            ok = error == Z_OK;
            break;
        }
        used += static_cast<size_t>(n);
    }
    gzclose(in);
    text.resize(used);
    return ok;
}
