// LWO2 writer: kept chunks copied as read, changed points and maps encoded anew, into
// memory or into a ByteSink (the one writer of files gives it).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_chunks.h"
#include "host/output_file.h"

namespace host {

using namespace lwo2;

namespace {

// Where encoded bytes go: a vector, or a sink (a file). Chunks kept as read go
// to a sink straight from the source bytes; encoded pieces gather in a scratch
// buffer first and go out about a megabyte at a time: small enough to stay in
// the processor's cache while the system copies them (so large chunks are
// encoded a block at a time), large enough for few, cheap writes. The pointer
// from room() or grow() is valid until the next call.
struct Out {
    static constexpr std::size_t kFlushAt = std::size_t(1) << 20;

    std::vector<uint8_t> *bytes = nullptr;
    ByteSink *sink = nullptr;
    std::unique_ptr<uint8_t[]> scratch; // not zero-filled: every byte is written before use
    std::size_t used = 0, capacity = 0;
    std::size_t roomAt = 0; // where the last room() began in `bytes`
    uint64_t total = 0;
    bool failed = false;

    void flush() {
        if (sink && used) {
            if (!failed && !sink->append(scratch.get(), used)) failed = true;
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
        if (!failed && !sink->append(p, n)) failed = true;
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

bool EncodeLwo2(const Lwo2File &f, ByteSink &sink, std::string &error) {
    // Kept chunks go from the read buffer to the sink without a second copy.
    Out out;
    out.sink = &sink;
    uint32_t formLength = 0;
    if (!EncodeTo(f, out, formLength, error)) return false;
    out.flush();
    uint8_t length[4];
    Put32(length, formLength);
    if (out.failed || !sink.overwrite(4, length, 4)) {
        error = sink.error();
        return false;
    }
    return true;
}

bool WriteLwo2File(const Lwo2File &file, const std::string &path, std::string &error) {
    return WriteFileWith(path, [&](ByteSink &sink, std::string &err) { return EncodeLwo2(file, sink, err); }, error);
}

} // namespace host
