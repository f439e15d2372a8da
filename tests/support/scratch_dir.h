#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>

// The whole file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fresh directory of its own for a test's files, removed with them when
// the object goes. It lies under the system's temporary directory, or in
// memory-backed storage where there is one when asked for speed (a test
// that rewrites a file thousands of times). ctest may run test programs side
// by side: the name is unique to this directory (mkdtemp).
class ScratchDir {
  public:
    enum class Storage { Disk, Memory };

    explicit ScratchDir(const std::string& prefix = "test", Storage storage = Storage::Disk) {
        namespace fs = std::filesystem;
        const fs::path base = storage == Storage::Memory && fs::is_directory("/dev/shm")
                                  ? fs::path("/dev/shm")
                                  : fs::temp_directory_path();
        std::string pattern = (base / ("tolvane_" + prefix + "_XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a directory like " << pattern;
            return;
        }
        root_ = pattern;
        owner_ = getpid();
    }
    // Only by the process that made it: the child of a death test ends
    // through exit, which destroys the parent's objects in its copy too.
    ~ScratchDir() {
        std::error_code ignored;
        if (!root_.empty() && getpid() == owner_) std::filesystem::remove_all(root_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // The path of name inside the directory (the directory itself for "").
    std::string path(const std::string& name = "") const {
        return name.empty() ? root_.string() : (root_ / name).string();
    }
    // Writes content, byte for byte, to name inside the directory; its path.
    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

  private:
    std::filesystem::path root_;
    pid_t owner_ = 0;
};

// For a whole test program: a scratch directory that is its working
// directory while its tests run, so that the files the tests and the programs
// they start write are neither shared between processes nor left in the
// tree the program was started from.
class OwnDirectory : public ::testing::Environment {
  public:
    explicit OwnDirectory(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        home_ = std::filesystem::current_path();
        dir_ = std::make_unique<ScratchDir>(prefix_);
        std::filesystem::current_path(dir_->root());
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        dir_.reset();
    }

  private:
    std::string prefix_;
    std::filesystem::path home_;
    std::unique_ptr<ScratchDir> dir_;
};
