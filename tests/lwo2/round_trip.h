// The round trip that any input must survive, shared by the fuzz target and
// the suite that runs its past findings: bytes the reader refuses leave an
// error and an empty object; bytes it reads are written back as read, written
// with everything marked changed read back as the same object, and written
// after a value is added to every map and a point is moved read back as the
// object so changed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/lwo2/lwo2.h"

namespace lwo2test {

inline bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }

// The first difference between the objects, or "" when they hold the same
// layers, points and map values (maps found by type and name: new chunks may
// change the order in which a file lists them).
inline std::string ObjectDifference(const host::Object &a, const host::Object &b) {
    if (a.layers.size() != b.layers.size()) return "layer count";
    for (std::size_t i = 0; i < a.layers.size(); ++i) {
        const host::Layer &x = a.layers[i], &y = b.layers[i];
        if (x.number != y.number || x.name != y.name || x.parent != y.parent || x.flags != y.flags ||
            x.firstPoint != y.firstPoint || x.pointCount != y.pointCount || x.polygonCount != y.polygonCount ||
            !SameBits(x.pivot[0], y.pivot[0]) || !SameBits(x.pivot[1], y.pivot[1]) || !SameBits(x.pivot[2], y.pivot[2]))
            return "layer " + std::to_string(i);
    }
    if (a.positions.size() != b.positions.size()) return "position count";
    for (std::size_t i = 0; i < a.positions.size(); ++i)
        if (!SameBits(a.positions[i], b.positions[i])) return "coordinate " + std::to_string(i);
    if (a.maps.size() != b.maps.size()) return "map count";
    for (const host::VertexMap &m : a.maps) {
        const host::VertexMap *n = b.findMap(m.type, m.name);
        const std::string what = "map \"" + m.name + "\" of type " + host::FourCcText(m.type);
        if (!n) return what + " is missing";
        if (n->dimension != m.dimension) return what + ": dimension";
        const std::size_t dim = std::size_t(m.dimension);
        for (std::size_t p = 0; p < a.pointCount(); ++p) {
            const float *x = m.valueAt(p), *y = n->valueAt(p);
            if (!x != !y) return what + ": presence at point " + std::to_string(p);
            for (std::size_t k = 0; x && k < dim; ++k)
                if (!SameBits(x[k], y[k])) return what + ": value at point " + std::to_string(p);
        }
    }
    return "";
}

// Encodes `f` and reads the result back into `back`; "" or what failed.
inline std::string EncodeAndReadBack(const host::Lwo2File &f, host::Lwo2File &back) {
    std::vector<uint8_t> out;
    std::string error;
    if (!host::EncodeLwo2(f, out, error)) return "encoding failed: " + error;
    if (!host::ReadLwo2Bytes(std::move(out), back, error)) return "the written file does not read: " + error;
    return "";
}

// Sets the point's values in a map of either form.
inline void SetValue(host::VertexMap &m, std::size_t p, const std::vector<float> &v) {
    const std::size_t dim = std::size_t(m.dimension);
    if (!m.compact) {
        m.present[p] = 1;
        std::copy(v.begin(), v.end(), m.values.begin() + std::ptrdiff_t(p * dim));
        return;
    }
    const auto at = std::lower_bound(m.heldPoints.begin(), m.heldPoints.end(), uint32_t(p));
    const std::ptrdiff_t i = at - m.heldPoints.begin();
    if (at == m.heldPoints.end() || *at != p) {
        m.heldPoints.insert(at, uint32_t(p));
        m.heldValues.insert(m.heldValues.begin() + i * std::ptrdiff_t(dim), v.begin(), v.end());
    } else {
        std::copy(v.begin(), v.end(), m.heldValues.begin() + i * std::ptrdiff_t(dim));
    }
}

// A value added to every map, where a point holds none (starting from a point
// chosen by the map's name), or changed where every point holds one; every
// other map in the dense form, the others as read. And one point moved.
inline void ChangeEveryMap(host::Object &o) {
    const std::size_t points = o.pointCount();
    if (points == 0) return;
    for (std::size_t mi = 0; mi < o.maps.size(); ++mi) {
        host::VertexMap &m = o.maps[mi];
        if (m.dimension <= 0) continue;
        if (mi % 2) m.expand(points);
        uint32_t hash = 2166136261u;
        for (char c : m.name) hash = (hash ^ uint8_t(c)) * 16777619u;
        std::size_t p = hash % points;
        for (std::size_t tried = 0; tried < points && m.valueAt(p); ++tried) p = (p + 1) % points;
        std::vector<float> v(std::size_t(m.dimension));
        for (std::size_t k = 0; k < v.size(); ++k) v[k] = 0.125f * float(k + 1) + float(p % 7);
        SetValue(m, p, v);
        m.changed = true;
    }
    const std::size_t moved = points / 2;
    o.positions[moved * 3] += 1.0f;
    o.layers[o.pointLayer[moved]].pointsMoved = true;
}

// "" when the bytes survive the round trip, else what went wrong.
inline std::string RoundTripFault(const uint8_t *data, std::size_t size) {
    host::Lwo2File f;
    std::string error;
    if (!host::ReadLwo2Bytes(std::vector<uint8_t>(data, data + size), f, error)) {
        if (error.empty()) return "refused without a message";
        if (!f.object.layers.empty() || !f.chunks.empty() || !f.bytes.empty()) return "refused but not emptied";
        return "";
    }
    std::vector<uint8_t> out;
    if (!host::EncodeLwo2(f, out, error)) return "encoding what was read failed: " + error;
    if (out.size() != size || (size && std::memcmp(out.data(), data, size) != 0))
        return "not written back as read";

    host::Lwo2File marked = f, back;
    for (host::Layer &l : marked.object.layers) l.pointsMoved = true;
    for (host::VertexMap &m : marked.object.maps) m.changed = true;
    std::string fault = EncodeAndReadBack(marked, back);
    if (fault.empty()) fault = ObjectDifference(f.object, back.object);
    if (!fault.empty()) return "marked changed: " + fault;

    host::Lwo2File changed = f;
    ChangeEveryMap(changed.object);
    fault = EncodeAndReadBack(changed, back);
    if (fault.empty()) fault = ObjectDifference(changed.object, back.object);
    if (!fault.empty()) return "values added: " + fault;
    return "";
}

} // namespace lwo2test
