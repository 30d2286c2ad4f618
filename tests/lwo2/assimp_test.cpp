// An independent reader checks what we write. It negates Z, splits vertices
// per face corner and ignores morph maps, so the check compares the sets of
// unique positions (Z negated back) and every polygon as the positions of its
// corners.
#ifdef MORPHTOOLS_HAVE_ASSIMP
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <set>

#include "helpers.h"
#include "platform/map_types.h"
#include "tests/support/harness.h"

using namespace lwo2test;
namespace fs = std::filesystem;

namespace {

using Position = std::array<float, 3>;
// A polygon as the sorted positions of its corners: the same whichever corner
// a reader starts from and whichever way it winds.
using Corners = std::vector<Position>;

Position At(const host::Object &o, std::size_t point) {
    return {o.positions[point * 3], o.positions[point * 3 + 1], o.positions[point * 3 + 2]};
}

// Our polygons, decoded from the POLS chunks of the written bytes, with the
// positions of the object read back from them.
std::multiset<Corners> OurPolygons(const host::Lwo2File &f) {
    std::multiset<Corners> out;
    for (const host::Lwo2Chunk &c : f.chunks) {
        if (host::FourCcText(c.id) != "POLS") continue;
        const uint8_t *p = &f.bytes[c.offset + 8 + 4], *end = &f.bytes[c.offset + 8 + c.length];
        const uint32_t first = f.object.layers[std::size_t(c.layer)].firstPoint;
        while (p < end) {
            const uint32_t count = ((uint32_t(p[0]) << 8) | p[1]) & 0x03FF;
            p += 2;
            Corners corners;
            for (uint32_t k = 0; k < count; ++k) {
                uint32_t index;
                if (p[0] == 0xFF) {
                    index = (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
                    p += 4;
                } else {
                    index = (uint32_t(p[0]) << 8) | p[1];
                    p += 2;
                }
                corners.push_back(At(f.object, first + index));
            }
            std::sort(corners.begin(), corners.end());
            out.insert(corners);
        }
    }
    return out;
}

// Reads `path` with assimp and with our reader; both must see the same points
// and the same polygons, and those must be the points of `expected`.
void ExpectAssimpSeesTheObject(const std::string &path, const host::Object &expected) {
    host::Lwo2File ours;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2File(path, ours, error)) << error;
    ASSERT_EQ(ours.object.positions, expected.positions);

    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path, 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::set<Position> theirPoints, ourPoints;
    std::multiset<Corners> theirPolygons;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        auto position = [&](unsigned v) {
            return Position{mesh->mVertices[v].x, mesh->mVertices[v].y, -mesh->mVertices[v].z};
        };
        for (unsigned v = 0; v < mesh->mNumVertices; ++v) theirPoints.insert(position(v));
        for (unsigned k = 0; k < mesh->mNumFaces; ++k) {
            Corners corners;
            for (unsigned j = 0; j < mesh->mFaces[k].mNumIndices; ++j)
                corners.push_back(position(mesh->mFaces[k].mIndices[j]));
            std::sort(corners.begin(), corners.end());
            theirPolygons.insert(corners);
        }
    }
    for (std::size_t p = 0; p < expected.pointCount(); ++p) ourPoints.insert(At(expected, p));
    EXPECT_EQ(theirPoints, ourPoints);
    const std::multiset<Corners> ourPolygons = OurPolygons(ours);
    std::size_t polygonCount = 0;
    for (const host::Layer &l : ours.object.layers) polygonCount += l.polygonCount;
    EXPECT_EQ(ourPolygons.size(), polygonCount);
    EXPECT_TRUE(theirPolygons == ourPolygons) << theirPolygons.size() << " polygons read by assimp, "
                                              << ourPolygons.size() << " written";
}

fs::path TempFile(const char *name) {
    return fs::temp_directory_path() /
           (std::string(name) + "-" + std::to_string(host::CurrentProcessId()) + ".lwo");
}

class Lwo2AssimpAfterCommand : public support::ModuleTest {};

// The sample after two commands of the module: SetAbsMorphVal resets part of
// "Tall", Dedud_Aviv fills "Stretch"; the maps' chunks are rewritten.
TEST_F(Lwo2AssimpAfterCommand, WrittenObjectReadsBackWithSamePointsAndPolygons) {
    host::Lwo2File f = Read(SampleBytes());
    const std::vector<uint8_t> before(f.bytes.begin(), f.bytes.end());
    host::Object &o = useObject(f.object);
    std::vector<uint32_t> some;
    for (uint32_t p = 20; p < 30; ++p) some.push_back(p);
    state().selectPoints(o, some);
    state().setCurrentMorph(MAP_TYPE_SPOT, "Tall");
    ASSERT_EQ(run("SetAbsMorphVal"), 0);
    state().selectPoints(o, {60, 61, 62, 63});
    script("set #7 1; set #33 \"Tall\"; set #47 \"Stretch\"; accept");
    ASSERT_EQ(run("Dedud_Aviv"), 0);
    ASSERT_TRUE(support::NoMessages(record()));
    f.object = o;
    ASSERT_TRUE(Find(f.object, kMorf, "Stretch")->changed);

    const fs::path path = TempFile("lwo2_assimp_after_command");
    std::string error;
    ASSERT_TRUE(host::WriteLwo2File(f, path.string(), error)) << error;
    EXPECT_EQ(DifferingChunks(before, Encode(f)), (std::vector<std::string>{"VMAP@0:Tall", "VMAP@0:Stretch"}));
    ExpectAssimpSeesTheObject(path.string(), f.object);
    fs::remove(path);
}

// Moved points in both layers: PNTS and BBOX are rewritten, POLS kept.
TEST(Lwo2Assimp, MovedPointsReadBackWithSamePointsAndPolygons) {
    host::Lwo2File f = Read(SampleBytes());
    host::Object &o = f.object;
    o.positions[5 * 3] += 0.5f;
    o.positions[260 * 3 + 1] -= 0.25f;
    o.layers[0].pointsMoved = o.layers[1].pointsMoved = true;
    host::VertexMap *wave = Find(o, kMorf, "Wave");
    wave->present[1] = 1;
    wave->changed = true;

    const fs::path path = TempFile("lwo2_assimp_moved");
    std::string error;
    ASSERT_TRUE(host::WriteLwo2File(f, path.string(), error)) << error;
    ExpectAssimpSeesTheObject(path.string(), o);
    fs::remove(path);
}

} // namespace
#endif
