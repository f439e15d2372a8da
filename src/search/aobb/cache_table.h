#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hash table from a context key string to the value of an AND node, one per
// variable. Open addressing over flat slots; key bytes live in one arena, so
// a store costs no allocation once the table has grown. The bucket is chosen
// from the stored 32-bit hash unchanged; keys are compared by their bytes.
class CacheTable {
public:
    bool cached = false;

    // The stored value, or `missing` when the key is absent.
    double lookup(uint32_t hash, const std::string& key, double missing = -1.0) const;
    // Inserts the pair; an existing entry keeps its value.
    void store(uint32_t hash, const std::string& key, double value);
    void clear();
    size_t size() const { return count_; }

private:
    struct Slot {
        uint32_t hash;
        uint32_t length;
        uint64_t offset;  // into arena_; length == kEmpty marks a free slot
        double value;
    };
    static constexpr uint32_t kEmpty = UINT32_MAX;

    size_t find(uint32_t hash, const std::string& key) const;
    void grow();

    std::vector<Slot> slots_;
    std::string arena_;
    size_t count_ = 0;
};
