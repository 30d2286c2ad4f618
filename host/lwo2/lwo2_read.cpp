// LWO2 reader: the chunk walk, the layers, points, polygons and vertex maps of a file's bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_chunks.h"

namespace host {

using namespace lwo2;

namespace {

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

} // namespace

// Reads the bytes already in out.bytes; on failure `out` is emptied.
bool lwo2::ReadBytesInPlace(Lwo2File &out, std::string &error) {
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


std::string FourCcText(uint32_t id) {
    std::string s(4, ' ');
    for (int k = 0; k < 4; ++k) {
        char ch = char((id >> (24 - 8 * k)) & 0xFF);
        s[std::size_t(k)] = (ch >= 0x20 && ch < 0x7F) ? ch : '?';
    }
    return s;
}

bool ReadLwo2Bytes(std::vector<uint8_t> bytes, Lwo2File &out, std::string &error) {
    out = Lwo2File();
    out.bytes = Lwo2Bytes(std::move(bytes));
    return ReadBytesInPlace(out, error);
}

} // namespace host
