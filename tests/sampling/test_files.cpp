/*
 * Implements the test helpers. TempDir creates a unique directory under the system temporary path
 * and removes it, with its contents, on destruction. runProgram runs a program through the shell,
 * redirects both output streams into files in a TempDir, and reads them back with readFile.
 */
#include "sampling/test_files.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "sampling-test-XXXXXX").string();
    // mkdtemp overwrites the XXXXXX in place, which is why the string's own buffer is passed;
    // afterwards pattern holds the real name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    root_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing, so the destructor never throws;
    // leftovers are simply ignored.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::path(const std::string& name) const { return (root_ / name).string(); }

std::string TempDir::write(const std::string& name, const std::string& content) const {
    std::string file = path(name);
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is returned.
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

ProcessResult runProgram(const std::string& program, const std::vector<std::string>& args,
                         const TempDir& dir) {
    // Single quotes make each argument one shell word with no expansion, which is why no argument
    // may contain a quote.
    std::string command = "'" + program + "'";
    for (const std::string& arg : args) {
        command += " '" + arg + "'";
    }
    const std::string out = dir.path("stdout.txt");
    const std::string err = dir.path("stderr.txt");
    command += " >'" + out + "' 2>'" + err + "'";
    ProcessResult result;
    int raw = std::system(command.c_str());
    // system returns -1 when no shell could run, and WIFEXITED is false after a signal; either way
    // status keeps its -1 default.
    if (raw != -1 && WIFEXITED(raw)) {
        result.status = WEXITSTATUS(raw);
    }
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}
