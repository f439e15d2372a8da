#include "base/whole_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

// A file's bytes, read whole in as few calls as its size allows. Read, not
// mapped: a mapped file that another process cuts short would stop this one
// with a bus error instead of a failed read.
bool readAllBytes(const std::string& fileName, std::string& bytes) {
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat about {};
    // One byte beyond a regular file's size, so its end is seen without
    // growing; pipes and the like start at 64 KB.
    const bool regular = fstat(fd, &about) == 0 && S_ISREG(about.st_mode) && about.st_size > 0;
    bytes.resize(regular ? static_cast<size_t>(about.st_size) + 1 : size_t{1} << 16);
    size_t used = 0;
    bool ok = true;
    while (true) {
        if (used == bytes.size()) bytes.resize(2 * bytes.size());
        const ssize_t n = ::read(fd, &bytes[used], bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    bytes.resize(used);
    return ok;
}

bool gzipAt(std::string_view bytes, size_t at) {
    return bytes.size() >= at + 2 && static_cast<unsigned char>(bytes[at]) == 0x1f &&
           static_cast<unsigned char>(bytes[at + 1]) == 0x8b;
}

// The size the text will most likely have: the uncompressed size the gzip
// trailer records (modulo 4 GB; several members or damage make it wrong,
// which only costs a regrowth). Deflate packs at most about 1032 bytes into
// one, so a damaged trailer never asks for more than that.
size_t expectedSize(std::string_view packed) {
    const auto byte = [&](size_t fromEnd) {
        return size_t{static_cast<unsigned char>(packed[packed.size() - fromEnd])};
    };
    const size_t recorded = byte(4) | byte(3) << 8 | byte(2) << 16 | byte(1) << 24;
    return std::min(recorded, packed.size() * 1032);
}

// Inflates the gzip members of packed, back to back, into text. Bytes after
// the last member that do not start another one are ignored, as gzip does.
// A member that outgrows the room left is inflated again into a buffer
// twice the size; it can outgrow it only so often, by the bound above.
bool inflateMembers(std::string_view packed, std::string& text) {
    // Shorter than one member's header and trailer: cut short.
    if (packed.size() < 18) return false;
    const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    if (inflater == nullptr) return false;
    // The zero fill is the text's first touch of fresh pages, whose faults
    // cost the same in the inflater; std::string cannot grow unwritten.
    text.resize(expectedSize(packed));
    size_t in = 0, out = 0;
    while (gzipAt(packed, in)) {
        size_t inUsed = 0, outUsed = 0;
        const libdeflate_result result =
            libdeflate_gzip_decompress_ex(inflater.get(), packed.data() + in, packed.size() - in,
                                          &text[out], text.size() - out, &inUsed, &outUsed);
        if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
            text.resize(2 * text.size() + 4096);
            continue;
        }
        if (result != LIBDEFLATE_SUCCESS) return false;
        in += inUsed;
        out += outUsed;
    }
    text.resize(out);
    return true;
}

}  // namespace

bool readWholeFile(const std::string& fileName, std::string& text) {
    std::string bytes;
    if (!readAllBytes(fileName, bytes)) return false;
    if (gzipAt(bytes, 0)) return inflateMembers(bytes, text);
    text = std::move(bytes);
    return true;
}

std::string unreadableReason(const std::string& fileName) {
    struct stat about {};
    if (::stat(fileName.c_str(), &about) == 0 && S_ISDIR(about.st_mode)) return "is a directory";
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return "cannot be read (damaged compressed file?)";
}

bool writeWholeFile(const std::string& fileName, const std::function<void(std::FILE*)>& write) {
    const std::string partial = fileName + ".part" + std::to_string(::getpid());
    std::FILE* f = std::fopen(partial.c_str(), "w");
    if (f == nullptr) return false;
    write(f);
    const bool written = std::ferror(f) == 0;
    const bool closed = std::fclose(f) == 0;
    if (written && closed && std::rename(partial.c_str(), fileName.c_str()) == 0) return true;
    std::remove(partial.c_str());
    return false;
}

bool writeWholeFile(const std::string& fileName, const std::string& text) {
    return writeWholeFile(fileName, [&](std::FILE* f) { std::fputs(text.c_str(), f); });
}
