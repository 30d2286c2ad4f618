// Runs in world space (see space.h).
#include "tools/morphhost/space.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "host/shading/shading.h"
#include "platform/map_types.h"

namespace morphhost {

bool Affine::identity() const {
    const Affine unit;
    return std::memcmp(m, unit.m, sizeof m) == 0;
}

void Affine::point(const double x[3], double y[3]) const {
    for (int r = 0; r < 3; ++r) y[r] = m[r] * x[0] + m[4 + r] * x[1] + m[8 + r] * x[2] + m[12 + r];
}

void Affine::direction(const double x[3], double y[3]) const {
    for (int r = 0; r < 3; ++r) y[r] = m[r] * x[0] + m[4 + r] * x[1] + m[8 + r] * x[2];
}

bool Affine::inverse(Affine &out) const {
    // The linear part L (L[r][c] = m[4c + r]) by its cofactors, then -L^-1 t.
    auto l = [this](int r, int c) { return m[4 * c + r]; };
    const double det = l(0, 0) * (l(1, 1) * l(2, 2) - l(1, 2) * l(2, 1)) -
                       l(0, 1) * (l(1, 0) * l(2, 2) - l(1, 2) * l(2, 0)) +
                       l(0, 2) * (l(1, 0) * l(2, 1) - l(1, 1) * l(2, 0));
    if (!(std::fabs(det) > 0) || !std::isfinite(det)) return false;
    double inv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // inv[r][c] = cofactor(c, r) / det
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inv[r][c] = (l(r1, c1) * l(r2, c2) - l(r1, c2) * l(r2, c1)) / det;
        }
    Affine result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) result.m[4 * c + r] = inv[r][c];
        result.m[12 + r] = -(inv[r][0] * m[12] + inv[r][1] * m[13] + inv[r][2] * m[14]);
    }
    for (double v : result.m)
        if (!std::isfinite(v)) return false;
    out = result;
    return true;
}

namespace {

// One value of a morph map on a point of the layer: as read, and as put in world space.
struct SavedValue {
    uint32_t point;
    float read[3];
    float world[3];
};

struct SavedMap {
    uint32_t type;
    std::string name;
    std::vector<SavedValue> values;
};

void ToFloats(const double v[3], float out[3]) {
    for (int k = 0; k < 3; ++k) out[k] = float(v[k]);
}

bool SameBits(const float *a, const float *b) { return std::memcmp(a, b, 12) == 0; }

// The values of `map` on points [from, to), writable, in whichever form the map is.
template <class Fn>
void ForEachValue(host::VertexMap &map, std::size_t from, std::size_t to, Fn fn) {
    if (map.compact) {
        for (std::size_t i = 0; i < map.heldPoints.size(); ++i)
            if (map.heldPoints[i] >= from && map.heldPoints[i] < to) fn(map.heldPoints[i], &map.heldValues[i * 3]);
        return;
    }
    for (std::size_t p = from; p < to && p < map.present.size(); ++p)
        if (map.present[p]) fn(p, &map.values[p * 3]);
}

bool IsMorph(const host::VertexMap &map) {
    return (map.type == MAP_TYPE_MORF || map.type == MAP_TYPE_SPOT) && map.dimension == 3;
}

} // namespace

struct WorldSpace::Saved {
    uint32_t layer;
    Affine world, local;
    std::vector<float> read, moved; // the layer's positions as read and in world space
    float pivotRead[3];
    std::vector<SavedMap> maps;
};

WorldSpace::WorldSpace(host::Object &object, const std::vector<uint32_t> &layers,
                       const std::vector<std::optional<Affine>> &placements)
    : object_(object) {
    for (uint32_t l : layers) {
        if (l >= placements.size() || !placements[l] || placements[l]->identity()) continue;
        Saved s;
        s.layer = l;
        s.world = *placements[l];
        if (!s.world.inverse(s.local)) continue; // a singular transform: the layer stays in its own frame
        host::Layer &layer = object.layers[l];
        const std::size_t first = layer.firstPoint, end = first + layer.pointCount;
        s.read.assign(object.positions.begin() + std::ptrdiff_t(first * 3), object.positions.begin() + std::ptrdiff_t(end * 3));
        for (std::size_t p = first; p < end; ++p) {
            const double x[3] = {object.positions[p * 3], object.positions[p * 3 + 1], object.positions[p * 3 + 2]};
            double y[3];
            s.world.point(x, y);
            ToFloats(y, &object.positions[p * 3]);
        }
        s.moved.assign(object.positions.begin() + std::ptrdiff_t(first * 3), object.positions.begin() + std::ptrdiff_t(end * 3));
        std::memcpy(s.pivotRead, layer.pivot, sizeof s.pivotRead);
        const double pivot[3] = {layer.pivot[0], layer.pivot[1], layer.pivot[2]};
        double pivotWorld[3];
        s.world.point(pivot, pivotWorld);
        ToFloats(pivotWorld, layer.pivot);
        for (host::VertexMap &map : object.maps) {
            if (!IsMorph(map)) continue;
            SavedMap saved{map.type, map.name, {}};
            const bool absolute = map.type == MAP_TYPE_SPOT;
            ForEachValue(map, first, end, [&](std::size_t p, float *v) {
                SavedValue value;
                value.point = uint32_t(p);
                std::memcpy(value.read, v, 12);
                const double x[3] = {v[0], v[1], v[2]};
                double y[3];
                if (absolute) s.world.point(x, y);
                else s.world.direction(x, y);
                ToFloats(y, v);
                std::memcpy(value.world, v, 12);
                saved.values.push_back(value);
            });
            if (!saved.values.empty()) s.maps.push_back(std::move(saved));
        }
        saved_.push_back(std::move(s));
    }
}

WorldSpace::~WorldSpace() { restore(); }

void WorldSpace::restore() {
    if (restored_) return;
    restored_ = true;
    host::Object &object = object_;
    for (Saved &s : saved_) {
        host::Layer &layer = object.layers[s.layer];
        const std::size_t first = layer.firstPoint, end = first + layer.pointCount;
        // The points the command moved, in world space before and after. Where
        // they moved by one affine map (a turn or a scale about a centre in
        // the scene), each is that map of its point as read, taken through the
        // transform and back in doubles: the floats of world space (rounded
        // at the scene's size, far from the origin many times the mesh's own
        // rounding) then leave no noise in the mesh, and its points are the
        // exact affine map of those read that the writer's normals follow.
        std::vector<float> before, after;
        for (std::size_t p = first; p < end; ++p) {
            const std::size_t i = (p - first) * 3;
            if (SameBits(&object.positions[p * 3], &s.moved[i])) continue;
            before.insert(before.end(), &s.moved[i], &s.moved[i] + 3);
            after.insert(after.end(), &object.positions[p * 3], &object.positions[p * 3] + 3);
        }
        host::PointSet from, to;
        from.xyz = before.data();
        to.xyz = after.data();
        from.count = to.count = before.size() / 3;
        host::Mat3 moved;
        double shift[3];
        const bool affine = host::FitAffine(from, to, moved, shift);
        // How far the fitted map may be from the command's own, relative to
        // a vector's length: its largest miss over the points' spread.
        double noise = 0;
        if (affine) {
            double centroid[3] = {0, 0, 0}, miss = 0, spread = 0;
            for (std::size_t i = 0; i < before.size(); ++i) centroid[i % 3] += before[i] / double(from.count);
            for (std::size_t i = 0; i < before.size(); i += 3) {
                const double x[3] = {before[i], before[i + 1], before[i + 2]};
                double y[3], r = 0;
                moved.apply(x, y);
                for (int k = 0; k < 3; ++k) {
                    miss = std::max(miss, std::fabs(y[k] + shift[k] - after[i + std::size_t(k)]));
                    r += (x[k] - centroid[k]) * (x[k] - centroid[k]);
                }
                spread = std::max(spread, std::sqrt(r));
            }
            noise = spread > 0 ? miss / spread : 0;
        }
        for (std::size_t p = first; p < end; ++p) {
            float *now = &object.positions[p * 3];
            const std::size_t i = (p - first) * 3;
            if (SameBits(now, &s.moved[i])) {
                std::memcpy(now, &s.read[i], 12);
                continue;
            }
            double x[3] = {now[0], now[1], now[2]}, y[3];
            if (affine) {
                const double read[3] = {s.read[i], s.read[i + 1], s.read[i + 2]};
                double world[3];
                s.world.point(read, world);
                moved.apply(world, x);
                for (int k = 0; k < 3; ++k) x[k] += shift[k];
            }
            s.local.point(x, y);
            ToFloats(y, now);
        }
        std::memcpy(layer.pivot, s.pivotRead, sizeof s.pivotRead);
        for (host::VertexMap &map : object.maps) {
            if (!IsMorph(map)) continue;
            const SavedMap *saved = nullptr;
            for (const SavedMap &m : s.maps)
                if (m.type == map.type && m.name == map.name) saved = &m;
            const bool absolute = map.type == MAP_TYPE_SPOT;
            std::size_t next = 0; // saved values are in point order, as ForEachValue visits them
            ForEachValue(map, first, end, [&](std::size_t p, float *v) {
                if (saved) {
                    while (next < saved->values.size() && saved->values[next].point < p) ++next;
                    const SavedValue *value = next < saved->values.size() && saved->values[next].point == p
                                                  ? &saved->values[next]
                                                  : nullptr;
                    if (value && SameBits(v, value->world)) {
                        std::memcpy(v, value->read, 12);
                        return;
                    }
                    // A displacement the points' map turned or scaled (within
                    // the fit's own miss): that same map of the value as read,
                    // so that the mesh's points and its targets move alike.
                    if (value && affine && !absolute) {
                        const double w[3] = {value->world[0], value->world[1], value->world[2]};
                        double y[3], length = 0, extent = 0;
                        moved.apply(w, y);
                        for (int k = 0; k < 3; ++k) {
                            length += w[k] * w[k];
                            extent = std::max({extent, std::fabs(w[k]), double(std::fabs(v[k]))});
                        }
                        const double within = 16 * double(FLT_EPSILON) * extent + 4 * noise * std::sqrt(length);
                        bool same = true;
                        for (int k = 0; k < 3; ++k) same = same && std::fabs(y[k] - v[k]) <= within;
                        if (same) {
                            const double read[3] = {value->read[0], value->read[1], value->read[2]};
                            double inWorld[3], turned[3], local[3];
                            s.world.direction(read, inWorld);
                            moved.apply(inWorld, turned);
                            s.local.direction(turned, local);
                            ToFloats(local, v);
                            return;
                        }
                    }
                }
                const double x[3] = {v[0], v[1], v[2]};
                double y[3];
                if (absolute) s.local.point(x, y);
                else s.local.direction(x, y);
                ToFloats(y, v);
            });
        }
    }
}

} // namespace morphhost
