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

    // The stored value, or `missing` when the key is absent. With sol
    // given, a hit also sets *sol to the solution stored with the entry
    // (null when none was stored).
    double lookup(uint32_t hash, const std::string& key, double missing = -1.0,
                  const int** sol = nullptr) const;
    // Inserts the pair, with a copy of the solution behind it when sol is
    // given; an existing entry keeps its value.
    void store(uint32_t hash, const std::string& key, double value,
               const std::vector<int>* sol = nullptr);
    void clear();
    size_t size() const { return count_; }
    // Bytes the table holds, and what they would become after storing a key
    // of keyLength bytes with a solution of solLength values.
    double bytes() const;
    double bytesAfterStore(size_t keyLength, size_t solLength) const;

  private:
    struct Slot {
        uint32_t hash;
        uint32_t length;
        uint64_t offset;  // into arena_; length == kEmpty marks a free slot
        double value;
        uint64_t solOffset;  // into solArena_; kNoSol when none was stored
    };
    static constexpr uint64_t kNoSol = UINT64_MAX;
    static constexpr uint32_t kEmpty = UINT32_MAX;

    size_t find(uint32_t hash, const std::string& key) const;
    void grow();

    std::vector<Slot> slots_;
    std::string arena_;
    std::vector<int> solArena_;
    size_t count_ = 0;
};
