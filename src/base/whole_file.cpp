#include "base/whole_file.h"

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

namespace {

// A file's bytes, read-only: mapped when it is a regular file (its pages
// come straight from the page cache, neither copied nor faulted one by one),
// else read whole (pipes, files of unknown size).
class FileBytes {
  public:
    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (mapped_ != nullptr) munmap(mapped_, size_);
    }

    bool open(const std::string& fileName) {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = map(fd) || readAll(fd);
        ::close(fd);
        return ok;
    }

    std::string_view bytes() const {
        return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), size_)
                                  : std::string_view(read_);
    }

    // The bytes as the text itself, copied once from a mapping.
    void moveTo(std::string& text) {
        if (mapped_ != nullptr)
            text.assign(bytes());
        else
            text = std::move(read_);
    }

  private:
    bool map(int fd) {
        struct stat about {};
        if (fstat(fd, &about) != 0 || !S_ISREG(about.st_mode) || about.st_size <= 0) return false;
        void* at = mmap(nullptr, static_cast<size_t>(about.st_size), PROT_READ,
                        MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (at == MAP_FAILED) return false;
        mapped_ = at;
        size_ = static_cast<size_t>(about.st_size);
        return true;
    }

    bool readAll(int fd) {
        read_.resize(size_t{1} << 16);
        size_t used = 0;
        while (true) {
            if (used == read_.size()) read_.resize(2 * read_.size());
            const ssize_t n = ::read(fd, &read_[used], read_.size() - used);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        read_.resize(used);
        return true;
    }

    void* mapped_ = nullptr;
    size_t size_ = 0;
    std::string read_;
};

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
    FileBytes file;
    if (!file.open(fileName)) return false;
    if (gzipAt(file.bytes(), 0)) return inflateMembers(file.bytes(), text);
    file.moveTo(text);
    return true;
}
