/*
 * Hashes a byte string to 32 bits. Full 12-byte blocks are read as three little-endian words and
 * mixed into a, b and c; the remaining 0 to 11 bytes are added by the fallthrough switch, the
 * total length is added to c, and one last mix yields c. Words are assembled byte by byte, so the
 * result does not depend on the host's byte order or on alignment.
 */
#include "search/common/hash_context.h"

namespace {

inline void mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
}

// Reads four bytes as a little-endian word, k[0] lowest.
inline uint32_t word(const unsigned char* k) {
    return k[0] + (static_cast<uint32_t>(k[1]) << 8) + (static_cast<uint32_t>(k[2]) << 16) +
           (static_cast<uint32_t>(k[3]) << 24);
}

}  // namespace

// The initial value seeds c only, so different initial values give unrelated hashes of the same
// bytes.
uint32_t hashContext(const unsigned char* k, uint32_t length, uint32_t initial) {
    uint32_t a = 0x9e3779b9u;
    uint32_t b = 0x9e3779b9u;
    uint32_t c = initial;
    uint32_t len = length;
    while (len >= 12) {
        a += word(k);
        b += word(k + 4);
        c += word(k + 8);
        mix(a, b, c);
        k += 12;
        len -= 12;
    }
    // The total length, not the remaining count, is added, so keys that differ only by trailing
    // zero bytes hash differently.
    c += length;
    // The low byte of c is reserved for the length.
    switch (len) {
        // Tail bytes for c start at shift 8, leaving the low byte to the length; a 3-byte tail
        // touches only a, as k[0], k[1] and k[2] in rising byte positions.
        case 11:
            c += static_cast<uint32_t>(k[10]) << 24;
            [[fallthrough]];
        case 10:
            c += static_cast<uint32_t>(k[9]) << 16;
            [[fallthrough]];
        case 9:
            c += static_cast<uint32_t>(k[8]) << 8;
            [[fallthrough]];
        case 8:
            b += static_cast<uint32_t>(k[7]) << 24;
            [[fallthrough]];
        case 7:
            b += static_cast<uint32_t>(k[6]) << 16;
            [[fallthrough]];
        case 6:
            b += static_cast<uint32_t>(k[5]) << 8;
            [[fallthrough]];
        case 5:
            b += k[4];
            [[fallthrough]];
        case 4:
            a += static_cast<uint32_t>(k[3]) << 24;
            [[fallthrough]];
        case 3:
            a += static_cast<uint32_t>(k[2]) << 16;
            [[fallthrough]];
        case 2:
            a += static_cast<uint32_t>(k[1]) << 8;
            [[fallthrough]];
        case 1:
            a += k[0];
            break;
        default:
            break;
    }
    mix(a, b, c);
    return c;
}
