/*
 * Maps context keys to cached values through an open-addressing table with linear probing.
 * `lookup` and `store` both go through `find`, which returns either the slot holding the key or
 * the first free slot on its probe path. `store` grows the table before probing, so it stays at
 * most half full and every probe meets a free slot. Key bytes and solutions are appended to two
 * arenas, and each slot keeps only their offsets.
 */
#include "search/aobb/cache_table.h"

#include <cstring>

size_t CacheTable::find(uint32_t hash, const std::string& key) const {
    // The mask works only because the size is always a power of two: 16, then doubled by `grow`.
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    while (true) {
        const Slot& s = slots_[i];
        if (s.length == kEmpty) return i;
        if (s.hash == hash && s.length == key.size() &&
            std::memcmp(arena_.data() + s.offset, key.data(), key.size()) == 0)
            return i;
        i = (i + 1) & mask;
    }
}

double CacheTable::lookup(uint32_t hash, const std::string& key, double missing,
                          const int** sol) const {
    // Before the first store, or after `clear`, `slots_` is empty and `find` would index nothing.
    if (count_ == 0) return missing;
    const Slot& s = slots_[find(hash, key)];
    if (s.length == kEmpty) return missing;
    if (sol != nullptr) *sol = s.solOffset == kNoSol ? nullptr : solArena_.data() + s.solOffset;
    return s.value;
}

void CacheTable::store(uint32_t hash, const std::string& key, double value,
                       const std::vector<int>* sol) {
    // For example, with 8 entries in 16 slots, (8+1)*2=18 > 16, so the table grows to 32.
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[find(hash, key)];
    if (s.length != kEmpty) return;
    s.hash = hash;
    s.length = static_cast<uint32_t>(key.size());
    // The offset is taken before the key is appended, so it points at the key's first byte.
    s.offset = arena_.size();
    s.value = value;
    s.solOffset = kNoSol;
    if (sol != nullptr) {
        s.solOffset = solArena_.size();
        solArena_.insert(solArena_.end(), sol->begin(), sol->end());
    }
    arena_.append(key);
    ++count_;
}

double CacheTable::bytes() const {
    return static_cast<double>(slots_.size() * sizeof(Slot) + arena_.size() +
                               solArena_.size() * sizeof(int));
}

double CacheTable::bytesAfterStore(size_t keyLength, size_t solLength) const {
    size_t slots = slots_.size();
    // This repeats `grow`'s sizing, so the estimate matches what `store` would allocate.
    if ((count_ + 1) * 2 > slots) slots = slots == 0 ? 16 : slots * 2;
    return static_cast<double>(slots * sizeof(Slot) + arena_.size() + keyLength +
                               (solArena_.size() + solLength) * sizeof(int));
}

void CacheTable::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    // Keys are already distinct, so reinsertion only needs a free slot; the arena offsets stay
    // valid.
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{0, kEmpty, 0, 0, kNoSol});
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.length == kEmpty) continue;
        size_t i = s.hash & mask;
        while (slots_[i].length != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

void CacheTable::clear() {
    std::vector<Slot>().swap(slots_);
    std::string().swap(arena_);
    std::vector<int>().swap(solArena_);
    count_ = 0;
}
