// Normals and tangents follow the shape: after a turn, a scale or a bake the
// stored normals are those of the moved shape, each checked against a
// reference computed here (area-weighted normals of the written triangles,
// the turned tangents, normalise(N + w dN)); --normals keep and recompute do
// what they say. Every output is kept for the validator.
#include <gtest/gtest.h>

#include <cmath>

#include "helpers.h"
#include "host/shading/shading.h"
#include "studio.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

constexpr uint32_t kSide = 7;

// A bumpy grid whose stored normals are its own area-weighted normals, with
// tangents along +x, UVs, and a target "Bump" (whose normal displacements are
// its shape's normals less the base's) and a target "Tilt" without normals.
struct Bumpy {
    std::vector<float> positions, normals, tangents, bump, bumpNormals;
    std::vector<uint32_t> triangles;
    std::vector<uint8_t> glb;
};

Bumpy MakeBumpy() {
    Bumpy b;
    for (uint32_t r = 0; r < kSide; ++r)
        for (uint32_t c = 0; c < kSide; ++c) {
            const float x = 0.3f * float(c) - 0.9f, y = 0.3f * float(r) - 0.9f;
            b.positions.insert(b.positions.end(), {x, y, 0.2f * std::sin(2 * x) * std::cos(3 * y)});
            b.bump.insert(b.bump.end(), {0, 0, 0.1f * float((r * kSide + c) % 4)});
            b.tangents.insert(b.tangents.end(), {1, 0, 0, 1});
        }
    std::vector<uint16_t> indices;
    for (uint32_t r = 0; r + 1 < kSide; ++r)
        for (uint32_t c = 0; c + 1 < kSide; ++c) {
            const uint32_t i = r * kSide + c;
            for (uint32_t v : {i, i + 1, i + kSide, i + 1, i + kSide + 1, i + kSide}) {
                b.triangles.push_back(v);
                indices.push_back(uint16_t(v));
            }
        }
    const std::size_t n = b.positions.size() / 3;
    b.normals = host::AreaWeightedNormals(b.positions.data(), n, b.triangles.data(), b.triangles.size());
    std::vector<float> shape = b.positions;
    for (std::size_t k = 0; k < shape.size(); ++k) shape[k] += b.bump[k];
    const std::vector<float> bent = host::AreaWeightedNormals(shape.data(), n, b.triangles.data(), b.triangles.size());
    for (std::size_t k = 0; k < bent.size(); ++k) b.bumpNormals.push_back(bent[k] - b.normals[k]);
    std::vector<float> tilt(b.positions.size(), 0.0f), uvs;
    for (std::size_t p = 0; p < n; ++p) {
        tilt[p * 3] = 0.05f * b.positions[p * 3 + 1];
        uvs.insert(uvs.end(), {b.positions[p * 3], b.positions[p * 3 + 1]});
    }
    Doc d;
    const Json attributes = {{"POSITION", d.floats(b.positions, "VEC3", true)}, {"NORMAL", d.floats(b.normals, "VEC3")},
                             {"TANGENT", d.floats(b.tangents, "VEC4")}, {"TEXCOORD_0", d.floats(uvs, "VEC2")}};
    const Json targets = Json::array({{{"POSITION", d.floats(b.bump, "VEC3", true)}, {"NORMAL", d.floats(b.bumpNormals, "VEC3")}},
                                      {{"POSITION", d.floats(tilt, "VEC3", true)}}});
    d.json["meshes"] = Json::array({{{"name", "Bumpy"},
                                     {"primitives", Json::array({{{"attributes", attributes}, {"indices", d.indices(indices)},
                                                                  {"targets", targets}}})},
                                     {"weights", {0, 0}},
                                     {"extras", {{"targetNames", {"Bump", "Tilt"}}}}}});
    d.json["nodes"] = Json::array({{{"mesh", 0}}});
    d.json["scenes"] = Json::array({{{"nodes", {0}}}});
    d.json["scene"] = 0;
    b.glb = d.glb();
    return b;
}

class NormalsTest : public ::testing::Test {
protected:
    void SetUp() override { mhtest::WriteBytes(dir.file("in.glb"), bumpy.glb); }
    Written Run(std::vector<std::string> args, const std::string &name, mhtest::Result *result = nullptr) {
        args.insert(args.end(), {"-o", name + ".glb"});
        const mhtest::Result r = mhtest::Morphhost(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        if (result) *result = r;
        const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file(name + ".glb"));
        KeepOutput("normals-" + name, bytes);
        return Written(bytes);
    }
    // The area-weighted normals of the written base shape.
    std::vector<float> ShapeNormals(const Written &out) const {
        const std::vector<float> p = out.attribute(-1, "POSITION");
        return host::AreaWeightedNormals(p.data(), p.size() / 3, bumpy.triangles.data(), bumpy.triangles.size());
    }
    mhtest::TempDir dir;
    const Bumpy bumpy = MakeBumpy();
};

void ExpectNear(const std::vector<float> &got, const std::vector<float> &want, double within, const std::string &what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], within) << what << " [" << i << "]";
}

// y = R x for a turn of `degrees` about y, as Ruzera_Vazar turns (+z toward +x).
void TurnAboutY(double degrees, const float *x, float *y, int width) {
    const double r = degrees * 3.14159265358979323846 / 180, c = std::cos(r), s = std::sin(r);
    const double v[3] = {x[0], x[1], x[2]};
    y[0] = float(c * v[0] + s * v[2]);
    y[1] = float(v[1]);
    y[2] = float(-s * v[0] + c * v[2]);
    if (width == 4) y[3] = x[3];
}

TEST_F(NormalsTest, ATurnTurnsNormalsTangentsAndTheTurnedTargetsDisplacements) {
    const Written out = Run({"run", "rotate", "in.glb", "--map", "Bump", "--axis", "y", "--angle", "33", "--shape", "on"},
                            "rotate");
    ExpectNear(out.attribute(-1, "NORMAL"), ShapeNormals(out), 1e-6, "normals of the turned shape");
    std::vector<float> tangents(bumpy.tangents.size()), bumpNormals(bumpy.bumpNormals.size());
    for (std::size_t i = 0; i * 4 < tangents.size(); ++i) TurnAboutY(33, &bumpy.tangents[i * 4], &tangents[i * 4], 4);
    for (std::size_t i = 0; i * 3 < bumpNormals.size(); ++i) TurnAboutY(33, &bumpy.bumpNormals[i * 3], &bumpNormals[i * 3], 3);
    ExpectNear(out.attribute(-1, "TANGENT"), tangents, 1e-6, "turned tangents");
    ExpectNear(out.attribute(0, "NORMAL"), bumpNormals, 1e-6, "the turned target's normal displacements");
}

TEST_F(NormalsTest, AScaleGivesTheScaledShapesNormals) {
    const Written out = Run({"run", "scale", "in.glb", "--map", "Bump", "--per-axis", "on", "--scales", "2,0.5,1.5",
                             "--preset", "zero", "--shape", "on"},
                            "scale");
    ExpectNear(out.attribute(-1, "NORMAL"), ShapeNormals(out), 1e-6, "normals of the scaled shape");
    const std::vector<float> t = out.attribute(-1, "TANGENT");
    for (std::size_t i = 0; i * 4 < t.size(); ++i)
        EXPECT_NEAR(std::sqrt(t[i * 4] * t[i * 4] + t[i * 4 + 1] * t[i * 4 + 1] + t[i * 4 + 2] * t[i * 4 + 2]), 1.0, 1e-6);
}

TEST_F(NormalsTest, ABakeShadesAsTheBlendDid) {
    const Written out = Run({"run", "apply", "in.glb", "--slot1", "Bump", "--pct1", "50"}, "bake");
    std::vector<float> want = bumpy.normals;
    for (std::size_t i = 0; i * 3 < want.size(); ++i) {
        float n[3] = {bumpy.normals[i * 3], bumpy.normals[i * 3 + 1], bumpy.normals[i * 3 + 2]};
        host::BakeDirection(n, {&bumpy.bumpNormals[i * 3]}, {0.5});
        std::copy(n, n + 3, &want[i * 3]);
    }
    ExpectNear(out.attribute(-1, "NORMAL"), want, 1e-6, "normalise(N + 0.5 dN)");
}

TEST_F(NormalsTest, KeepLeavesThemAndRecomputeMakesThemFromTheTriangles) {
    const Written kept = Run({"run", "rotate", "in.glb", "--map", "Bump", "--axis", "x", "--angle", "40", "--shape",
                              "on", "--normals", "keep"},
                             "keep");
    EXPECT_EQ(kept.attribute(-1, "NORMAL"), bumpy.normals);
    // Recomputed on the moved points only (the first row): the others keep theirs.
    const Written again = Run({"run", "scale", "in.glb", "--select", "0-6", "--map", "Bump", "--scale", "1.5", "--preset",
                               "zero", "--shape", "on", "--normals", "recompute"},
                              "recompute");
    const std::vector<float> shape = ShapeNormals(again), got = again.attribute(-1, "NORMAL");
    for (std::size_t p = 0; p * 3 < got.size(); ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[p * 3 + k], p < kSide ? shape[p * 3 + k] : bumpy.normals[p * 3 + k], 1e-6) << p;
}

// A command that changes a target's positions by no turn keeps its normal
// displacements and says so, per target.
TEST_F(NormalsTest, TargetsChangedByNoTurnKeepTheirNormalDisplacementsAndSaySo) {
    mhtest::Result r;
    const Written out = Run({"run", "round", "in.glb", "--map", "Bump", "--digit", "1"}, "round", &r);
    EXPECT_EQ(out.attribute(0, "NORMAL"), bumpy.bumpNormals);
    EXPECT_NE(r.err.find("target 'Bump': its positions changed by no turn or scale; its normal and tangent "
                         "displacements were kept as they were"),
              std::string::npos)
        << r.err;
}

} // namespace
} // namespace gltftest
