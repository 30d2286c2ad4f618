// LWO2 chunk helpers of the reader and the writer: ids, big-endian words, VX indices, names, map index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/lwo2/lwo2.h"

namespace host {
namespace lwo2 {

constexpr uint32_t Id(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

inline constexpr uint32_t kForm = Id("FORM");
inline constexpr uint32_t kLwo2 = Id("LWO2");
inline constexpr uint32_t kLayr = Id("LAYR");
inline constexpr uint32_t kPnts = Id("PNTS");
inline constexpr uint32_t kBbox = Id("BBOX");
inline constexpr uint32_t kVmap = Id("VMAP");
inline constexpr uint32_t kPols = Id("POLS");
inline constexpr uint32_t kMorf = Id("MORF");
inline constexpr uint32_t kSpot = Id("SPOT");

// Big-endian words: one load or store and a byte swap where the machine is
// little-endian (as every target of this program is), byte by byte elsewhere.
inline uint32_t Be32(const uint8_t *p) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
#else
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
#endif
}
inline uint16_t Be16(const uint8_t *p) { return uint16_t((p[0] << 8) | p[1]); }
inline float BeFloat(const uint8_t *p) {
    uint32_t u = Be32(p);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}
inline void Put32(uint8_t *p, uint32_t v) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
#else
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
#endif
}
inline void Put16(uint8_t *p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutFloat(uint8_t *p, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put32(p, u);
}

// A VX index: 2 bytes below 0xFF00, else 4 bytes whose first is 0xFF.
// Returns the bytes taken, 0 when it runs past `end`.
inline uint32_t ReadVx(const uint8_t *p, const uint8_t *end, uint32_t &index) {
    if (end - p < 2) return 0;
    if (p[0] != 0xFF) {
        index = Be16(p);
        return 2;
    }
    if (end - p < 4) return 0;
    index = Be32(p) & 0x00FFFFFFu;
    return 4;
}
// The same where 4 bytes are known to lie before the end; moves `p` past it.
inline uint32_t TakeVx(const uint8_t *&p) {
    if (p[0] != 0xFF) {
        const uint32_t index = Be16(p);
        p += 2;
        return index;
    }
    const uint32_t index = Be32(p) & 0x00FFFFFFu;
    p += 4;
    return index;
}
inline uint8_t *PutVx(uint8_t *p, uint32_t index) {
    if (index < 0xFF00u) {
        Put16(p, uint16_t(index));
        return p + 2;
    }
    Put32(p, 0xFF000000u | index);
    return p + 4;
}

// A null-terminated name padded to an even length. Returns the bytes taken
// (pad included), 0 when no terminator lies before `end`.
inline uint32_t ReadName(const uint8_t *p, const uint8_t *end, std::string &name) {
    const uint8_t *q = p;
    while (q < end && *q) ++q;
    if (q == end) return 0;
    name.assign(reinterpret_cast<const char *>(p), std::size_t(q - p));
    uint32_t taken = uint32_t(q - p) + 1;
    if (taken & 1) ++taken;
    if (taken > uint32_t(end - p)) taken = uint32_t(end - p); // a missing pad at the very end
    return taken;
}
inline uint32_t NameSize(const std::string &name) {
    uint32_t n = uint32_t(name.size()) + 1;
    return (n + 1) & ~1u;
}

inline std::string Where(uint32_t id, uint32_t offset) {
    return FourCcText(id) + " chunk at byte " + std::to_string(offset);
}

// The error for a VX index at `at` naming a point past the layer's `count` points.
inline std::string IndexPastLayer(const Lwo2File &f, const Lwo2Chunk &c, const uint8_t *at, uint32_t index,
                           uint32_t count) {
    return Where(c.id, c.offset) + ": point index " + std::to_string(index) + " at byte " +
           std::to_string(at - f.bytes.data()) + " is past the layer's " + std::to_string(count) +
           " points";
}

inline bool IsMorph(uint32_t type) { return type == kMorf || type == kSpot; }

// Maps by type and name, found in constant time: a file may name hundreds of
// thousands. An open table of (hash, map index) pairs, compact so that its
// probes stay in few cache lines; names are compared in the object's maps.
// The first map of a type and name is the one found.
class MapIndex {
public:
    explicit MapIndex(const std::vector<VertexMap> &maps) : maps_(maps) {}

    // Room for `count` maps without growing.
    void reserve(std::size_t count) {
        std::size_t want = 16;
        while (want < 2 * count) want *= 2;
        if (want > slots_.size()) rehash(want);
    }
    void add(uint32_t type, const std::string &name, uint32_t map) {
        if (2 * (used_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
        const uint64_t h = Hash(type, name);
        std::size_t i = std::size_t(h) & (slots_.size() - 1);
        while (slots_[i].map != kEmpty) {
            if (Same(slots_[i], h, type, name)) return;
            i = (i + 1) & (slots_.size() - 1);
        }
        slots_[i] = {uint32_t(h >> 32), map};
        ++used_;
    }
    int32_t find(uint32_t type, const std::string &name) const {
        if (slots_.empty()) return -1;
        const uint64_t h = Hash(type, name);
        for (std::size_t i = std::size_t(h) & (slots_.size() - 1); slots_[i].map != kEmpty;
             i = (i + 1) & (slots_.size() - 1))
            if (Same(slots_[i], h, type, name)) return int32_t(slots_[i].map);
        return -1;
    }

private:
    static constexpr uint32_t kEmpty = ~0u;
    struct Slot {
        uint32_t hash = 0; // the high half of the map's hash; the low half chose the slot
        uint32_t map = kEmpty;
    };
    static uint64_t Hash(uint32_t type, const std::string &name) {
        uint64_t h = 1469598103934665603ull ^ type; // FNV-1a, then mixed
        for (char c : name) h = (h ^ uint8_t(c)) * 1099511628211ull;
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }
    bool Same(const Slot &s, uint64_t h, uint32_t type, const std::string &name) const {
        const VertexMap &m = maps_[s.map];
        return s.hash == uint32_t(h >> 32) && m.type == type && m.name == name;
    }
    void rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot &s : old) {
            if (s.map == kEmpty) continue;
            std::size_t i = std::size_t(Hash(maps_[s.map].type, maps_[s.map].name)) & (size - 1);
            while (slots_[i].map != kEmpty) i = (i + 1) & (size - 1);
            slots_[i] = s;
        }
    }

    const std::vector<VertexMap> &maps_;
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Parses the bytes already in out.bytes (see lwo2_read.cpp); on failure `out` is emptied.
bool ReadBytesInPlace(Lwo2File &out, std::string &error);

} // namespace lwo2
} // namespace host
