// Normals and tangents of a glTF mesh that follow its positions (see gltf_shading.h).
#include "host/gltf/gltf_shading.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "host/gltf/gltf_attributes.h"
#include "host/shading/shading.h"
#include "host/triangles.h"
#include "platform/map_types.h"

namespace host {

namespace {

// What one primitive holds, before and after, on the points of its span.
struct PrimitiveData {
    const GltfSpan *span = nullptr;     // the span whose points these are (the owner, for a primitive sharing them)
    int primitive = 0;
    std::vector<float> normal, tangent; // as read: 3 and 4 floats per vertex; empty when the primitive has none
    std::vector<std::vector<float>> targetNormal, targetTangent; // per target, 3 floats per vertex; empty: none
};

struct SpanPositions {
    std::vector<float> before, after;                   // base positions, 3 floats per point
    std::vector<std::vector<float>> targetsBefore, targetsAfter; // per target, displacements
};

bool SameBits(const float *a, const float *b, std::size_t n) { return std::memcmp(a, b, n * 4) == 0; }

// The same displacements: to the bit, but for the sign of a zero (a point
// holding no value reads +0 where the file may store -0).
bool SameDisplacements(const std::vector<float> &a, const std::vector<float> &b) {
    if (a.size() != b.size()) return false;
    if (SameBits(a.data(), b.data(), a.size())) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == 0.0f && b[i] == 0.0f) && std::memcmp(&a[i], &b[i], 4) != 0) return false;
    return true;
}

bool Decode(const GltfSource &source, int accessor, int expectedWidth, std::vector<float> &out, std::string &error) {
    out.clear();
    if (accessor < 0) return true;
    int width = 0;
    if (!DecodeFloats(source, accessor, out, width, error)) return false;
    if (width != expectedWidth) {
        error = "accessor " + std::to_string(accessor) + " has " + std::to_string(width) + " components, not " +
                std::to_string(expectedWidth);
        return false;
    }
    return true;
}

// The values of `map` on the points of a span: zero where a point holds none.
std::vector<float> MapValues(const VertexMap *map, const GltfSpan &span) {
    std::vector<float> values(std::size_t(span.count) * 3, 0.0f);
    if (map)
        map->forEachValue(span.firstPoint, std::size_t(span.firstPoint) + span.count,
                          [&](std::size_t p, const float *v) { std::memcpy(&values[(p - span.firstPoint) * 3], v, 12); });
    return values;
}

// True when M takes every `from` vector to its `to` within the rounding of floats.
bool MapsEach(const Mat3 &m, const std::vector<float> &from, const std::vector<float> &to) {
    double extent = 0;
    for (float v : from) extent = std::max(extent, double(std::fabs(v)));
    for (float v : to) extent = std::max(extent, double(std::fabs(v)));
    const double slack = 16 * double(FLT_EPSILON) * std::max(extent, double(FLT_MIN));
    for (std::size_t i = 0; i + 2 < from.size(); i += 3) {
        const double x[3] = {from[i], from[i + 1], from[i + 2]};
        double y[3];
        m.apply(x, y);
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(y[k] - to[i + std::size_t(k)]) <= slack)) return false;
    }
    return true;
}

// True when the affine map y = A x + t leaves the point where it is, within
// the rounding of floats.
bool FixedBy(const Mat3 &a, const double t[3], const float p[3]) {
    const double x[3] = {p[0], p[1], p[2]};
    double y[3];
    a.apply(x, y);
    const double extent = std::max({std::fabs(x[0]), std::fabs(x[1]), std::fabs(x[2]), 1e-30});
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(y[k] + t[k] - x[k]) <= 16 * double(FLT_EPSILON) * std::max(extent, 1.0))) return false;
    return true;
}

// True when M is a turn: orthonormal columns and a positive determinant.
bool IsRotation(const Mat3 &m) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double dot = 0;
            for (int k = 0; k < 3; ++k) dot += m.m[3 * k + i] * m.m[3 * k + j];
            if (std::fabs(dot - (i == j ? 1.0 : 0.0)) > 1e-5) return false;
        }
    return m.determinant() > 0;
}

// A displacement `d` of a vector that went from `before` (as read) to the
// mapped `after` direction, taken along: d' = M d / |M before|, so that the
// renderer's normalise(after + w d') is M normalise(before + w d) mapped, at every weight.
void MapDisplacement(const Mat3 &m, const float before[3], float d[3]) {
    const double b[3] = {before[0], before[1], before[2]}, x[3] = {d[0], d[1], d[2]};
    double mb[3], md[3];
    m.apply(b, mb);
    m.apply(x, md);
    const double length = std::sqrt(mb[0] * mb[0] + mb[1] * mb[1] + mb[2] * mb[2]);
    const double scale = length > 0 ? 1 / length : 1;
    for (int k = 0; k < 3; ++k) d[k] = float(md[k] * scale);
}

} // namespace

bool MeshShading(const GltfFile &file, std::size_t m, const std::vector<const VertexMap *> &targetMaps,
                 std::vector<GltfShadingEdit> &edits, GltfWriteNotes &notes, std::string &error) {
    const Object &object = file.object;
    const GltfSource &source = *file.source;
    const GltfNormals rule = file.normals;
    const GltfMesh &info = source.meshes[m];
    const GltfJson &primitives = Member(Member(source.json, "meshes")[m], "primitives");
    const std::size_t targets = info.targetNames.size();
    const std::string where = "mesh " + std::to_string(m) +
                              (object.layers[m].name.empty() ? "" : " '" + object.layers[m].name + "'");
    if (rule == GltfNormals::Keep) return true;

    // Nothing to follow where no point moved and no target was written, or
    // where the mesh has no normal or tangent at all.
    bool written = object.layers[m].pointsMoved;
    for (const VertexMap *map : targetMaps) written = written || (map && map->changed);
    bool carries = false;
    for (const GltfJson &p : primitives) {
        carries = carries || Member(p, "attributes").contains("NORMAL") || Member(p, "attributes").contains("TANGENT");
        for (const GltfJson &t : Member(p, "targets")) carries = carries || t.contains("NORMAL") || t.contains("TANGENT");
    }
    if (!written || !carries) return true;

    // The targets' displacements as read are decoded whole only within a
    // budget in proportion to the file (sparse targets decode to many times
    // their bytes); beyond it, only the written targets are, and no blend of
    // the targets is looked for.
    uint64_t points = 0;
    for (const GltfSpan &span : info.spans) points += span.sameAs < 0 ? span.count : 0;
    const bool allTargets = points * 12 * targets <= 2 * uint64_t(source.file.size()) + (uint64_t(256) << 20);
    // Positions before and after, per span of points of its own; the targets'
    // displacements before, and after for those written (empty: as before).
    std::vector<SpanPositions> spans(info.spans.size());
    bool baseMoved = false;
    std::vector<uint8_t> targetChanged(targets, 0);
    for (std::size_t s = 0; s < info.spans.size(); ++s) {
        const GltfSpan &span = info.spans[s];
        if (span.sameAs >= 0 || span.count == 0) continue;
        SpanPositions &p = spans[s];
        if (!DecodeVec3(source, span.positionAccessor, p.before, error)) return false;
        const float *now = &object.positions[std::size_t(span.firstPoint) * 3];
        p.after.assign(now, now + std::size_t(span.count) * 3);
        baseMoved = baseMoved || !SameBits(p.before.data(), p.after.data(), p.after.size());
        p.targetsBefore.resize(targets);
        p.targetsAfter.resize(targets);
        for (std::size_t t = 0; t < targets; ++t) {
            const bool wrote = targetMaps[t] && targetMaps[t]->changed;
            if (!wrote && !allTargets) continue;
            if (span.targetAccessors[t] >= 0) {
                if (!DecodeVec3(source, span.targetAccessors[t], p.targetsBefore[t], error)) return false;
            } else {
                p.targetsBefore[t].assign(p.after.size(), 0.0f);
            }
            if (!wrote) continue;
            p.targetsAfter[t] = MapValues(targetMaps[t], span);
            if (SameDisplacements(p.targetsBefore[t], p.targetsAfter[t])) p.targetsAfter[t].clear();
            else targetChanged[t] = 1;
        }
    }
    bool anyTargetChanged = false;
    for (uint8_t c : targetChanged) anyTargetChanged = anyTargetChanged || c;
    if (!baseMoved && !anyTargetChanged) return true;

    // What each primitive holds of shading, as read.
    std::vector<PrimitiveData> data;
    bool shading = false, targetShading = false;
    for (const GltfSpan &span : info.spans) {
        if (span.count == 0) continue;
        PrimitiveData d;
        d.span = span.sameAs >= 0 ? &info.spans[std::size_t(span.sameAs)] : &span;
        d.primitive = span.primitive;
        const GltfJson &prim = primitives[std::size_t(span.primitive)];
        if (!Decode(source, AttributeAccessor(prim, -1, "NORMAL"), 3, d.normal, error) ||
            !Decode(source, AttributeAccessor(prim, -1, "TANGENT"), 4, d.tangent, error))
            return false;
        d.targetNormal.resize(targets);
        d.targetTangent.resize(targets);
        for (std::size_t t = 0; t < targets; ++t)
            if ((allTargets || targetChanged[t]) &&
                (!Decode(source, AttributeAccessor(prim, int(t), "NORMAL"), 3, d.targetNormal[t], error) ||
                 !Decode(source, AttributeAccessor(prim, int(t), "TANGENT"), 3, d.targetTangent[t], error)))
                return false;
        shading = shading || !d.normal.empty() || !d.tangent.empty();
        for (std::size_t t = 0; t < targets; ++t)
            targetShading = targetShading || !d.targetNormal[t].empty() || !d.targetTangent[t].empty();
        data.push_back(std::move(d));
    }
    if (!shading && !targetShading) return true;
    // A target's displacements after the edits (as before where it was not written).
    auto displaced = [](const SpanPositions &p, std::size_t t) -> const std::vector<float> & {
        return p.targetsAfter[t].empty() ? p.targetsBefore[t] : p.targetsAfter[t];
    };
    auto spanOf = [&](const PrimitiveData &d) -> const SpanPositions & {
        return spans[std::size_t(d.span - info.spans.data())];
    };

    // The moved points of the whole mesh, for the fits.
    std::vector<float> before, after;
    std::vector<std::vector<float>> displacements(targets);
    for (const SpanPositions &p : spans)
        for (std::size_t i = 0; i * 3 < p.after.size(); ++i) {
            if (SameBits(&p.before[i * 3], &p.after[i * 3], 3)) continue;
            before.insert(before.end(), &p.before[i * 3], &p.before[i * 3] + 3);
            after.insert(after.end(), &p.after[i * 3], &p.after[i * 3] + 3);
            for (std::size_t t = 0; t < targets && allTargets; ++t)
                displacements[t].insert(displacements[t].end(), &p.targetsBefore[t][i * 3], &p.targetsBefore[t][i * 3] + 3);
        }
    auto set = [](const std::vector<float> &xyz) {
        PointSet s;
        s.xyz = xyz.data();
        s.count = xyz.size() / 3;
        return s;
    };

    enum class Move { None, Blend, Affine, Unknown } move = Move::None;
    std::vector<double> weights;
    Mat3 a, normalsMap;
    double shift[3] = {0, 0, 0};
    // The move is looked for under --normals recompute too: the vertices of
    // no triangle (points, lines) follow it there.
    if (baseMoved) {
        std::vector<PointSet> sets;
        for (const std::vector<float> &d : displacements) sets.push_back(set(d));
        if (targets && allTargets && FitBlend(set(before), set(after), sets, weights)) move = Move::Blend;
        else if (FitAffine(set(before), set(after), a, shift) && a.inverseTranspose(normalsMap)) move = Move::Affine;
        else move = Move::Unknown;
        // A mirror turns the triangles' winding: their front faces now face
        // inward. Said, not mended (the triangles are kept as they are).
        if (move == Move::Affine && a.determinant() < 0)
            notes.warnings.push_back(where + ": the move mirrors it, so its triangles now wind the other way (their "
                                             "front faces turn inward); its normals follow the mirror");
        if (move == Move::Unknown && shading && rule == GltfNormals::Follow)
            notes.warnings.push_back(where + ": the base positions moved by neither a turn, a scale nor a blend of its "
                                             "targets; its normals and tangents were kept as they were (--normals "
                                             "recompute makes new ones)");
    }
    // A blend baked on every point it moves shades as the runtime showed it
    // everywhere, also where a target turns normals without moving the point;
    // one baked on some of them only (a selection), on the moved points alone.
    bool bakeEverywhere = move == Move::Blend;
    for (const SpanPositions &p : spans)
        for (std::size_t i = 0; bakeEverywhere && i * 3 < p.after.size(); ++i) {
            bool moves = false;
            for (std::size_t t = 0; t < targets && !moves; ++t)
                for (int k = 0; k < 3; ++k) moves = moves || (weights[t] != 0 && p.targetsBefore[t][i * 3 + std::size_t(k)] != 0.0f);
            if (moves && SameBits(&p.before[i * 3], &p.after[i * 3], 3)) bakeEverywhere = false;
        }

    // Per changed target, with the base still: a turn of its displacements.
    // With the base moved by an affine map, every target whose displacements
    // that map carried along: the changed ones, and those it leaves as they
    // were (none, zeros, or along a turn's axis), whose shapes it moved as it
    // moved the base all the same.
    std::vector<Mat3> turns(targets);
    std::vector<uint8_t> turned(targets, 0);
    for (std::size_t t = 0; t < targets; ++t) {
        if (!targetChanged[t] && (move != Move::Affine || !allTargets)) continue;
        std::vector<float> from, to;
        for (const SpanPositions &p : spans)
            for (std::size_t i = 0; i * 3 < p.after.size() && !p.targetsBefore[t].empty(); ++i) {
                const float *x = &p.targetsBefore[t][i * 3], *y = &displaced(p, t)[i * 3];
                if (x[0] == 0.0f && x[1] == 0.0f && x[2] == 0.0f && y[0] == 0.0f && y[1] == 0.0f && y[2] == 0.0f)
                    continue;
                from.insert(from.end(), x, x + 3);
                to.insert(to.end(), y, y + 3);
            }
        if (move == Move::Affine) {
            // Carried along by the base's map (its linear part), however
            // few directions the displacements span.
            if (MapsEach(a, from, to)) {
                turns[t] = a;
                turned[t] = 1;
            }
            continue;
        }
        Mat3 mt;
        if (FitLinear(set(from), set(to), mt) && IsRotation(mt)) {
            turns[t] = mt;
            turned[t] = 1;
        }
    }

    // The mesh's triangles, counted from its layer's first point, for --normals recompute.
    LayerTriangles triangles;
    if (rule == GltfNormals::Recompute && !GltfTriangles(file, m, triangles, error)) {
        error = where + ": " + error;
        return false;
    }
    for (const PrimitiveData &d : data) {
        const SpanPositions &p = spanOf(d);
        const std::size_t n = p.after.size() / 3;
        std::vector<float> normal = d.normal, tangent = d.tangent;
        std::vector<std::vector<float>> targetNormal = d.targetNormal, targetTangent = d.targetTangent;
        std::vector<uint8_t> movedPoint(n, 0);
        for (std::size_t i = 0; i < n; ++i) movedPoint[i] = !SameBits(&p.before[i * 3], &p.after[i * 3], 3);
        // A turn or a scale leaves the points on its axis or at its centre in
        // place: they are turned or scaled all the same (their normals follow).
        std::vector<uint8_t> mapped = movedPoint;
        if (move == Move::Affine)
            for (std::size_t i = 0; i < n; ++i)
                if (!mapped[i]) mapped[i] = FixedBy(a, shift, &p.before[i * 3]);

        for (std::size_t i = 0; i < n; ++i) {
            if (!mapped[i] && !bakeEverywhere) continue;
            float *nv = normal.empty() ? nullptr : &normal[i * 3];
            float *tv = tangent.empty() ? nullptr : &tangent[i * 4];
            if (move == Move::Blend) {
                std::vector<const float *> dn(targets, nullptr), dt(targets, nullptr);
                for (std::size_t t = 0; t < targets; ++t) {
                    if (!d.targetNormal[t].empty()) dn[t] = &d.targetNormal[t][i * 3];
                    if (!d.targetTangent[t].empty()) dt[t] = &d.targetTangent[t][i * 3];
                }
                // Where no baked target carries them, the directions are as
                // read (not renormalised into new bytes).
                bool bendsNormal = false, bendsTangent = false;
                for (std::size_t t = 0; t < targets; ++t) {
                    bendsNormal = bendsNormal || (dn[t] && weights[t] != 0);
                    bendsTangent = bendsTangent || (dt[t] && weights[t] != 0);
                }
                if (nv && bendsNormal) BakeDirection(nv, dn, weights);
                if (tv && bendsTangent) BakeDirection(tv, dt, weights);
            } else if (move == Move::Affine && mapped[i]) {
                const float n0[3] = {nv ? nv[0] : 0, nv ? nv[1] : 0, nv ? nv[2] : 0};
                const float t0[3] = {tv ? tv[0] : 0, tv ? tv[1] : 0, tv ? tv[2] : 0};
                if (nv) MapNormal(normalsMap, nv);
                if (tv) MapTangent(a, tv, &tv[3]);
                // The displacements of the targets the same map carried along.
                for (std::size_t t = 0; t < targets; ++t) {
                    if (!turned[t]) continue;
                    if (!targetNormal[t].empty()) MapDisplacement(normalsMap, n0, &targetNormal[t][i * 3]);
                    if (!targetTangent[t].empty()) MapDisplacement(a, t0, &targetTangent[t][i * 3]);
                }
            }
        }
        // Targets turned while the base stood still: their displacements turn with them.
        if (!baseMoved)
            for (std::size_t t = 0; t < targets; ++t) {
                if (!turned[t]) continue;
                for (std::vector<float> *values : {&targetNormal[t], &targetTangent[t]})
                    for (std::size_t i = 0; i * 3 < values->size(); ++i) {
                        float *v = &(*values)[i * 3];
                        const double x[3] = {v[0], v[1], v[2]};
                        double y[3];
                        turns[t].apply(x, y);
                        for (int k = 0; k < 3; ++k) v[k] = float(y[k]);
                    }
            }

        // --normals recompute: area-weighted normals from the triangles, on
        // every vertex of a triangle whose shape changed (a point on a turn's
        // axis turns with its neighbours all the same), the copies of a point
        // that the file shaded smooth across a seam kept smooth. A vertex of
        // no triangle keeps what the move's rule gave it.
        if (rule == GltfNormals::Recompute) {
            // The triangles of this primitive's points, counted from its first.
            const uint32_t first = d.span->firstPoint - object.layers[m].firstPoint;
            std::vector<uint32_t> own;
            for (std::size_t i = 0; i + 2 < triangles.indices.size(); i += 3) {
                const uint32_t *t = &triangles.indices[i];
                if (t[0] >= first && t[1] >= first && t[2] >= first && t[0] - first < n && t[1] - first < n && t[2] - first < n)
                    own.insert(own.end(), {t[0] - first, t[1] - first, t[2] - first});
            }
            // The vertices of the triangles that meet a vertex where `changed` holds.
            auto touched = [&](const std::vector<uint8_t> &changed) {
                std::vector<uint8_t> out(n, 0);
                for (std::size_t i = 0; i + 2 < own.size(); i += 3)
                    if (changed[own[i]] || changed[own[i + 1]] || changed[own[i + 2]])
                        out[own[i]] = out[own[i + 1]] = out[own[i + 2]] = 1;
                return out;
            };
            auto nonzero = [](const float *v) { return v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f; };
            const std::vector<uint32_t> joined =
                JoinedCopies(p.after.data(), d.normal.empty() ? nullptr : d.normal.data(), n);
            bool seams = false;
            for (std::size_t i = 0; i < n && !seams; ++i) seams = joined[i] != i;
            const std::vector<float> base = AreaWeightedNormals(p.after.data(), n, own.data(), own.size(), joined.data());
            const std::vector<uint8_t> baseTouched = touched(movedPoint);
            for (std::size_t i = 0; i < n && !normal.empty(); ++i)
                if (baseTouched[i] && nonzero(&base[i * 3])) std::memcpy(&normal[i * 3], &base[i * 3], 12);
            for (std::size_t t = 0; t < targets; ++t) {
                if (targetNormal[t].empty() || !(baseMoved || targetChanged[t]) || p.targetsBefore[t].empty()) continue;
                const std::vector<float> &shift = displaced(p, t);
                // A target that moves no point has no shape of its own to
                // take normals from: what it does to the shading is its own
                // (kept, or carried along by the move's rule).
                bool moves = false;
                for (std::size_t i = 0; i < n && !moves; ++i) moves = nonzero(&shift[i * 3]);
                if (!moves) continue;
                std::vector<float> shape(p.after);
                std::vector<uint8_t> changed(n, 0);
                for (std::size_t k = 0; k < shape.size(); ++k) shape[k] += shift[k];
                for (std::size_t i = 0; i < n; ++i)
                    changed[i] = movedPoint[i] || !SameBits(&p.targetsBefore[t][i * 3], &shift[i * 3], 3);
                // Copies of a point in the target's shape are copies in the base first.
                const std::vector<uint32_t> copies =
                    seams ? JoinedCopies(shape.data(), d.normal.empty() ? nullptr : d.normal.data(), n, joined.data())
                          : joined;
                const std::vector<float> bent = AreaWeightedNormals(shape.data(), n, own.data(), own.size(), copies.data());
                const std::vector<uint8_t> shapeTouched = touched(changed);
                for (std::size_t i = 0; i < n; ++i) {
                    if (!shapeTouched[i] || !nonzero(&base[i * 3])) continue;
                    for (int k = 0; k < 3; ++k) targetNormal[t][i * 3 + k] = bent[i * 3 + k] - base[i * 3 + k];
                }
            }
        }

        auto edit = [&](int target, const char *attribute, int width, const std::vector<float> &was,
                        const std::vector<float> &now) {
            if (now.empty() || SameBits(was.data(), now.data(), now.size())) return;
            edits.push_back({d.primitive, target, attribute, width, now});
        };
        edit(-1, "NORMAL", 3, d.normal, normal);
        edit(-1, "TANGENT", 4, d.tangent, tangent);
        for (std::size_t t = 0; t < targets; ++t) {
            edit(int(t), "NORMAL", 3, d.targetNormal[t], targetNormal[t]);
            edit(int(t), "TANGENT", 3, d.targetTangent[t], targetTangent[t]);
        }
    }
    // What was not followed, said once per target: a target changed by no
    // turn or scale, and one that stayed as it was while the base moved by one
    // (its shape is then no turn or scale of what it was).
    for (std::size_t t = 0; t < targets; ++t) {
        if (rule != GltfNormals::Follow) continue;
        const bool carried = turned[t] && (move == Move::Affine || !baseMoved);
        bool held = false;
        for (const PrimitiveData &d : data) held = held || !d.targetNormal[t].empty() || !d.targetTangent[t].empty();
        if (!held || carried) continue;
        if (targetChanged[t])
            notes.notes.push_back(where + ", target '" + info.targetNames[t] +
                                  "': its positions changed by no turn or scale; its normal and tangent displacements "
                                  "were kept as they were");
        else if (move == Move::Affine && allTargets)
            notes.notes.push_back(where + ", target '" + info.targetNames[t] +
                                  "': its positions were not turned or scaled with the base; its normal and tangent "
                                  "displacements were kept as they were");
    }
    if (rule == GltfNormals::Recompute && baseMoved && move == Move::Unknown)
        for (const PrimitiveData &d : data)
            if (!d.tangent.empty()) {
                notes.notes.push_back(where + ": its tangents were kept as they were (--normals recompute makes "
                                              "normals only)");
                break;
            }
    return true;
}

} // namespace host
