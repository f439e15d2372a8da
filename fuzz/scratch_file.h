#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Readers that take a file name get the fuzz input through this file: one
// per target and process, in $TMPDIR (else /tmp), removed at exit.
class ScratchFile {
  public:
    explicit ScratchFile(const char* tag);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Replaces the file's content; returns its path.
    const std::string& write(const uint8_t* data, size_t size);
    const std::string& write(const std::string& text);
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};
