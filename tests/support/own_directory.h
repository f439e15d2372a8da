#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

// ctest runs every test in a process of its own, all in one directory: a
// test program that registers this environment works in a fresh directory
// of its own, so that the runs' summary files and "pseudotree.pt" are not
// shared between processes.
class OwnDirectory : public ::testing::Environment {
public:
    explicit OwnDirectory(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        home_ = std::filesystem::current_path();
        std::string pattern = (home_ / (prefix_ + "_XXXXXX")).string();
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
