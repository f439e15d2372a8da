/*
 * Gives each fuzz target one file per process, named from TMPDIR (or /tmp when unset or empty),
 * the tag and the process id; each write truncates and rewrites it in binary mode, and the
 * destructor deletes it.
 */
#include "scratch_file.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

ScratchFile::ScratchFile(const char* tag) {
    const char* dir = std::getenv("TMPDIR");
    path_ = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/tolvane-fuzz-" + tag +
            "-" + std::to_string(getpid());
}

ScratchFile::~ScratchFile() { std::remove(path_.c_str()); }

const std::string& ScratchFile::write(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path_.c_str(), "wb");
    // A target that cannot write its input would test nothing: stop loudly.
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) || std::fclose(f) != 0)
        throw std::runtime_error("cannot write " + path_);
    return path_;
}

// Shares the byte overload's error check.
const std::string& ScratchFile::write(const std::string& text) {
    return write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}
