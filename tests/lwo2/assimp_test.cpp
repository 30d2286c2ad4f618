// An independent reader checks what we write after a change. It negates Z,
// splits vertices per face corner and ignores morph maps, so the check
// compares the sets of unique positions (Z negated back) and the face counts.
#ifdef MORPHTOOLS_HAVE_ASSIMP
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <array>
#include <filesystem>
#include <set>

#include "helpers.h"

using namespace lwo2test;
namespace fs = std::filesystem;

namespace {

using Position = std::array<float, 3>;

TEST(Lwo2Assimp, ChangedObjectReadsBackWithSamePointsAndFaces) {
    host::Lwo2File f = Read(SampleBytes());
    host::Object &o = f.object;
    // Move points of both layers, change a map, add one: the writer rewrites chunks.
    o.positions[5 * 3] += 0.5f;
    o.positions[260 * 3 + 1] -= 0.25f;
    o.layers[0].pointsMoved = o.layers[1].pointsMoved = true;
    host::VertexMap *wave = Find(o, kMorf, "Wave");
    wave->present[1] = 1;
    wave->changed = true;

    const fs::path path = fs::temp_directory_path() / "lwo2_assimp_check.lwo";
    std::string error;
    ASSERT_TRUE(host::WriteLwo2File(f, path.string(), error)) << error;

    Assimp::Importer importer;
    const aiScene *scene = importer.ReadFile(path.string(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    std::set<Position> theirs, ours;
    std::size_t faces = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[i];
        faces += mesh->mNumFaces;
        for (unsigned v = 0; v < mesh->mNumVertices; ++v)
            theirs.insert({mesh->mVertices[v].x, mesh->mVertices[v].y, -mesh->mVertices[v].z});
    }
    for (std::size_t p = 0; p < o.pointCount(); ++p)
        ours.insert({o.positions[p * 3], o.positions[p * 3 + 1], o.positions[p * 3 + 2]});
    EXPECT_EQ(theirs, ours);
    EXPECT_EQ(faces, std::size_t(o.layers[0].polygonCount + o.layers[1].polygonCount));
    fs::remove(path);
}

} // namespace
#endif
