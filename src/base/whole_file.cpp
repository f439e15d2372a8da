#include "base/whole_file.h"

#include <zlib.h>

bool readWholeFile(const std::string& fileName, std::string& text) {
    // gzread passes uncompressed files through unchanged.
    gzFile in = gzopen(fileName.c_str(), "rb");
    if (in == nullptr) return false;
    gzbuffer(in, 1 << 17);
    text.clear();
    char buffer[1 << 16];
    bool ok = true;
    while (true) {
        const int n = gzread(in, buffer, sizeof buffer);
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
        text.append(buffer, static_cast<size_t>(n));
    }
    gzclose(in);
    return ok;
}
