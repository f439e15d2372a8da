#pragma once

#include <cstdio>
#include <functional>
#include <string>

// Reads the whole file into text, inflating it first when it is
// gzip-compressed (recognised by its content, whatever its name). False when
// the file cannot be opened or its compressed stream is damaged.
bool readWholeFile(const std::string& fileName, std::string& text);

// Why readWholeFile failed on fileName, in a few words: "is a directory",
// the system's reason when it cannot be opened, else that it cannot be read
// (a damaged compressed stream, most likely).
std::string unreadableReason(const std::string& fileName);

// Writes a file through a temporary name in the same folder and renames it,
// so that a reader never sees half a file. The temporary name is the
// process's own: two processes writing the same file at once (a requeued
// task) must not write into each other's. False when any step fails;
// nothing is left behind then.
bool writeWholeFile(const std::string& fileName, const std::string& text);

// The same with what write puts into the open file.
bool writeWholeFile(const std::string& fileName, const std::function<void(std::FILE*)>& write);
