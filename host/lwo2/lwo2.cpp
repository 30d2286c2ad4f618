// LWO2 reader and writer: see lwo2.h for what is rewritten and what is kept.
#include "host/lwo2/lwo2.h"

#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <new>
#include <memory>

#include <filesystem>
#include <system_error>
#include <unordered_map>

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace host {
namespace {

constexpr uint32_t Id(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kForm = Id("FORM");
constexpr uint32_t kLwo2 = Id("LWO2");
constexpr uint32_t kLayr = Id("LAYR");
constexpr uint32_t kPnts = Id("PNTS");
constexpr uint32_t kBbox = Id("BBOX");
constexpr uint32_t kVmap = Id("VMAP");
constexpr uint32_t kPols = Id("POLS");
constexpr uint32_t kMorf = Id("MORF");
constexpr uint32_t kSpot = Id("SPOT");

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
uint32_t ReadName(const uint8_t *p, const uint8_t *end, std::string &name) {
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

std::string Where(uint32_t id, uint32_t offset) {
    return FourCcText(id) + " chunk at byte " + std::to_string(offset);
}

// The error for a VX index at `at` naming a point past the layer's `count` points.
std::string IndexPastLayer(const Lwo2File &f, const Lwo2Chunk &c, const uint8_t *at, uint32_t index,
                           uint32_t count) {
    return Where(c.id, c.offset) + ": point index " + std::to_string(index) + " at byte " +
           std::to_string(at - f.bytes.data()) + " is past the layer's " + std::to_string(count) +
           " points";
}

bool IsMorph(uint32_t type) { return type == kMorf || type == kSpot; }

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

// Walks the chunks, builds the layers and counts the points.
bool ReadStructure(Lwo2File &f, std::string &error) {
    const uint8_t *b = f.bytes.data();
    Object &obj = f.object;
    uint32_t total = 0;
    int current = -1;
    std::vector<uint8_t> hasPoints;
    uint32_t off = 12;
    while (off < f.formEnd) {
        uint32_t room = f.formEnd - off;
        if (room < 8) {
            error = "truncated chunk header at byte " + std::to_string(off) + " (" +
                    std::to_string(room) + " bytes left in the FORM)";
            return false;
        }
        Lwo2Chunk c;
        c.id = Be32(&b[off]);
        c.offset = off;
        c.length = Be32(&b[off + 4]);
        if (c.length > room - 8) {
            error = Where(c.id, off) + ": length " + std::to_string(c.length) +
                    " runs past the end of the file (" + std::to_string(room - 8) + " bytes left)";
            return false;
        }
        c.stored = 8 + c.length;
        if ((c.length & 1) && c.stored < room) ++c.stored; // a missing final pad byte is tolerated
        const uint8_t *data = &b[off + 8];
        const uint8_t *end = data + c.length;

        if (c.id == kLayr) {
            if (c.length < 16) {
                error = Where(c.id, off) + ": length " + std::to_string(c.length) + " is too short for a layer";
                return false;
            }
            Layer layer;
            layer.number = Be16(data);
            layer.flags = Be16(data + 2);
            for (int k = 0; k < 3; ++k) layer.pivot[k] = BeFloat(data + 4 + 4 * k);
            uint32_t nameBytes = ReadName(data + 16, end, layer.name);
            if (nameBytes == 0) {
                error = Where(c.id, off) + ": layer name has no terminator";
                return false;
            }
            const uint8_t *rest = data + 16 + nameBytes;
            if (end - rest >= 2) layer.parent = Be16(rest);
            layer.firstPoint = total;
            obj.layers.push_back(layer);
            f.implicitLayer.push_back(0);
            hasPoints.push_back(0);
            current = int(obj.layers.size()) - 1;
        } else if (c.id == kPnts) {
            if (current < 0) {
                // Points before any LAYR: real files do this; they form layer 0.
                Layer layer;
                layer.firstPoint = total;
                obj.layers.push_back(layer);
                f.implicitLayer.push_back(1);
                hasPoints.push_back(0);
                current = int(obj.layers.size()) - 1;
            }
            if (hasPoints[std::size_t(current)]) {
                error = Where(c.id, off) + ": a second point list for layer " +
                        std::to_string(obj.layers[std::size_t(current)].number);
                return false;
            }
            if (c.length % 12 != 0) {
                error = Where(c.id, off) + ": length " + std::to_string(c.length) +
                        " is not a multiple of 12";
                return false;
            }
            hasPoints[std::size_t(current)] = 1;
            obj.layers[std::size_t(current)].pointCount = c.length / 12;
            total += c.length / 12;
        } else if (c.id == kVmap) {
            if (c.length < 8) {
                error = Where(c.id, off) + ": length " + std::to_string(c.length) + " is too short";
                return false;
            }
            c.mapType = Be32(data);
            c.dimension = Be16(data + 4);
            if (ReadName(data + 6, end, c.mapName) == 0) {
                error = Where(c.id, off) + ": map name has no terminator";
                return false;
            }
            if (IsMorph(c.mapType) && c.dimension != 3) {
                error = Where(c.id, off) + ": morph map \"" + c.mapName + "\" of type " +
                        FourCcText(c.mapType) + " has dimension " + std::to_string(c.dimension) +
                        ", not 3";
                return false;
            }
        }
        c.layer = current;
        f.chunks.push_back(c);
        off += c.stored;
    }
    // Filled as decoded, without zero-filling first: the layers' points follow
    // one another in file order, one PNTS chunk each.
    obj.positions.reserve(std::size_t(total) * 3);
    obj.pointLayer.reserve(total);
    for (std::size_t li = 0; li < obj.layers.size(); ++li)
        obj.pointLayer.insert(obj.pointLayer.end(), obj.layers[li].pointCount, uint32_t(li));
    return true;
}

// Decodes VMAP entries (a VX index, then `dim` floats; kDim, when not 0, is
// `dim` known at compile time) into the layer's `values` and `present`, as
// long as an entry of the largest size fits before `end`. Returns where it
// stopped; at an index past the layer's `count` points it stops there and
// sets `bad`.
// Where a chunk's entries go. Dense: the map's values and marks from the
// layer's first point on.
struct DenseSink {
    float *values;
    uint8_t *present;

    template <uint32_t kDim>
    void put(uint32_t index, const uint8_t *p, uint32_t dimension) {
        const uint32_t dim = kDim ? kDim : dimension;
        float *v = values + std::size_t(index) * dim;
        for (uint32_t k = 0; k < dim; ++k) v[k] = BeFloat(p + 4 * k);
        present[index] = 1;
    }
};

// Compact (see VertexMap): points and values appended in file order;
// `unsorted` is set when a point does not come after the one before (sorted
// out when every chunk is read).
struct HeldSink {
    uint32_t *points;
    float *values;
    uint32_t first; // the layer's first point
    uint32_t last;  // the last point appended, or ~0u before any
    bool unsorted;

    template <uint32_t kDim>
    void put(uint32_t index, const uint8_t *p, uint32_t dimension) {
        const uint32_t dim = kDim ? kDim : dimension;
        const uint32_t point = first + index;
        unsorted |= last != ~0u && point <= last;
        last = point;
        *points++ = point;
        for (uint32_t k = 0; k < dim; ++k) values[k] = BeFloat(p + 4 * k);
        values += dim;
    }
};

// Decodes VMAP entries (a VX index, then `dim` floats; kDim, when not 0, is
// `dim` known at compile time) into `to`, as long as an entry of the largest
// size fits before `end`, then the rest with checks. Returns false with
// `error` set at an entry cut off by `end` or an index past the layer's
// `count` points.
template <uint32_t kDim, class Sink>
bool DecodeEntries(const Lwo2File &f, const Lwo2Chunk &c, const uint8_t *p, const uint8_t *end,
                   uint32_t dimension, uint32_t count, Sink &to, std::string &error) {
    const uint32_t dim = kDim ? kDim : dimension;
    const std::size_t largest = 4 + 4 * std::size_t(dim);
    if (std::size_t(end - p) >= largest) {
        const uint8_t *last = end - largest; // the last place a whole entry of any size starts
        while (p <= last) {
            const uint8_t *at = p;
            const uint32_t index = TakeVx(p);
            if (index >= count) {
                error = IndexPastLayer(f, c, at, index, count);
                return false;
            }
            to.template put<kDim>(index, p, dim);
            p += 4 * dim;
        }
    }
    while (p < end) {
        uint32_t index = 0;
        const uint32_t n = ReadVx(p, end, index);
        if (n == 0 || uint32_t(end - p) - n < dim * 4) {
            error = Where(c.id, c.offset) + ": entry at byte " + std::to_string(p - f.bytes.data()) +
                    " is cut off by the chunk's end";
            return false;
        }
        if (index >= count) {
            error = IndexPastLayer(f, c, p, index, count);
            return false;
        }
        p += n;
        to.template put<kDim>(index, p, dim);
        p += dim * 4;
    }
    return true;
}

template <class Sink>
bool DecodeAnyDimension(const Lwo2File &f, const Lwo2Chunk &c, const uint8_t *p, const uint8_t *end,
                        uint32_t dim, uint32_t count, Sink &to, std::string &error) {
    switch (dim) {
    case 3: return DecodeEntries<3>(f, c, p, end, dim, count, to, error);
    case 2: return DecodeEntries<2>(f, c, p, end, dim, count, to, error);
    default: return DecodeEntries<0>(f, c, p, end, dim, count, to, error);
    }
}

// The dense form of a map over the object's points, in bytes: a map whose
// dense form would exceed this is refused. Maps of up to 11 floats per point
// always fit, whatever their points (their dense form is at most about as
// large as the points' own 12 bytes each); only a crafted file, naming a
// dimension no real map has, is refused.
uint64_t DenseLimit(std::size_t fileSize) { return 4 * uint64_t(fileSize) + (uint64_t(1) << 20); }

// Where a VMAP chunk's entries start, and the most entries it can hold.
inline const uint8_t *EntriesOf(const Lwo2File &f, const Lwo2Chunk &c, const uint8_t *&end) {
    const uint8_t *data = &f.bytes[c.offset + 8];
    end = data + c.length;
    const uint8_t *p = data + 6 + NameSize(c.mapName);
    return p > end ? end : p;
}
inline std::size_t MostEntries(const uint8_t *p, const uint8_t *end, int dimension) {
    return std::size_t(end - p) / (2 + 4 * std::size_t(dimension));
}

// Finds the map of a VMAP chunk, or makes it (compact and empty: its form is
// chosen once every chunk is seen); `mi` is its index in the object's maps.
bool MapOfChunk(Lwo2File &f, const Lwo2Chunk &c, MapIndex &index, int32_t &mi, std::string &error) {
    Object &obj = f.object;
    mi = index.find(c.mapType, c.mapName);
    if (mi >= 0) {
        if (obj.maps[std::size_t(mi)].dimension == c.dimension) return true;
        error = Where(c.id, c.offset) + ": map \"" + c.mapName + "\" has dimension " +
                std::to_string(c.dimension) + " here but " +
                std::to_string(obj.maps[std::size_t(mi)].dimension) + " in an earlier chunk";
        return false;
    }
    const uint64_t dense = uint64_t(obj.pointCount()) * (uint64_t(c.dimension) * 4 + 1);
    if (dense > DenseLimit(f.bytes.size())) {
        error = Where(c.id, c.offset) + ": map \"" + c.mapName + "\" of dimension " +
                std::to_string(c.dimension) + " over " + std::to_string(obj.pointCount()) +
                " points would need more memory than a file of this size can describe";
        return false;
    }
    VertexMap made;
    made.type = c.mapType;
    made.name = c.mapName;
    made.dimension = c.dimension;
    made.compact = true;
    obj.maps.push_back(std::move(made));
    mi = int32_t(obj.maps.size() - 1);
    index.add(c.mapType, c.mapName, uint32_t(mi));
    return true;
}

bool DecodeVmap(Lwo2File &f, const Lwo2Chunk &c, VertexMap &m, bool &unsorted, std::string &error) {
    const Object &obj = f.object;
    uint32_t first = 0, count = 0;
    if (c.layer >= 0) {
        first = obj.layers[std::size_t(c.layer)].firstPoint;
        count = obj.layers[std::size_t(c.layer)].pointCount;
    }
    const uint32_t dim = uint32_t(c.dimension);
    const uint8_t *end = nullptr;
    const uint8_t *p = EntriesOf(f, c, end);
    if (!m.compact) {
        DenseSink to{m.values.data() + std::size_t(first) * dim, m.present.data() + first};
        return DecodeAnyDimension(f, c, p, end, dim, count, to, error);
    }
    // Room for as many entries as the chunk can hold (reserved for the map's
    // chunks together), given back below.
    const std::size_t held = m.heldPoints.size();
    const std::size_t most = MostEntries(p, end, c.dimension);
    m.heldPoints.resize(held + most);
    m.heldValues.resize((held + most) * dim);
    HeldSink to{m.heldPoints.data() + held, m.heldValues.data() + held * dim, first,
                held ? m.heldPoints[held - 1] : ~0u, false};
    const bool ok = DecodeAnyDimension(f, c, p, end, dim, count, to, error);
    const std::size_t now = std::size_t(to.points - m.heldPoints.data());
    m.heldPoints.resize(now);
    m.heldValues.resize(now * dim);
    unsorted = unsorted || to.unsorted;
    return ok;
}

// Puts a compact map's held points in increasing order, a point listed more
// than once keeping the value listed last (as in the dense form).
void SortHeld(VertexMap &m) {
    const std::size_t dim = std::size_t(m.dimension);
    std::vector<uint32_t> order(m.heldPoints.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return m.heldPoints[a] < m.heldPoints[b]; });
    std::vector<uint32_t> pts;
    std::vector<float> vals;
    pts.reserve(order.size());
    vals.reserve(order.size() * dim);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i + 1 < order.size() && m.heldPoints[order[i + 1]] == m.heldPoints[order[i]]) continue;
        pts.push_back(m.heldPoints[order[i]]);
        vals.insert(vals.end(), m.heldValues.begin() + std::ptrdiff_t(order[i] * dim),
                    m.heldValues.begin() + std::ptrdiff_t((order[i] + 1) * dim));
    }
    m.heldPoints.swap(pts);
    m.heldValues.swap(vals);
}

// Decodes every VMAP chunk. A map whose chunks can hold values on half of
// the object's points or more is decoded into the dense form at once (a
// file's entries are rarely fewer than its chunks can hold); the others
// into the compact form, whose memory follows their values.
bool DecodeVmaps(Lwo2File &f, std::string &error) {
    Object &obj = f.object;
    std::size_t vmaps = 0;
    for (const Lwo2Chunk &c : f.chunks) vmaps += c.id == kVmap;
    MapIndex index(obj.maps);
    index.reserve(vmaps);
    obj.maps.reserve(vmaps);
    std::vector<int32_t> chunkMap(f.chunks.size(), -1);
    std::vector<uint64_t> most; // per map: the entries its chunks can hold
    most.reserve(vmaps);
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const Lwo2Chunk &c = f.chunks[ci];
        if (c.id != kVmap) continue;
        if (!MapOfChunk(f, c, index, chunkMap[ci], error)) return false;
        most.resize(obj.maps.size(), 0);
        const uint8_t *end = nullptr;
        const uint8_t *p = EntriesOf(f, c, end);
        most[std::size_t(chunkMap[ci])] += MostEntries(p, end, c.dimension);
    }
    const std::size_t points = obj.pointCount();
    for (std::size_t mi = 0; mi < obj.maps.size(); ++mi) {
        VertexMap &m = obj.maps[mi];
        if (2 * most[mi] >= points) {
            m.expand(points);
        } else {
            m.heldPoints.reserve(std::size_t(most[mi]));
            m.heldValues.reserve(std::size_t(most[mi]) * std::size_t(m.dimension));
        }
    }
    std::vector<uint8_t> unsorted(obj.maps.size(), 0);
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        if (chunkMap[ci] < 0) continue;
        const std::size_t mi = std::size_t(chunkMap[ci]);
        bool out = false;
        if (!DecodeVmap(f, f.chunks[ci], obj.maps[mi], out, error)) return false;
        if (out) unsorted[mi] = 1;
    }
    for (std::size_t mi = 0; mi < obj.maps.size(); ++mi) {
        VertexMap &m = obj.maps[mi];
        if (unsorted[mi]) SortHeld(m);
        if (m.compact && m.heldPoints.capacity() > m.heldPoints.size() + m.heldPoints.size() / 4 + 16) {
            m.heldPoints.shrink_to_fit();
            m.heldValues.shrink_to_fit();
        }
    }
    return true;
}

bool CountPolygons(Lwo2File &f, const Lwo2Chunk &c, std::string &error) {
    const uint8_t *data = &f.bytes[c.offset + 8];
    const uint8_t *end = data + c.length;
    uint32_t count = 0;
    if (c.layer >= 0) count = f.object.layers[std::size_t(c.layer)].pointCount;
    if (c.length < 4) {
        error = Where(c.id, c.offset) + ": length " + std::to_string(c.length) + " is too short";
        return false;
    }
    uint32_t polygons = 0;
    const uint8_t *p = data + 4;
    while (p < end) {
        if (end - p < 2) {
            error = Where(c.id, c.offset) + ": polygon at byte " + std::to_string(p - f.bytes.data()) +
                    " is cut off by the chunk's end";
            return false;
        }
        uint32_t vertices = Be16(p) & 0x03FFu;
        const uint8_t *start = p;
        p += 2;
        if (std::size_t(end - p) >= 4 * std::size_t(vertices)) {
            // Every index fits before the chunk's end, whatever its size.
            for (uint32_t k = 0; k < vertices; ++k) {
                const uint8_t *at = p;
                const uint32_t index = TakeVx(p);
                if (index >= count) {
                    error = IndexPastLayer(f, c, at, index, count);
                    return false;
                }
            }
            ++polygons;
            continue;
        }
        for (uint32_t k = 0; k < vertices; ++k) {
            uint32_t index = 0;
            uint32_t n = ReadVx(p, end, index);
            if (n == 0) {
                error = Where(c.id, c.offset) + ": polygon at byte " +
                        std::to_string(start - f.bytes.data()) + " is cut off by the chunk's end";
                return false;
            }
            if (index >= count) {
                error = IndexPastLayer(f, c, p, index, count);
                return false;
            }
            p += n;
        }
        ++polygons;
    }
    if (c.layer >= 0) f.object.layers[std::size_t(c.layer)].polygonCount += polygons;
    return true;
}

bool ReadContent(Lwo2File &f, std::string &error) {
    Object &obj = f.object;
    for (const Lwo2Chunk &c : f.chunks) {
        if (c.id == kPnts) {
            const Layer &l = obj.layers[std::size_t(c.layer)];
            const uint8_t *p = &f.bytes[c.offset + 8];
            const std::size_t n = std::size_t(l.pointCount) * 3;
            for (std::size_t i = 0; i < n; ++i) obj.positions.push_back(BeFloat(p + 4 * i));
        } else if (c.id == kPols) {
            if (!CountPolygons(f, c, error)) return false;
        }
    }
    return DecodeVmaps(f, error);
}

// Where encoded bytes go: a vector, or a file. Chunks kept as read go to a
// file straight from the source bytes; encoded pieces gather in a scratch
// buffer first and go out about a megabyte at a time: small enough to stay in
// the processor's cache while the system copies them (so large chunks are
// encoded a block at a time), large enough for few, cheap writes. The pointer
// from room() or grow() is valid until the next call.
struct Out {
    static constexpr std::size_t kFlushAt = std::size_t(1) << 20;

    std::vector<uint8_t> *bytes = nullptr;
    std::FILE *file = nullptr;
    std::unique_ptr<uint8_t[]> scratch; // not zero-filled: every byte is written before use
    std::size_t used = 0, capacity = 0;
    std::size_t roomAt = 0; // where the last room() began in `bytes`
    uint64_t total = 0;
    bool failed = false;

    void flush() {
        if (file && used) {
            if (std::fwrite(scratch.get(), 1, used, file) != used) failed = true;
            used = 0;
        }
    }
    // Room for up to `n` bytes; commit() then keeps the first of them.
    uint8_t *room(std::size_t n) {
        if (bytes) {
            roomAt = bytes->size();
            bytes->resize(roomAt + n);
            return bytes->data() + roomAt;
        }
        if (used >= kFlushAt) flush();
        if (used + n > capacity) {
            std::size_t want = capacity * 2 > used + n ? capacity * 2 : used + n;
            std::unique_ptr<uint8_t[]> bigger(new uint8_t[want]);
            if (used) std::memcpy(bigger.get(), scratch.get(), used);
            scratch = std::move(bigger);
            capacity = want;
        }
        return scratch.get() + used;
    }
    void commit(std::size_t n) {
        total += n;
        if (bytes) bytes->resize(roomAt + n);
        else used += n;
    }
    uint8_t *grow(std::size_t n) {
        uint8_t *p = room(n);
        commit(n);
        return p;
    }
    void append(const uint8_t *p, std::size_t n) {
        if (!n) return;
        if (bytes) {
            std::memcpy(grow(n), p, n);
            return;
        }
        flush();
        total += n;
        if (std::fwrite(p, 1, n, file) != n) failed = true;
    }
};

// Bytes encoded at a time into Out's scratch buffer.
constexpr std::size_t kEncodeBlock = std::size_t(32) << 10;

// Big-endian floats for `count` values, a block at a time.
void EncodeFloats(Out &out, const float *src, std::size_t count) {
    const std::size_t block = kEncodeBlock / 4;
    for (std::size_t i = 0; i < count; i += block) {
        const std::size_t n = count - i < block ? count - i : block;
        uint8_t *q = out.grow(4 * n);
        for (std::size_t k = 0; k < n; ++k) PutFloat(q + 4 * k, src[i + k]);
    }
}

// Calls fn(layer index, values) for each layer where `m` holds values, in
// layer order; `withPoints` lists the layers that have points, so that a
// dense map costs its points, however many empty layers the object has.
template <class Fn>
void ForEachLayerHoldingValues(const Object &obj, const std::vector<uint32_t> &withPoints, const VertexMap &m,
                               Fn fn) {
    if (!m.compact) {
        // Counting a layer's marks at once is faster than visiting its values.
        for (const uint32_t L : withPoints) {
            const Layer &l = obj.layers[L];
            const std::size_t n = m.countValues(l.firstPoint, std::size_t(l.firstPoint) + l.pointCount);
            if (n) fn(uint32_t(L), uint32_t(n));
        }
        return;
    }
    // Compact: the held points, layer after layer.
    uint32_t layer = 0, n = 0;
    m.forEachValue(0, obj.pointCount(), [&](std::size_t point, const float *) {
        const uint32_t L = obj.pointLayer[point];
        if (L != layer && n) {
            fn(layer, n);
            n = 0;
        }
        layer = L;
        ++n;
    });
    if (n) fn(layer, n);
}

// True when the VMAP chunk as read holds exactly the layer's current values of
// `m`: every entry has the value the map holds at its point, and the points it
// lists are the layer's points holding a value, each counted once however
// often it is listed. `seen` holds a zero per point of the largest layer and
// is left so.
bool ChunkMatches(const Lwo2File &f, const Lwo2Chunk &c, const VertexMap &m, const Layer &l,
                  uint32_t presentInLayer, std::vector<uint8_t> &seen) {
    if (c.dimension != m.dimension) return false;
    const uint8_t *data = &f.bytes[c.offset + 8];
    const uint8_t *end = data + c.length;
    const uint8_t *first = data + 6 + NameSize(c.mapName);
    const uint32_t dim = uint32_t(m.dimension);
    uint32_t distinct = 0;
    bool same = true;
    const uint8_t *p = first;
    while (p < end) {
        uint32_t index = 0;
        const uint32_t n = ReadVx(p, end, index);
        if (n == 0 || index >= l.pointCount || std::size_t(end - p) - n < 4 * std::size_t(dim)) {
            same = false;
            break;
        }
        p += n;
        const float *v = m.valueAt(std::size_t(l.firstPoint) + index);
        if (!v) {
            same = false;
            break;
        }
        for (uint32_t k = 0; k < dim && same; ++k) {
            uint32_t now;
            std::memcpy(&now, &v[k], 4);
            same = Be32(p + 4 * k) == now;
        }
        if (!same) break;
        if (!seen[index]) {
            seen[index] = 1;
            ++distinct;
        }
        p += dim * 4;
    }
    // The marks set before `p` go back to zero.
    for (const uint8_t *q = first; q < p;) {
        uint32_t index = 0;
        q += ReadVx(q, end, index);
        seen[index] = 0;
        q += dim * 4;
    }
    return same && distinct == presentInLayer;
}

// VMAP entries of the points `from` to `to` of the layer holding a value
// (pr: their present marks, values: the layer's first value) of a dense map;
// kDim, when not 0, is `dim` known at compile time. Returns the end of what
// it wrote at `q`.
template <uint32_t kDim>
uint8_t *EncodeEntries(uint8_t *q, const uint8_t *pr, const float *values, uint32_t dimension,
                       uint32_t from, uint32_t to) {
    const uint32_t dim = kDim ? kDim : dimension;
    for (uint32_t i = from; i < to; ++i) {
        if (!pr[i]) continue;
        q = PutVx(q, i);
        const float *v = values + std::size_t(i) * dim;
        for (uint32_t k = 0; k < dim; ++k) PutFloat(q + 4 * k, v[k]);
        q += 4 * dim;
    }
    return q;
}

// The VMAP chunk of `m` in layer `l`, where `presentInLayer` of its points hold a value.
void EncodeVmap(Out &out, const VertexMap &m, const Layer &l, uint32_t presentInLayer) {
    const uint32_t dim = uint32_t(m.dimension);
    const std::size_t first = l.firstPoint, end = first + l.pointCount;
    // Indices below 0xFF00 take 2 bytes, the others 4.
    const uint64_t shortIndices = m.countValues(first, first + (l.pointCount < 0xFF00u ? l.pointCount : 0xFF00u));
    const uint64_t length = 6 + NameSize(m.name) + uint64_t(presentInLayer) * 4 * dim + 2 * shortIndices +
                            4 * (uint64_t(presentInLayer) - shortIndices);
    const std::size_t head = 14 + NameSize(m.name);
    uint8_t *p = out.grow(head);
    std::memcpy(p, "VMAP", 4);
    Put32(p + 4, uint32_t(length));
    Put32(p + 8, m.type);
    Put16(p + 12, uint16_t(m.dimension));
    std::memset(p + 14, 0, NameSize(m.name));
    std::memcpy(p + 14, m.name.data(), m.name.size());
    const std::size_t entry = 4 + 4 * std::size_t(dim);
    if (!m.compact) {
        // A block of points at a time, each block's entries in room of their own.
        const uint8_t *pr = m.present.data() + first;
        const float *values = m.values.data() + first * dim;
        const uint32_t block = uint32_t(entry < kEncodeBlock ? kEncodeBlock / entry : 1);
        for (uint32_t from = 0; from < l.pointCount;) {
            const uint32_t to = l.pointCount - from < block ? l.pointCount : from + block;
            uint8_t *q = out.room(std::size_t(to - from) * entry);
            uint8_t *e;
            switch (dim) {
            case 3: e = EncodeEntries<3>(q, pr, values, dim, from, to); break;
            case 2: e = EncodeEntries<2>(q, pr, values, dim, from, to); break;
            default: e = EncodeEntries<0>(q, pr, values, dim, from, to); break;
            }
            out.commit(std::size_t(e - q));
            from = to;
        }
    } else {
        // The held points in order, into room for a block of entries at a time.
        const std::size_t block = entry < kEncodeBlock ? kEncodeBlock / entry * entry : entry;
        uint8_t *start = nullptr, *q = nullptr, *stop = nullptr;
        m.forEachValue(first, end, [&](std::size_t point, const float *v) {
            if (std::size_t(stop - q) < entry) {
                if (start) out.commit(std::size_t(q - start));
                start = q = out.room(block);
                stop = q + block;
            }
            q = PutVx(q, uint32_t(point - first));
            for (uint32_t k = 0; k < dim; ++k) PutFloat(q + 4 * k, v[k]);
            q += 4 * dim;
        });
        if (start) out.commit(std::size_t(q - start));
    }
    if (length & 1) *out.grow(1) = 0;
}

// True when the layer's positions differ from its PNTS chunk as read.
bool PointsDiffer(const Lwo2File &f, const Lwo2Chunk &c, const Layer &l) {
    const uint8_t *p = &f.bytes[c.offset + 8];
    const float *src = f.object.positions.data() + std::size_t(l.firstPoint) * 3;
    const std::size_t n = std::size_t(l.pointCount) * 3;
    for (std::size_t i = 0; i < n; ++i) {
        uint32_t now;
        std::memcpy(&now, &src[i], 4);
        if (now != Be32(p + 4 * i)) return true;
    }
    return false;
}

} // namespace

namespace {

// Blocks for files read whole: not zero-filled, since every byte is read into
// them before use. On Linux a block is memory of its own that the system may
// back with large pages: reading a large file into small pages costs a fault
// per 4 KB, which is most of the cost of the read.
uint8_t *AllocateBlock(std::size_t n) {
#ifdef _WIN32
    return static_cast<uint8_t *>(::operator new(n, std::nothrow));
#else
    void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (n >= (std::size_t(2) << 20)) madvise(p, n, MADV_HUGEPAGE); // advice only: may be refused
#endif
    return static_cast<uint8_t *>(p);
#endif
}

void FreeBlock(uint8_t *p, std::size_t n) {
    if (!p) return;
#ifdef _WIN32
    (void)n;
    ::operator delete(p);
#else
    munmap(p, n);
#endif
}

} // namespace

struct Lwo2Bytes::Storage {
    std::vector<uint8_t> owned; // bytes handed over by a caller,
    uint8_t *block = nullptr;   // or bytes read from a file, in a block of their own
    std::size_t used = 0, capacity = 0;

    Storage() = default;
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;
    ~Storage() { FreeBlock(block, capacity); }

    // Makes room for `n` bytes in the block, keeping those already in it.
    bool reserve(std::size_t n) {
        if (n <= capacity) return true;
        uint8_t *bigger = AllocateBlock(n);
        if (!bigger) return false;
        if (used) std::memcpy(bigger, block, used);
        FreeBlock(block, capacity);
        block = bigger;
        capacity = n;
        return true;
    }
};

Lwo2Bytes::Lwo2Bytes() = default;

Lwo2Bytes::Lwo2Bytes(std::vector<uint8_t> bytes) : storage_(std::make_shared<Storage>()) {
    storage_->owned = std::move(bytes);
}

const uint8_t *Lwo2Bytes::data() const {
    return !storage_ ? nullptr : storage_->block ? storage_->block : storage_->owned.data();
}
std::size_t Lwo2Bytes::size() const {
    return !storage_ ? 0 : storage_->block ? storage_->used : storage_->owned.size();
}

bool Lwo2Bytes::read(std::FILE *fp, uint64_t expected, std::string &error) {
    auto storage = std::make_shared<Storage>();
    // One byte more than expected, to find the end in the same pass.
    uint64_t want = expected < kLargestLwo2File ? expected + 1 : kLargestLwo2File + 1;
    if (want < (64u << 10)) want = 64u << 10;
    for (;;) {
        if (want > uint64_t(SIZE_MAX) || !storage->reserve(std::size_t(want))) {
            error = "out of memory reading " + std::to_string(want) + " bytes";
            return false;
        }
        storage->used += std::fread(storage->block + storage->used, 1, storage->capacity - storage->used, fp);
        if (storage->used < storage->capacity) break;
        if (storage->used > kLargestLwo2File) {
            error = "larger than an LWO2 file can be";
            return false;
        }
        want = std::min<uint64_t>(want * 2, kLargestLwo2File + 1);
    }
    if (std::ferror(fp)) {
        error = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    storage_ = std::move(storage);
    return true;
}

bool operator==(const Lwo2Bytes &a, const std::vector<uint8_t> &b) {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

std::string FourCcText(uint32_t id) {
    std::string s(4, ' ');
    for (int k = 0; k < 4; ++k) {
        char ch = char((id >> (24 - 8 * k)) & 0xFF);
        s[std::size_t(k)] = (ch >= 0x20 && ch < 0x7F) ? ch : '?';
    }
    return s;
}

namespace {

// Reads the bytes already in out.bytes; on failure `out` is emptied.
bool ReadBytesInPlace(Lwo2File &out, std::string &error) {
    const Lwo2Bytes &b = out.bytes;
    bool ok = true;
    if (b.size() < 12 || Be32(&b[0]) != kForm || Be32(&b[8]) != kLwo2) {
        error = "not an LWO2 object: no FORM/LWO2 header at byte 0";
        ok = false;
    } else if (b.size() > 0xFFFFFFFFull) {
        error = "FORM chunk at byte 0: the file is larger than the format allows";
        ok = false;
    } else {
        const uint32_t formLength = Be32(&b[4]);
        if (formLength < 4) {
            error = "FORM chunk at byte 0: length " + std::to_string(formLength) + " is too short";
            ok = false;
        } else if (uint64_t(formLength) + 8 > b.size()) {
            error = "FORM chunk at byte 0: length " + std::to_string(formLength) +
                    " runs past the end of the file (" + std::to_string(b.size()) +
                    " bytes): the file is truncated";
            ok = false;
        } else {
            out.formEnd = formLength + 8;
        }
    }
    ok = ok && ReadStructure(out, error) && ReadContent(out, error);
    if (!ok) out = Lwo2File();
    return ok;
}

} // namespace

bool ReadLwo2Bytes(std::vector<uint8_t> bytes, Lwo2File &out, std::string &error) {
    out = Lwo2File();
    out.bytes = Lwo2Bytes(std::move(bytes));
    return ReadBytesInPlace(out, error);
}

namespace {

#ifdef _WIN32
using FileStat = struct _stat64;
inline int StatOf(std::FILE *fp, FileStat &st) { return _fstat64(_fileno(fp), &st); }
inline bool IsFolder(const FileStat &st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
inline bool IsRegular(const FileStat &st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
inline const char *KindOf(const FileStat &st) {
    return (st.st_mode & _S_IFMT) == _S_IFCHR ? "a device" : (st.st_mode & _S_IFMT) == _S_IFIFO ? "a pipe" : "not a file";
}
#else
using FileStat = struct stat;
inline int StatOf(std::FILE *fp, FileStat &st) { return fstat(fileno(fp), &st); }
inline bool IsFolder(const FileStat &st) { return S_ISDIR(st.st_mode); }
inline bool IsRegular(const FileStat &st) { return S_ISREG(st.st_mode); }
inline const char *KindOf(const FileStat &st) {
    return S_ISFIFO(st.st_mode)  ? "a FIFO"
           : S_ISSOCK(st.st_mode) ? "a socket"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                          : "not a regular file";
}
#endif

// Opens `path` for reading without waiting: a FIFO with no writer would
// otherwise block the open itself. Null, with errno set, when it cannot.
std::FILE *OpenForReading(const std::string &path) {
#ifdef _WIN32
    return std::fopen(path.c_str(), "rb");
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE *fp = fdopen(fd, "rb");
    if (!fp) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return fp;
#endif
}

// Reads what is in out.bytes; failures are put in terms of `name`.
bool ReadNamed(const std::string &name, Lwo2File &out, std::string &error) {
    if (!ReadBytesInPlace(out, error)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool ReadLwo2File(const std::string &path, Lwo2File &out, std::string &error) {
    out = Lwo2File();
    std::FILE *fp = OpenForReading(path);
    if (!fp) {
        const int saved = errno;
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            error = path + ": is a folder, not an object file";
        else
            error = path + ": cannot open: " + std::strerror(saved);
        return false;
    }
    FileStat st;
    bool ok = StatOf(fp, st) == 0;
    if (!ok) {
        error = path + ": cannot find the file's size: " + std::strerror(errno);
    } else if (IsFolder(st)) {
        error = path + ": is a folder, not an object file";
        ok = false;
    } else if (!IsRegular(st)) {
        error = path + ": is " + std::string(KindOf(st)) + ", not a regular file (read a stream as standard input)";
        ok = false;
    } else if (uint64_t(st.st_size) > kLargestLwo2File) {
        error = path + ": larger than an LWO2 file can be";
        ok = false;
    } else if (!out.bytes.read(fp, uint64_t(st.st_size), error)) {
        error = path + ": " + error;
        ok = false;
    }
    std::fclose(fp);
    if (!ok || !ReadNamed(path, out, error)) {
        out = Lwo2File();
        return false;
    }
    out.object.fileName = path;
    return true;
}

bool ReadLwo2Stream(std::FILE *stream, const std::string &name, Lwo2File &out, std::string &error) {
    out = Lwo2File();
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY); // no newline translation of the object's bytes
#endif
    if (!out.bytes.read(stream, 0, error)) {
        error = name + ": " + error;
        out = Lwo2File();
        return false;
    }
    return ReadNamed(name, out, error);
}

namespace {

// Encodes into `out`, FORM length left as read; returns the FORM length to set,
// or false when the object does not fit the file (before anything is output).
bool EncodeTo(const Lwo2File &f, Out &out, uint32_t &formLengthOut, std::string &error) {
    if (f.bytes.size() < 12 || f.formEnd < 12 || f.formEnd > f.bytes.size()) {
        error = "no LWO2 file was read into this object";
        return false;
    }
    const Object &obj = f.object;
    const std::size_t layerCount = f.implicitLayer.size();
    if (obj.layers.size() != layerCount) {
        error = "the object has " + std::to_string(obj.layers.size()) + " layers, the file " +
                std::to_string(layerCount);
        return false;
    }
    // Per layer: its PNTS and BBOX chunks, and the chunk after which new VMAPs go.
    std::vector<int> pntsChunk(layerCount, -1), insertAfter(layerCount, -1);
    std::vector<uint32_t> fileCount(layerCount, 0);
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const Lwo2Chunk &c = f.chunks[ci];
        if (c.layer < 0) continue;
        const std::size_t L = std::size_t(c.layer);
        if (c.id == kPnts) {
            pntsChunk[L] = int(ci);
            fileCount[L] = c.length / 12;
            if (insertAfter[L] < 0) insertAfter[L] = int(ci);
        } else if (c.id == kBbox && pntsChunk[L] >= 0 && f.chunks[std::size_t(insertAfter[L])].id != kVmap) {
            insertAfter[L] = int(ci);
        } else if (c.id == kVmap) {
            insertAfter[L] = int(ci);
        }
    }
    uint64_t total = 0;
    for (std::size_t L = 0; L < layerCount; ++L) {
        const Layer &l = obj.layers[L];
        if (l.pointCount != fileCount[L] || l.firstPoint != total) {
            error = "layer " + std::to_string(l.number) + " has " + std::to_string(l.pointCount) +
                    " points, the file " + std::to_string(fileCount[L]);
            return false;
        }
        total += l.pointCount;
    }
    if (obj.positions.size() != total * 3) {
        error = "the object has " + std::to_string(obj.positions.size() / 3) + " positions for " +
                std::to_string(total) + " points";
        return false;
    }
    for (const VertexMap &m : obj.maps) {
        const bool fits = m.compact ? m.heldValues.size() == m.heldPoints.size() * uint64_t(m.dimension) &&
                                          (m.heldPoints.empty() || m.heldPoints.back() < total)
                                    : m.present.size() == total && m.values.size() == total * uint64_t(m.dimension);
        if (m.dimension < 0 || m.dimension > 0xFFFF || !fits) {
            error = "map \"" + m.name + "\" of type " + FourCcText(m.type) +
                    " does not hold one entry per point";
            return false;
        }
        if (m.name.find('\0') != std::string::npos) {
            error = "map name \"" + m.name + "\" holds a null character";
            return false;
        }
    }

    // Each VMAP chunk's map, looked up once (-1: no longer in the object).
    const std::size_t mapCount = obj.maps.size();
    MapIndex index(obj.maps);
    index.reserve(mapCount);
    for (std::size_t mi = 0; mi < mapCount; ++mi) index.add(obj.maps[mi].type, obj.maps[mi].name, uint32_t(mi));
    std::vector<int32_t> chunkMap(f.chunks.size(), -1);
    std::vector<uint8_t> inFile(mapCount, 0);
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const Lwo2Chunk &c = f.chunks[ci];
        if (c.id != kVmap) continue;
        chunkMap[ci] = index.find(c.mapType, c.mapName);
        if (chunkMap[ci] >= 0) inFile[std::size_t(chunkMap[ci])] = 1;
    }
    // Maps created since reading, or changed: their chunks are written anew.
    auto rewritten = [&](std::size_t mi) { return !inFile[mi] || obj.maps[mi].changed; };

    // Per map to write and layer where it has a chunk or a value (only the
    // pairs that occur, so that the cost follows the file and the values, not
    // maps times layers): its chunks (capped at 2), its values, whether written.
    struct Pair {
        uint8_t chunks = 0;
        uint8_t written = 0;
        uint32_t values = 0;
    };
    std::unordered_map<uint64_t, Pair> pairs;
    auto key = [](std::size_t mi, std::size_t L) { return (uint64_t(mi) << 32) | uint64_t(L); };
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const int32_t mi = chunkMap[ci];
        if (mi < 0 || f.chunks[ci].layer < 0 || !rewritten(std::size_t(mi))) continue;
        Pair &p = pairs[key(std::size_t(mi), std::size_t(f.chunks[ci].layer))];
        if (p.chunks < 2) ++p.chunks;
    }
    // A map holding no value at all still gets one empty chunk, so that it is not lost.
    int firstLayerWithPoints = -1;
    for (std::size_t L = 0; L < layerCount; ++L)
        if (pntsChunk[L] >= 0 && firstLayerWithPoints < 0) firstLayerWithPoints = int(L);
    // New chunks: a map's values in a layer where it has no chunk, and a
    // created map with no value; in map order, then grouped by layer below.
    struct NewChunk {
        uint32_t layer, map, values;
    };
    std::vector<NewChunk> gained;
    std::vector<uint32_t> layersWithPoints;
    for (std::size_t L = 0; L < layerCount; ++L)
        if (obj.layers[L].pointCount) layersWithPoints.push_back(uint32_t(L));
    std::vector<uint8_t> anyValue(mapCount, 0);
    for (std::size_t mi = 0; mi < mapCount; ++mi) {
        if (!rewritten(mi)) continue;
        ForEachLayerHoldingValues(obj, layersWithPoints, obj.maps[mi], [&](uint32_t L, uint32_t values) {
            anyValue[mi] = 1;
            Pair &p = pairs[key(mi, L)];
            p.values = values;
            if (!p.chunks) gained.push_back({L, uint32_t(mi), values});
        });
        if (!inFile[mi] && !anyValue[mi] && firstLayerWithPoints >= 0)
            gained.push_back({uint32_t(firstLayerWithPoints), uint32_t(mi), 0});
    }
    // Grouped by layer, keeping map order within a layer.
    std::vector<uint32_t> gainedStart(layerCount + 1, 0);
    for (const NewChunk &g : gained) ++gainedStart[g.layer + 1];
    for (std::size_t L = 0; L < layerCount; ++L) gainedStart[L + 1] += gainedStart[L];
    std::vector<NewChunk> byLayer(gained.size());
    {
        std::vector<uint32_t> next(gainedStart.begin(), gainedStart.end() - 1);
        for (const NewChunk &g : gained) byLayer[next[g.layer]++] = g;
    }

    std::vector<uint8_t> pointsRewritten(layerCount, 0);
    for (std::size_t L = 0; L < layerCount; ++L)
        if (obj.layers[L].pointsMoved && pntsChunk[L] >= 0)
            pointsRewritten[L] = PointsDiffer(f, f.chunks[std::size_t(pntsChunk[L])], obj.layers[L]);

    uint32_t largestLayer = 0;
    for (const Layer &l : obj.layers) largestLayer = l.pointCount > largestLayer ? l.pointCount : largestLayer;
    std::vector<uint8_t> seen(largestLayer, 0);
    std::vector<uint8_t> emptyKept(mapCount, 0);
    out.append(f.bytes.data(), 12);
    for (std::size_t ci = 0; ci < f.chunks.size(); ++ci) {
        const Lwo2Chunk &c = f.chunks[ci];
        const uint8_t *raw = &f.bytes[c.offset];
        const std::size_t L = std::size_t(c.layer);
        if (c.id == kPnts && pointsRewritten[L]) {
            const Layer &l = obj.layers[L];
            // The header as read (the length is the same), then the positions.
            std::memcpy(out.grow(8), raw, 8);
            EncodeFloats(out, obj.positions.data() + std::size_t(l.firstPoint) * 3, std::size_t(l.pointCount) * 3);
        } else if (c.id == kBbox && c.layer >= 0 && pointsRewritten[L] && c.length >= 24) {
            const Layer &l = obj.layers[L];
            const float *src = obj.positions.data() + std::size_t(l.firstPoint) * 3;
            float lo[3] = {src[0], src[1], src[2]}, hi[3] = {src[0], src[1], src[2]};
            for (uint32_t i = 1; i < l.pointCount; ++i)
                for (int k = 0; k < 3; ++k) {
                    const float v = src[std::size_t(i) * 3 + std::size_t(k)];
                    if (v < lo[k]) lo[k] = v;
                    if (v > hi[k]) hi[k] = v;
                }
            uint8_t *p = out.grow(c.stored);
            std::memcpy(p, raw, c.stored);
            for (int k = 0; k < 3; ++k) {
                PutFloat(p + 8 + 4 * k, lo[k]);
                PutFloat(p + 20 + 4 * k, hi[k]);
            }
        } else if (c.id == kVmap) {
            const int32_t mi = chunkMap[ci];
            if (mi < 0) {
                // removed since reading: dropped
            } else if (!obj.maps[std::size_t(mi)].changed || c.layer < 0) {
                out.append(raw, c.stored);
            } else {
                const VertexMap &m = obj.maps[std::size_t(mi)];
                Pair &p = pairs.find(key(std::size_t(mi), L))->second;
                if (!p.written) {
                    p.written = 1;
                    const Layer &l = obj.layers[L];
                    if (p.chunks == 1 && ChunkMatches(f, c, m, l, p.values, seen)) {
                        out.append(raw, c.stored);
                        emptyKept[std::size_t(mi)] = 1;
                    } else if (p.values || (!anyValue[std::size_t(mi)] && !emptyKept[std::size_t(mi)])) {
                        EncodeVmap(out, m, l, p.values);
                        emptyKept[std::size_t(mi)] = 1;
                    }
                }
                // a second chunk of the same map in the same layer was merged into the first
            }
        } else {
            out.append(raw, c.stored);
        }
        // New chunks of created maps, and of changed maps reaching a layer they were not in.
        if (c.layer >= 0 && insertAfter[L] == int(ci))
            for (uint32_t g = gainedStart[L]; g < gainedStart[L + 1]; ++g)
                EncodeVmap(out, obj.maps[byLayer[g].map], obj.layers[L], byLayer[g].values);
    }
    // A created map with no value in a file without points: nowhere to put it.
    const uint64_t formLength = out.total - 8;
    if (formLength > 0xFFFFFFFFull) {
        error = "the object is too large for an LWO2 file";
        return false;
    }
    formLengthOut = uint32_t(formLength);
    out.append(f.bytes.data() + f.formEnd, f.bytes.size() - f.formEnd);
    return true;
}

} // namespace

bool EncodeLwo2(const Lwo2File &f, std::vector<uint8_t> &bytes, std::string &error) {
    bytes.clear();
    bytes.reserve(f.bytes.size() + f.bytes.size() / 4 + 64);
    Out out;
    out.bytes = &bytes;
    uint32_t formLength = 0;
    if (!EncodeTo(f, out, formLength, error)) {
        bytes.clear();
        return false;
    }
    Put32(bytes.data() + 4, formLength);
    return true;
}

namespace {

// Creates a temporary file beside `path`, lets `fill` write it, then renames
// it over `path`; on any failure the temporary file is removed and `path` is
// left as it was.
template <class Fill>
bool WriteThroughTemporary(const std::string &path, Fill fill, std::string &error) {
    static unsigned counter = 0;
    const std::string temp =
        path + ".tmp-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++counter);
    std::FILE *fp = std::fopen(temp.c_str(), "wb");
    if (!fp) {
        error = path + ": cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = fill(fp, error);
    const bool flushed = std::fflush(fp) == 0;
    const bool closed = std::fclose(fp) == 0;
    if (ok && !(flushed && closed)) {
        error = path + ": write error";
        ok = false;
    }
    if (!ok) {
        std::remove(temp.c_str());
        return false;
    }
#ifdef _WIN32
    if (!MoveFileExA(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = path + ": cannot replace the file (error " + std::to_string(GetLastError()) + ")";
        std::remove(temp.c_str());
        return false;
    }
#else
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        error = path + ": cannot replace the file: " + std::strerror(errno);
        std::remove(temp.c_str());
        return false;
    }
#endif
    return true;
}

} // namespace

unsigned long CurrentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return (unsigned long)getpid();
#endif
}

bool WriteFileAtomically(const std::string &path, const uint8_t *data, std::size_t size,
                         std::string &error) {
    return WriteThroughTemporary(
        path,
        [&](std::FILE *fp, std::string &err) {
            if (size && std::fwrite(data, 1, size, fp) != size) {
                err = path + ": write error";
                return false;
            }
            return true;
        },
        error);
}

bool WriteLwo2File(const Lwo2File &file, const std::string &path, std::string &error) {
    // Kept chunks go from the read buffer to the file without a second copy.
    return WriteThroughTemporary(
        path,
        [&](std::FILE *fp, std::string &err) {
            Out out;
            out.file = fp;
            uint32_t formLength = 0;
            if (!EncodeTo(file, out, formLength, err)) {
                err = path + ": " + err + "; nothing written";
                return false;
            }
            out.flush();
            uint8_t length[4];
            Put32(length, formLength);
            if (out.failed || std::fseek(fp, 4, SEEK_SET) != 0 || std::fwrite(length, 1, 4, fp) != 4) {
                err = path + ": write error";
                return false;
            }
            return true;
        },
        error);
}

} // namespace host
