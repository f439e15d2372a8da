#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

// ctest runs every test in a process of its own: a test program that
// registers this environment works in a fresh directory of its own under the
// system's temporary directory, so the files its tests write are neither
// shared between processes nor left in the tree it was started from.
class OwnDirectory : public ::testing::Environment {
  public:
    explicit OwnDirectory(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        home_ = std::filesystem::current_path();
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("tolvane_" + prefix_ + "_XXXXXX")).string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

  private:
    std::string prefix_;
    std::filesystem::path home_;
    std::filesystem::path dir_;
};
