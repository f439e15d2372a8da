#pragma once

#include <filesystem>
#include <string>
#include <vector>

// A fresh directory for one test's files, removed with them at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Writes content to the file name inside the directory; returns its path.
    std::string write(const std::string& name, const std::string& content) const;
    std::string path(const std::string& name) const;

  private:
    std::filesystem::path root_;
};

std::string readFile(const std::string& path);

struct ProcessResult {
    int status = -1;  // exit status, -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs the program with the arguments (none may contain a single quote) and
// collects its exit status and both output streams through files in dir.
ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const TempDir& dir);
