// Normals and tangents of moved shapes: each rule checked against a reference
// computed here from the moved shape itself (area-weighted normals of the
// moved triangles), and the fits that tell which move a shape made.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/shading/shading.h"

namespace {

// A bumpy grid of `n` x `n` vertices (z = 0.3 sin x cos y when `bumpy`, else
// flat), two triangles a cell, counter-clockwise seen from +z.
struct Grid {
    std::vector<float> positions;
    std::vector<uint32_t> triangles;
    std::size_t count() const { return positions.size() / 3; }
};

Grid MakeGrid(uint32_t n, bool bumpy) {
    Grid g;
    for (uint32_t r = 0; r < n; ++r)
        for (uint32_t c = 0; c < n; ++c) {
            const double x = 0.25 * c - 1, y = 0.25 * r - 0.5;
            g.positions.insert(g.positions.end(),
                               {float(x), float(y), bumpy ? float(0.3 * std::sin(2 * x) * std::cos(3 * y)) : 0.0f});
        }
    for (uint32_t r = 0; r + 1 < n; ++r)
        for (uint32_t c = 0; c + 1 < n; ++c) {
            const uint32_t i = r * n + c;
            g.triangles.insert(g.triangles.end(), {i, i + 1, i + n, i + 1, i + n + 1, i + n});
        }
    return g;
}

// y = A (x - c) + c, in double, stored as floats (as the commands store their results).
std::vector<float> Moved(const std::vector<float> &xyz, const host::Mat3 &a, const double c[3]) {
    std::vector<float> out(xyz.size());
    for (std::size_t p = 0; p * 3 < xyz.size(); ++p) {
        const double x[3] = {xyz[p * 3] - c[0], xyz[p * 3 + 1] - c[1], xyz[p * 3 + 2] - c[2]};
        double y[3];
        a.apply(x, y);
        for (int k = 0; k < 3; ++k) out[p * 3 + k] = float(y[k] + c[k]);
    }
    return out;
}

host::Mat3 Rotation(int axis, double degrees) {
    const double pi = 3.14159265358979323846;
    const double r = degrees * pi / 180, c = std::cos(r), s = std::sin(r);
    host::Mat3 m;
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.m[4 * i] = c;
    m.m[3 * i + j] = -s;
    m.m[3 * j + i] = s;
    m.m[4 * j] = c;
    return m;
}

host::Mat3 Diagonal(double x, double y, double z) {
    host::Mat3 m;
    m.m[0] = x, m.m[4] = y, m.m[8] = z;
    return m;
}

host::Mat3 Product(const host::Mat3 &a, const host::Mat3 &b) {
    host::Mat3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            p.m[3 * i + j] = 0;
            for (int k = 0; k < 3; ++k) p.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
        }
    return p;
}

host::PointSet All(const std::vector<float> &xyz) {
    host::PointSet set;
    set.xyz = xyz.data();
    set.count = xyz.size() / 3;
    return set;
}

void ExpectNear3(const float *a, const float *b, double within, const std::string &what) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(a[k], b[k], within) << what << " component " << k;
}

// The normals an affine map gives (normalise(A^-T n)) are the area-weighted
// normals of the moved triangles, for rotations and scales, on a curved and
// on a flat shape (where the fit has to complete the plane's normal itself).
TEST(Shading, FittedMapsCarryNormalsAsTheMovedShapeHasThem) {
    const double centre[3] = {0.5, -0.25, 2};
    struct Case {
        const char *what;
        host::Mat3 a;
        bool bumpy;
    };
    const Case cases[] = {
        {"rotate 90 about y", Rotation(1, 90), true},
        {"rotate 33 about x", Rotation(0, 33), true},
        {"rotate 90 about y, flat", Rotation(1, 90), false},
        {"rotate -120 about z, flat", Rotation(2, -120), false},
        {"uniform scale 1.1", Diagonal(1.1, 1.1, 1.1), true},
        {"scale 2, 0.5, 1.5", Diagonal(2, 0.5, 1.5), true},
        {"scale 3, 3, 3, flat", Diagonal(3, 3, 3), false},
        {"scale and turn", Product(Rotation(2, 40), Diagonal(1.5, 0.75, 2)), true},
    };
    for (const Case &c : cases) {
        const Grid g = MakeGrid(9, c.bumpy);
        const std::vector<float> moved = Moved(g.positions, c.a, centre);
        host::Mat3 a;
        double t[3];
        ASSERT_TRUE(host::FitAffine(All(g.positions), All(moved), a, t)) << c.what;
        host::Mat3 normals;
        ASSERT_TRUE(a.inverseTranspose(normals)) << c.what;
        std::vector<float> carried = host::AreaWeightedNormals(g.positions.data(), g.count(), g.triangles.data(),
                                                               g.triangles.size());
        for (std::size_t p = 0; p < g.count(); ++p) host::MapNormal(normals, &carried[p * 3]);
        const std::vector<float> reference =
            host::AreaWeightedNormals(moved.data(), g.count(), g.triangles.data(), g.triangles.size());
        for (std::size_t p = 0; p < g.count(); ++p)
            ExpectNear3(&carried[p * 3], &reference[p * 3], 1e-6, std::string(c.what) + " vertex " + std::to_string(p));
    }
}

// Tangents follow the map and are renormalised; a mirror flips their w.
TEST(Shading, TangentsFollowTheMapAndAMirrorFlipsTheirSign) {
    float t[3] = {1, 0, 0}, w = 1;
    host::MapTangent(Rotation(2, 90), t, &w);
    const float up[3] = {0, 1, 0};
    ExpectNear3(t, up, 1e-7, "turned");
    EXPECT_EQ(w, 1);
    float s[3] = {0.6f, 0.8f, 0};
    host::MapTangent(Diagonal(-2, 1, 1), s, &w);
    const float mirrored[3] = {float(-1.2 / std::sqrt(1.44 + 0.64)), float(0.8 / std::sqrt(1.44 + 0.64)), 0};
    ExpectNear3(s, mirrored, 1e-7, "mirrored");
    EXPECT_EQ(w, -1);
}

// A blend baked into the base is found with its weights; its normals are
// normalise(N + sum w dN). A move that is no affine map, or no blend of the
// targets, is not taken for one.
TEST(Shading, BlendsAreFoundWithTheirWeights) {
    const Grid g = MakeGrid(6, true);
    const std::size_t n = g.count();
    std::vector<float> d1(n * 3, 0.0f), d2(n * 3, 0.0f), baked = g.positions;
    for (std::size_t p = 0; p < n; ++p) {
        d1[p * 3 + 2] = 0.1f * float(p % 5);
        d2[p * 3] = 0.02f * float(p % 3), d2[p * 3 + 1] = -0.01f;
        for (int k = 0; k < 3; ++k) baked[p * 3 + k] = g.positions[p * 3 + k] + 0.5f * d1[p * 3 + k] + 0.25f * d2[p * 3 + k];
    }
    std::vector<double> weights;
    ASSERT_TRUE(host::FitBlend(All(g.positions), All(baked), {All(d1), All(d2)}, weights));
    ASSERT_EQ(weights.size(), 2u);
    EXPECT_NEAR(weights[0], 0.5, 1e-6);
    EXPECT_NEAR(weights[1], 0.25, 1e-6);
    host::Mat3 a;
    double t[3];
    EXPECT_FALSE(host::FitAffine(All(g.positions), All(baked), a, t)) << "a bake of a bumpy target is no affine map";
    // Two targets alike cannot be told apart; a move of neither is refused.
    EXPECT_FALSE(host::FitBlend(All(g.positions), All(baked), {All(d1), All(d1)}, weights));
    EXPECT_FALSE(host::FitBlend(All(g.positions), All(Moved(g.positions, Rotation(0, 10), t)), {All(d1)}, weights));

    float normal[3] = {0, 0, 1};
    const float dn1[3] = {0.2f, 0, 0}, dn2[3] = {0, -0.4f, 0};
    host::BakeDirection(normal, {dn1, nullptr, dn2}, {0.5, 7, 0.25});
    const double length = std::sqrt(0.01 + 0.01 + 1);
    const float expected[3] = {float(0.1 / length), float(-0.1 / length), float(1 / length)};
    ExpectNear3(normal, expected, 1e-7, "baked normal");
}

// A target's displacements turned or scaled give the map; displacements all
// along one line cannot tell it (the map of the other directions is unknown).
TEST(Shading, LinearMapsOfDisplacementsNeedThemToSpanAPlane) {
    const Grid g = MakeGrid(5, true);
    const double origin[3] = {0, 0, 0};
    const host::Mat3 turn = Rotation(1, 30);
    host::Mat3 m;
    ASSERT_TRUE(host::FitLinear(All(g.positions), All(Moved(g.positions, turn, origin)), m));
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(m.m[i], turn.m[i], 1e-6) << i;
    std::vector<float> line(30, 0.0f);
    for (std::size_t p = 0; p < 10; ++p) line[p * 3 + 1] = 0.05f * float(p + 1);
    EXPECT_FALSE(host::FitLinear(All(line), All(Moved(line, turn, origin)), m));
}

} // namespace
