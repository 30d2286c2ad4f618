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
// tangents along +x, UVs, and targets: "Bump" and "Lift" (whose normal
// displacements are their shapes' normals less the base's; both move points
// along z, so that they overlap), "Tilt" without normals, and "Glint", normal
// displacements without positions (a target that changes only the shading).
struct Bumpy {
    std::vector<float> positions, normals, tangents, bump, bumpNormals, lift, liftNormals, glint;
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
            b.lift.insert(b.lift.end(), {0, 0, 0.03f + 0.02f * x * x});
            b.glint.insert(b.glint.end(), {0.1f * y, -0.1f * x, 0});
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
    // A target's normal displacements: its shape's normals less the base's.
    auto bent = [&](const std::vector<float> &target, std::vector<float> &out) {
        std::vector<float> shape = b.positions;
        for (std::size_t k = 0; k < shape.size(); ++k) shape[k] += target[k];
        const std::vector<float> normals = host::AreaWeightedNormals(shape.data(), n, b.triangles.data(), b.triangles.size());
        for (std::size_t k = 0; k < normals.size(); ++k) out.push_back(normals[k] - b.normals[k]);
    };
    bent(b.bump, b.bumpNormals);
    bent(b.lift, b.liftNormals);
    std::vector<float> tilt(b.positions.size(), 0.0f), uvs;
    for (std::size_t p = 0; p < n; ++p) {
        tilt[p * 3] = 0.05f * b.positions[p * 3 + 1];
        uvs.insert(uvs.end(), {b.positions[p * 3], b.positions[p * 3 + 1]});
    }
    Doc d;
    const Json attributes = {{"POSITION", d.floats(b.positions, "VEC3", true)}, {"NORMAL", d.floats(b.normals, "VEC3")},
                             {"TANGENT", d.floats(b.tangents, "VEC4")}, {"TEXCOORD_0", d.floats(uvs, "VEC2")}};
    const Json targets = Json::array({{{"POSITION", d.floats(b.bump, "VEC3", true)}, {"NORMAL", d.floats(b.bumpNormals, "VEC3")}},
                                      {{"POSITION", d.floats(tilt, "VEC3", true)}},
                                      {{"POSITION", d.floats(b.lift, "VEC3", true)}, {"NORMAL", d.floats(b.liftNormals, "VEC3")}},
                                      {{"NORMAL", d.floats(b.glint, "VEC3")}}});
    d.json["meshes"] = Json::array({{{"name", "Bumpy"},
                                     {"primitives", Json::array({{{"attributes", attributes}, {"indices", d.indices(indices)},
                                                                  {"targets", targets}}})},
                                     {"weights", {0, 0, 0, 0}},
                                     {"extras", {{"targetNames", {"Bump", "Tilt", "Lift", "Glint"}}}}}});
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

// Also the displacements of a target the turn leaves as they were (Glint
// moves no point: its shape is the turned base's); those of a target that
// did not turn with the base (Lift) are kept, and said to be.
TEST_F(NormalsTest, ATurnTurnsNormalsTangentsAndTheTurnedTargetsDisplacements) {
    mhtest::Result r;
    const Written out = Run({"run", "rotate", "in.glb", "--map", "Bump", "--axis", "y", "--angle", "33", "--shape", "on"},
                            "rotate", &r);
    ExpectNear(out.attribute(-1, "NORMAL"), ShapeNormals(out), 1e-6, "normals of the turned shape");
    std::vector<float> tangents(bumpy.tangents.size()), bumpNormals(bumpy.bumpNormals.size());
    for (std::size_t i = 0; i * 4 < tangents.size(); ++i) TurnAboutY(33, &bumpy.tangents[i * 4], &tangents[i * 4], 4);
    for (std::size_t i = 0; i * 3 < bumpNormals.size(); ++i) TurnAboutY(33, &bumpy.bumpNormals[i * 3], &bumpNormals[i * 3], 3);
    ExpectNear(out.attribute(-1, "TANGENT"), tangents, 1e-6, "turned tangents");
    ExpectNear(out.attribute(0, "NORMAL"), bumpNormals, 1e-6, "the turned target's normal displacements");
    std::vector<float> glint(bumpy.glint.size());
    for (std::size_t i = 0; i * 3 < glint.size(); ++i) TurnAboutY(33, &bumpy.glint[i * 3], &glint[i * 3], 3);
    ExpectNear(out.attribute(3, "NORMAL"), glint, 1e-6, "a target of normals alone turns with the base");
    EXPECT_EQ(out.attribute(2, "NORMAL"), bumpy.liftNormals);
    EXPECT_NE(r.err.find("target 'Lift': its positions were not turned or scaled with the base; its normal and "
                         "tangent displacements were kept as they were"),
              std::string::npos)
        << r.err;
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

// Everywhere: also on the points Bump leaves where they are but whose
// normals it bends, though Lift, which moves the same points, is not baked.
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
    // Recomputed on the points of the triangles that moved (the first row
    // moved; the second shares their triangles): the others keep theirs.
    const Written again = Run({"run", "scale", "in.glb", "--select", "0-6", "--map", "Bump", "--scale", "1.5", "--preset",
                               "zero", "--shape", "on", "--normals", "recompute"},
                              "recompute");
    const std::vector<float> shape = ShapeNormals(again), got = again.attribute(-1, "NORMAL");
    for (std::size_t p = 0; p * 3 < got.size(); ++p)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[p * 3 + k], p < 2 * kSide ? shape[p * 3 + k] : bumpy.normals[p * 3 + k], 1e-6) << p;
}

// In a scene, far from its origin (a node's translation of 500 units, the
// floats of world space rounded 500 times coarser than the mesh's own): a
// turn in the scene (--space world) about the node's origin is a turn of the
// mesh in its own frame, and its normals and tangents turn with it, as do
// its targets' displacements and their normal displacements.
TEST_F(NormalsTest, ATurnInTheSceneFarFromItsOriginTurnsTheNormalsToo) {
    mhtest::WriteBytes(dir.file("far.glb"), Edited(bumpy.glb, [](Json &json) {
                           json["nodes"][0]["translation"] = {500, 200, -100};
                           json["nodes"][0]["scale"] = {2, 2, 2};
                       }));
    mhtest::Result r;
    const Written out = Run({"run", "rotate", "far.glb", "--all", "on", "--axis", "y", "--angle", "33", "--centre",
                             "500,200,-100", "--shape", "on", "--space", "world"},
                            "far", &r);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("were kept as they were"), std::string::npos) << r.err;
    // Within the rounding of floats 500 units out (6e-5 there): the points
    // went through the scene's floats, the map that moved them was fitted.
    const double kFar = 1e-5;
    std::vector<float> positions(bumpy.positions.size()), normals(bumpy.normals.size()), tangents(bumpy.tangents.size());
    for (std::size_t i = 0; i * 3 < positions.size(); ++i) {
        TurnAboutY(33, &bumpy.positions[i * 3], &positions[i * 3], 3);
        TurnAboutY(33, &bumpy.normals[i * 3], &normals[i * 3], 3);
        TurnAboutY(33, &bumpy.tangents[i * 4], &tangents[i * 4], 4);
    }
    ExpectNear(out.attribute(-1, "POSITION"), positions, kFar, "positions");
    ExpectNear(out.attribute(-1, "NORMAL"), normals, kFar, "normals");
    ExpectNear(out.attribute(-1, "TANGENT"), tangents, kFar, "tangents");
    // The targets turned with the points, and their normal displacements with them.
    std::vector<float> bump(bumpy.bump.size()), bumpNormals(bumpy.bumpNormals.size());
    for (std::size_t i = 0; i * 3 < bump.size(); ++i) {
        TurnAboutY(33, &bumpy.bump[i * 3], &bump[i * 3], 3);
        TurnAboutY(33, &bumpy.bumpNormals[i * 3], &bumpNormals[i * 3], 3);
    }
    ExpectNear(out.attribute(0, "POSITION"), bump, kFar, "the turned target");
    ExpectNear(out.attribute(0, "NORMAL"), bumpNormals, kFar, "the turned target's normal displacements");
}

// A bake is the same in every frame: in the scene, far from its origin, it
// is the bake in the mesh's own frame to the bit (no rounding of the scene's
// floats in its points), and shades as the blend did.
TEST_F(NormalsTest, ABakeInTheSceneIsTheBakeInTheMesh) {
    mhtest::WriteBytes(dir.file("far.glb"), Edited(bumpy.glb, [](Json &json) {
                           json["nodes"][0]["translation"] = {500, 200, -100};
                       }));
    mhtest::Result r;
    const Written world = Run({"run", "apply", "far.glb", "--slot1", "Bump", "--pct1", "50", "--space", "world"}, "world", &r);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    Run({"run", "apply", "far.glb", "--slot1", "Bump", "--pct1", "50"}, "local");
    EXPECT_EQ(mhtest::ReadBytes(dir.file("world.glb")), mhtest::ReadBytes(dir.file("local.glb")));
    std::vector<float> want = bumpy.normals;
    for (std::size_t i = 0; i * 3 < want.size(); ++i) host::BakeDirection(&want[i * 3], {&bumpy.bumpNormals[i * 3]}, {0.5});
    ExpectNear(world.attribute(-1, "NORMAL"), want, 1e-6, "normalise(N + 0.5 dN)");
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

namespace gltftest {
namespace {

// A bumpy grid of kSide x kSide points with a UV seam along the middle
// column (x = 0, on the y axis: its points split in two, the file shading
// them smooth across) and a hard edge along column 5 (split too, a fold
// there, each side's copies with their own faces' normals), a target "Bump"
// with normal displacements, and a second primitive of points with normals.
constexpr uint32_t kGrid = kSide * kSide, kSeam = 3, kHard = 5;

struct Seamed {
    std::vector<float> positions, normals, bump, bumpNormals, dotNormals;
    std::vector<uint32_t> welded; // the triangles with the seam's copies joined (the hard edge's kept apart)
    std::vector<uint8_t> glb;
    // The normals of `shape` (positions of the grid's vertices) that the
    // file's shading gives: area-weighted over the welded triangles, a seam
    // copy taking the normal of the point it copies.
    std::vector<float> normalsOf(const std::vector<float> &shape) const {
        std::vector<float> out = host::AreaWeightedNormals(shape.data(), shape.size() / 3, welded.data(), welded.size());
        for (uint32_t r = 0; r < kSide; ++r)
            for (int k = 0; k < 3; ++k) out[(kGrid + r) * 3 + k] = out[(r * kSide + kSeam) * 3 + k];
        return out;
    }
};

Seamed MakeSeamed() {
    Seamed s;
    auto point = [&s](uint32_t r, uint32_t c) {
        const float x = 0.3f * float(c) - 0.9f, y = 0.3f * float(r) - 0.9f;
        const float fold = c > kHard ? 0.5f * (x - 0.6f) : 0.0f;
        s.positions.insert(s.positions.end(), {x, y, 0.2f * std::sin(2 * x) * std::cos(3 * y) + fold});
    };
    for (uint32_t r = 0; r < kSide; ++r)
        for (uint32_t c = 0; c < kSide; ++c) point(r, c);
    for (uint32_t c : {kSeam, kHard})
        for (uint32_t r = 0; r < kSide; ++r) point(r, c);
    const std::size_t n = s.positions.size() / 3;
    for (std::size_t p = 0; p < n; ++p) s.bump.insert(s.bump.end(), {0, 0, 0.1f * s.positions[p * 3 + 1] * s.positions[p * 3 + 1]});
    // Cells right of the seam use its copies, cells right of the hard edge its copies.
    auto vertex = [](uint32_t r, uint32_t c, uint32_t cell, bool weld) {
        if (c == kSeam && cell >= kSeam && !weld) return kGrid + r;
        if (c == kHard && cell >= kHard) return kGrid + kSide + r;
        return r * kSide + c;
    };
    std::vector<uint16_t> indices;
    for (uint32_t r = 0; r + 1 < kSide; ++r)
        for (uint32_t c = 0; c + 1 < kSide; ++c) {
            const uint32_t corners[6][2] = {{r, c}, {r, c + 1}, {r + 1, c}, {r, c + 1}, {r + 1, c + 1}, {r + 1, c}};
            for (const auto &k : corners) {
                indices.push_back(uint16_t(vertex(k[0], k[1], c, false)));
                s.welded.push_back(vertex(k[0], k[1], c, true));
            }
        }
    s.normals = s.normalsOf(s.positions);
    std::vector<float> shape = s.positions;
    for (std::size_t k = 0; k < shape.size(); ++k) shape[k] += s.bump[k];
    const std::vector<float> bent = s.normalsOf(shape);
    for (std::size_t k = 0; k < bent.size(); ++k) s.bumpNormals.push_back(bent[k] - s.normals[k]);
    s.dotNormals = {0, 0, 1, 0.6f, 0, 0.8f, 0, -0.8f, 0.6f};

    Doc d;
    const Json grid = {{"attributes", {{"POSITION", d.floats(s.positions, "VEC3", true)}, {"NORMAL", d.floats(s.normals, "VEC3")}}},
                       {"indices", d.indices(indices)},
                       {"targets", Json::array({{{"POSITION", d.floats(s.bump, "VEC3", true)},
                                                 {"NORMAL", d.floats(s.bumpNormals, "VEC3")}}})}};
    const Json dots = {{"attributes", {{"POSITION", d.floats({0, 0, 2, 1, 0, 2, 0, 1, 2}, "VEC3", true)},
                                       {"NORMAL", d.floats(s.dotNormals, "VEC3")}}},
                       {"mode", 0},
                       {"targets", Json::array({{{"POSITION", d.floats({0, 0, 0.1f, 0, 0, 0, 0, 0, 0}, "VEC3", true)}}})}};
    d.json["meshes"] = Json::array({{{"name", "Seamed"}, {"primitives", Json::array({grid, dots})},
                                     {"extras", {{"targetNames", {"Bump"}}}}}});
    d.json["nodes"] = Json::array({{{"mesh", 0}}});
    d.json["scenes"] = Json::array({{{"nodes", {0}}}});
    d.json["scene"] = 0;
    s.glb = d.glb();
    return s;
}

// --normals recompute after a turn about y through the origin: the seam's
// copies (on the axis, so unmoved, their triangles turned) get the turned
// shape's smooth normals, the same on both; the hard edge keeps a normal per
// side; the target's normal displacements are its turned shape's; the points
// primitive, of no triangle, has its normals turned by the move's own rule.
TEST(GltfRecompute, SeamsStaySmoothHardEdgesHardAndPointsOfNoTriangleFollowTheTurn) {
    mhtest::TempDir dir;
    const Seamed seamed = MakeSeamed();
    mhtest::WriteBytes(dir.file("in.glb"), seamed.glb);
    const mhtest::Result r = mhtest::Morphhost({"run", "rotate", "in.glb", "--all", "on", "--axis", "y", "--angle", "25",
                                                "--preset", "zero", "--shape", "on", "--normals", "recompute", "-o", "out.glb"},
                                               dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<uint8_t> bytes = mhtest::ReadBytes(dir.file("out.glb"));
    KeepOutput("normals-recompute-seams", bytes);
    const Written out(bytes);
    const std::vector<float> p = out.attribute(-1, "POSITION"), want = seamed.normalsOf(p);
    ExpectNear(out.attribute(-1, "NORMAL"), want, 1e-6, "the turned shape's normals");
    const std::vector<float> got = out.attribute(-1, "NORMAL");
    const float *left = &got[(kHard + kSide) * 3], *right = &got[(kGrid + kSide + 1) * 3];
    EXPECT_LT(left[0] * right[0] + left[1] * right[1] + left[2] * right[2], 0.99f) << "the hard edge stays hard";
    std::vector<float> shape = p, bump = out.attribute(0, "POSITION");
    for (std::size_t k = 0; k < shape.size(); ++k) shape[k] += bump[k];
    const std::vector<float> bent = seamed.normalsOf(shape);
    std::vector<float> displacements(bent.size());
    for (std::size_t k = 0; k < bent.size(); ++k) displacements[k] = bent[k] - want[k];
    ExpectNear(out.attribute(0, "NORMAL"), displacements, 1e-6, "the turned target's normal displacements");
    const Json &dots = out.json["meshes"][0]["primitives"][1];
    std::vector<float> turned(seamed.dotNormals.size());
    for (std::size_t i = 0; i * 3 < turned.size(); ++i) TurnAboutY(25, &seamed.dotNormals[i * 3], &turned[i * 3], 3);
    ExpectNear(out.floats(dots["attributes"]["NORMAL"].get<int>()), turned, 1e-6, "the points' normals");
}

} // namespace
} // namespace gltftest
