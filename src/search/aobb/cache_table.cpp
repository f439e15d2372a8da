#include "search/aobb/cache_table.h"

#include <cstring>

size_t CacheTable::find(uint32_t hash, const std::string& key) const {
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

double CacheTable::lookup(uint32_t hash, const std::string& key, double missing) const {
    if (count_ == 0) return missing;
    const Slot& s = slots_[find(hash, key)];
    return s.length == kEmpty ? missing : s.value;
}

void CacheTable::store(uint32_t hash, const std::string& key, double value) {
    if ((count_ + 1) * 2 > slots_.size()) grow();
    Slot& s = slots_[find(hash, key)];
    if (s.length != kEmpty) return;
    s.hash = hash;
    s.length = static_cast<uint32_t>(key.size());
    s.offset = arena_.size();
    s.value = value;
    arena_.append(key);
    ++count_;
}

void CacheTable::grow() {
    std::vector<Slot> old;
    old.swap(slots_);
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{0, kEmpty, 0, 0});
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
    count_ = 0;
}
