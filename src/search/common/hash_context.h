#pragma once

#include <cstdint>
#include <string>

// 32-bit hash of a key string (Bob Jenkins' lookup2, 1996). The caches and
// the best-first node index both hash their key strings with it.
constexpr uint32_t kHashInitial = 0x9e3779b9u;

uint32_t hashContext(const unsigned char* bytes, uint32_t length, uint32_t initial);

inline uint32_t hashContext(const std::string& key) {
    return hashContext(reinterpret_cast<const unsigned char*>(key.data()),
                       static_cast<uint32_t>(key.size()), kHashInitial);
}

// Appends "x<var>=<val>" without going through a formatting library.
inline void appendKeyPiece(std::string& key, int var, int val) {
    char buffer[32];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    auto putInt = [&p](int v) {
        unsigned u = v < 0 ? 0u - static_cast<unsigned>(v) : static_cast<unsigned>(v);
        do {
            *--p = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) *--p = '-';
    };
    putInt(val);
    *--p = '=';
    putInt(var);
    *--p = 'x';
    key.append(p, static_cast<size_t>(end - p));
}
