// Writing LWO2 files: only what changed is rewritten, new and removed maps,
// VX index widths, and the whole-or-nothing file write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "helpers.h"

using namespace lwo2test;
namespace fs = std::filesystem;

namespace {

using Labels_ = std::vector<std::string>;

TEST(Lwo2Write, ChangedMapValueRewritesOnlyThatLayersChunk) {
    const std::vector<uint8_t> before = SampleBytes();
    host::Lwo2File f = Read(before);
    // "Wave" spans both layers; change a value of a body point only.
    host::VertexMap *wave = Find(f.object, kMorf, "Wave");
    wave->values[3 * 3 + 1] = 0.25f;
    wave->changed = true;
    // "Smile" is marked changed but holds the same values: kept as read.
    Find(f.object, kMorf, "Smile")->changed = true;
    const std::vector<uint8_t> after = Encode(f);
    EXPECT_EQ(DifferingChunks(before, after), Labels_{"VMAP@0:Wave"});
    host::Lwo2File back = Read(after);
    EXPECT_EQ(Find(back.object, kMorf, "Wave")->values[3 * 3 + 1], 0.25f);
}

TEST(Lwo2Write, MovedPointRewritesPntsAndBbox) {
    const std::vector<uint8_t> before = SampleBytes();
    host::Lwo2File f = Read(before);
    f.object.positions[210 * 3 + 2] = 5.0f; // a head point
    f.object.layers[1].pointsMoved = true;
    f.object.layers[0].pointsMoved = true; // flagged but unchanged: kept
    const std::vector<uint8_t> after = Encode(f);
    EXPECT_EQ(DifferingChunks(before, after), (Labels_{"PNTS@1", "BBOX@1"}));
    host::Lwo2File back = Read(after);
    EXPECT_EQ(back.object.positions[210 * 3 + 2], 5.0f);
    // The new box: z max is the moved point, the other bounds still the points' own.
    float lo[3], hi[3];
    for (const host::Lwo2Chunk &c : back.chunks)
        if (host::FourCcText(c.id) == "BBOX" && c.layer == 1)
            for (int k = 0; k < 3; ++k) {
                uint32_t a = 0, b = 0;
                for (int j = 0; j < 4; ++j) {
                    a = (a << 8) | back.bytes[c.offset + 8 + 4 * k + j];
                    b = (b << 8) | back.bytes[c.offset + 20 + 4 * k + j];
                }
                std::memcpy(&lo[k], &a, 4);
                std::memcpy(&hi[k], &b, 4);
            }
    EXPECT_EQ(hi[2], 5.0f);
    EXPECT_FLOAT_EQ(lo[0], -0.55f);
    EXPECT_FLOAT_EQ(hi[1], 2.7f);
}

// A layer past the 2-byte index range and many encoding blocks long, with
// maps of dimension 3, 2 and 1 on scattered points: read, then given other
// positions and values, it encodes (to memory and to a file) exactly as the
// object built anew with those.
TEST(Lwo2Write, LargeLayerRewrittenMatchesTheSameObjectBuiltAnew) {
    constexpr uint32_t kCount = 70000;
    struct MapSpec {
        const char *type, *name;
        int dimension;
        std::vector<uint32_t> indices;
    };
    std::vector<MapSpec> maps = {{"MORF", "m3", 3, {}}, {"TXUV", "uv", 2, {}}, {"WGHT", "w", 1, {}}};
    for (uint32_t i = 0; i < kCount; ++i) {
        if (i % 3 == 0 || (i >= 0xFF00 - 2 && i <= 0xFF00 + 1) || i == kCount - 1) maps[0].indices.push_back(i);
        if (i % 5 == 1) maps[1].indices.push_back(i);
        if (i >= 60000 && i % 2 == 0) maps[2].indices.push_back(i);
    }
    auto value = [](uint32_t i, int k, int generation) { return float(i) * 0.25f + float(k) - float(generation) * 3.5f; };
    auto build = [&](int generation) {
        host::Lwo2Builder b;
        b.layer(1, "Big", kNoPivot, -1);
        std::vector<float> xyz(std::size_t(kCount) * 3);
        for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = value(uint32_t(i / 3), int(i % 3), generation) * 2.0f;
        b.points(xyz.data(), kCount);
        for (const MapSpec &m : maps) {
            std::vector<float> values;
            for (uint32_t i : m.indices)
                for (int k = 0; k < m.dimension; ++k) values.push_back(value(i, k, generation));
            b.vmap(m.type, m.dimension, m.name, m.indices, values);
        }
        b.pols("FACE", {{0, 0xFF00, kCount - 1}});
        return b.finish();
    };

    host::Lwo2File f = Read(build(0));
    host::Object &o = f.object;
    ASSERT_EQ(o.pointCount(), kCount);
    ASSERT_EQ(o.maps.size(), maps.size());
    for (std::size_t i = 0; i < o.positions.size(); ++i) {
        ASSERT_EQ(o.positions[i], value(uint32_t(i / 3), int(i % 3), 0) * 2.0f) << "coordinate " << i;
        o.positions[i] = value(uint32_t(i / 3), int(i % 3), 1) * 2.0f;
    }
    o.layers[0].pointsMoved = true;
    // Each map holds values on a third of the points or fewer: read in the
    // compact form, which "m3" leaves for the dense one; both are written.
    for (std::size_t mi = 0; mi < maps.size(); ++mi) {
        host::VertexMap &m = o.maps[mi];
        ASSERT_TRUE(m.compact) << m.name;
        EXPECT_EQ(m.heldPoints, maps[mi].indices) << m.name;
        if (mi == 0) m.expand(o.pointCount());
        const int dim = maps[mi].dimension;
        for (uint32_t i : maps[mi].indices)
            for (int k = 0; k < dim; ++k) {
                const float *v = m.valueAt(i);
                ASSERT_NE(v, nullptr) << m.name << " point " << i;
                ASSERT_EQ(v[k], value(i, k, 0)) << m.name << " point " << i;
                const_cast<float *>(v)[k] = value(i, k, 1);
            }
        EXPECT_EQ(m.countValues(0, kCount), maps[mi].indices.size()) << m.name;
        m.changed = true;
    }
    const std::vector<uint8_t> expected = build(1);
    EXPECT_TRUE(Encode(f) == expected);

    const fs::path path = fs::temp_directory_path() / "lwo2_write_large.lwo";
    std::string error;
    ASSERT_TRUE(host::WriteLwo2File(f, path.string(), error)) << error;
    EXPECT_TRUE(Slurp(path) == expected);
    fs::remove(path);
}

TEST(Lwo2Write, StoredBboxKeptWhenPointsDidNotMove) {
    host::Lwo2Builder b;
    b.layer(1, "L", kNoPivot, -1);
    const float xyz[6] = {0, 0, 0, 1, 1, 1};
    b.points(xyz, 2);
    const float lo[3] = {-9, -9, -9}, hi[3] = {9, 9, 9};
    b.bbox(lo, hi);
    b.vmap("MORF", 3, "m", {0}, {1, 1, 1});
    const std::vector<uint8_t> before = b.finish();
    host::Lwo2File f = Read(before);
    Find(f.object, kMorf, "m")->values[0] = 2.0f;
    Find(f.object, kMorf, "m")->changed = true;
    EXPECT_EQ(DifferingChunks(before, Encode(f)), Labels_{"VMAP@0:m"});
}

TEST(Lwo2Write, CreatedMapsGoAfterEachLayersVmapsAndRemovedMapsVanish) {
    const std::vector<uint8_t> before = SampleBytes();
    host::Lwo2File f = Read(before);
    host::Object &o = f.object;
    // Remove "Smile" (head only) and "Bulge" (body only).
    for (const char *name : {"Smile", "Bulge"})
        o.maps.erase(o.maps.begin() + (Find(o, kMorf, name) - o.maps.data()));
    // A new map with values on two body points and one head point, and one with none.
    host::VertexMap made;
    made.type = kSpot;
    made.name = "New";
    made.dimension = 3;
    made.values.assign(o.pointCount() * 3, 0.0f);
    made.present.assign(o.pointCount(), 0);
    made.changed = true;
    for (std::size_t p : {std::size_t(7), std::size_t(2), std::size_t(250)}) {
        made.present[p] = 1;
        made.values[p * 3] = float(p);
    }
    o.maps.push_back(made);
    made.name = "Empty";
    made.present.assign(o.pointCount(), 0);
    o.maps.push_back(made);

    const std::vector<uint8_t> after = Encode(f);
    EXPECT_EQ(Labels(after),
              (Labels_{"TAGS@-1", "LAYR@0", "PNTS@0", "BBOX@0", "VMAP@0:UVMap", "VMAP@0:Stiffness",
                       "VMAP@0:Wave", "VMAP@0:Tall", "VMAP@0:Stretch", "VMAP@0:New", "VMAP@0:Empty", "POLS@0", "PTAG@0",
                       "LAYR@1", "PNTS@1", "BBOX@1", "VMAP@1:Wave", "VMAP@1:Flat", "VMAP@1:New",
                       "POLS@1", "PTAG@1", "SURF@1", "SURF@1"}));
    host::Lwo2File back = Read(after);
    EXPECT_EQ(Find(back.object, kMorf, "Smile"), nullptr);
    EXPECT_EQ(Find(back.object, kMorf, "Bulge"), nullptr);
    host::VertexMap *got = Find(back.object, kSpot, "New");
    ASSERT_NE(got, nullptr);
    std::vector<uint8_t> expected(o.pointCount(), 0);
    expected[2] = expected[7] = expected[250] = 1;
    EXPECT_EQ(got->present, expected);
    EXPECT_EQ(got->values[250 * 3], 250.0f);
    ASSERT_NE(Find(back.object, kSpot, "Empty"), nullptr) << "an empty created map is kept";
    // The new body chunk lists its entries in point order: 2 then 7.
    for (const ChunkBytes &c : Chunks(after))
        if (c.label == "VMAP@0:New") {
            ASSERT_EQ(c.bytes.size(), 8u + 4 + 2 + 4 + 2 * 14);
            EXPECT_EQ(c.bytes[18], 0); EXPECT_EQ(c.bytes[19], 2);
            EXPECT_EQ(c.bytes[32], 0); EXPECT_EQ(c.bytes[33], 7);
        }
}

// Values lost or gained per layer: a layer whose values are all gone loses
// its chunk, a map with no value left keeps one empty chunk, and a map
// reaching a new layer gets a chunk after that layer's other maps. Every
// other chunk is written back as read.
TEST(Lwo2Write, LostAndGainedValuesRewriteOnlyTheirLayersChunks) {
    const std::vector<uint8_t> before = SampleBytes();
    host::Lwo2File f = Read(before);
    host::Object &o = f.object;
    const uint32_t head = o.layers[1].firstPoint;
    host::VertexMap *wave = Find(o, kMorf, "Wave"), *smile = Find(o, kMorf, "Smile"),
                    *bulge = Find(o, kMorf, "Bulge");
    for (uint32_t p = head; p < o.pointCount(); ++p) wave->present[p] = 0; // the head's values
    std::fill(smile->present.begin(), smile->present.end(), 0);           // all of them
    bulge->present[head + 5] = 1;                                          // a head point
    bulge->values[(head + 5) * 3 + 2] = 0.75f;
    wave->changed = smile->changed = bulge->changed = true;

    const std::vector<uint8_t> after = Encode(f);
    EXPECT_EQ(Labels(after),
              (Labels_{"TAGS@-1", "LAYR@0", "PNTS@0", "BBOX@0", "VMAP@0:UVMap", "VMAP@0:Stiffness",
                       "VMAP@0:Bulge", "VMAP@0:Wave", "VMAP@0:Tall", "VMAP@0:Stretch", "POLS@0", "PTAG@0",
                       "LAYR@1", "PNTS@1", "BBOX@1", "VMAP@1:Smile", "VMAP@1:Flat", "VMAP@1:Bulge",
                       "POLS@1", "PTAG@1", "SURF@1", "SURF@1"}));
    // Every chunk but the emptied and the new one is byte for byte as read.
    std::vector<ChunkBytes> was = Chunks(before);
    for (const ChunkBytes &c : Chunks(after)) {
        if (c.label == "VMAP@1:Smile" || c.label == "VMAP@1:Bulge") continue;
        bool kept = false;
        for (const ChunkBytes &w : was) kept = kept || (w.label == c.label && w.bytes == c.bytes);
        EXPECT_TRUE(kept) << c.label << " was rewritten";
    }
    host::Lwo2File back = Read(after);
    auto count = [](const host::VertexMap *m) { return std::count(m->present.begin(), m->present.end(), 1); };
    EXPECT_EQ(count(Find(back.object, kMorf, "Wave")), 67);
    ASSERT_NE(Find(back.object, kMorf, "Smile"), nullptr) << "an emptied map is kept";
    EXPECT_EQ(count(Find(back.object, kMorf, "Smile")), 0);
    EXPECT_EQ(count(Find(back.object, kMorf, "Bulge")), 81);
    EXPECT_EQ(Find(back.object, kMorf, "Bulge")->values[(head + 5) * 3 + 2], 0.75f);
}

TEST(Lwo2Write, UnchangedValuesOutOfOrderKeptRewrittenInPointOrderWithWideIndices) {
    const uint32_t n = 0xFF02;
    std::vector<float> xyz(std::size_t(n) * 3, 0.0f);
    host::Lwo2Builder b;
    b.layer(1, "L", kNoPivot, -1);
    b.points(xyz.data(), n);
    b.vmap("MORF", 3, "m", {0xFF01, 3}, {1, 2, 3, 4, 5, 6});
    const std::vector<uint8_t> before = b.finish();
    host::Lwo2File f = Read(before);
    host::VertexMap *m = Find(f.object, kMorf, "m");
    m->changed = true;
    EXPECT_TRUE(Encode(f) == before) << "same values: the chunk stays as read";

    m->present[0xFEFF] = 1;
    m->values[std::size_t(0xFEFF) * 3] = 7.0f;
    const std::vector<uint8_t> after = Encode(f);
    std::vector<uint8_t> vmap;
    for (const ChunkBytes &c : Chunks(after))
        if (c.label == "VMAP@0:m") vmap = c.bytes;
    // Entries: 3 (2 bytes), 0xFEFF (2 bytes), 0xFF01 (4 bytes with the 0xFF prefix).
    ASSERT_EQ(vmap.size(), 8u + 4 + 2 + 2 + (2 + 12) * 2 + (4 + 12));
    const uint8_t *e = vmap.data() + 16;
    EXPECT_EQ(std::vector<uint8_t>(e, e + 2), (std::vector<uint8_t>{0x00, 0x03}));
    EXPECT_EQ(std::vector<uint8_t>(e + 14, e + 16), (std::vector<uint8_t>{0xFE, 0xFF}));
    EXPECT_EQ(std::vector<uint8_t>(e + 28, e + 32), (std::vector<uint8_t>{0xFF, 0x00, 0xFF, 0x01}));
    host::Lwo2File back = Read(after);
    EXPECT_EQ(Find(back.object, kMorf, "m")->values[std::size_t(0xFF01) * 3 + 2], 3.0f);
}

// A chunk listing a point twice, with the same value, holds one value fewer
// than its entries: a value added elsewhere in the layer must be written, and
// the chunk as read is kept only while it still says exactly what the map holds.
TEST(Lwo2Write, ChunkListingAPointTwiceIsKeptOnlyWhileItHoldsTheMapsValues) {
    host::Lwo2Builder b;
    b.layer(1, "L", kNoPivot, -1);
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    b.points(xyz, 3);
    b.vmap("MORF", 3, "m", {0, 0}, {1, 2, 3, 1, 2, 3});
    const std::vector<uint8_t> before = b.finish();
    host::Lwo2File f = Read(before);
    host::VertexMap *m = Find(f.object, kMorf, "m");
    m->changed = true;
    EXPECT_TRUE(Encode(f) == before) << "the same values: kept as read";

    m->present[2] = 1;
    m->values[2 * 3 + 1] = 9.0f;
    host::Lwo2File back = Read(Encode(f));
    const host::VertexMap *got = Find(back.object, kMorf, "m");
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->present, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(got->values[2 * 3 + 1], 9.0f);
    EXPECT_EQ(got->values[0 * 3 + 2], 3.0f);
}

TEST(Lwo2Write, ObjectNoLongerMatchingTheFileIsRefused) {
    host::Lwo2File f = Read(SampleBytes());
    std::vector<uint8_t> out;
    std::string error;
    host::Lwo2File extraLayer = f;
    extraLayer.object.layers.emplace_back();
    EXPECT_FALSE(host::EncodeLwo2(extraLayer, out, error));
    EXPECT_NE(error.find("layers"), std::string::npos) << error;
    host::Lwo2File shortMap = f;
    shortMap.object.maps[0].expand(shortMap.object.pointCount());
    shortMap.object.maps[0].present.pop_back();
    EXPECT_FALSE(host::EncodeLwo2(shortMap, out, error));
    EXPECT_NE(error.find("UVMap"), std::string::npos) << error;
}

TEST(Lwo2Write, FileIsWrittenWholeOrNotAtAll) {
    const fs::path dir = fs::temp_directory_path() / "lwo2_write_whole";
    fs::remove_all(dir);
    fs::create_directories(dir / "blocker");
    std::ofstream(dir / "blocker" / "inside") << "x";
    const fs::path target = dir / "out.lwo";
    std::ofstream(target) << "old";

    host::Lwo2File f = Read(SampleBytes());
    std::string error;
    // Encoding fails: the existing file is untouched.
    host::Lwo2File broken = f;
    broken.object.layers.pop_back();
    EXPECT_FALSE(host::WriteLwo2File(broken, target.string(), error));
    EXPECT_NE(error.find("nothing written"), std::string::npos) << error;
    EXPECT_EQ(Slurp(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The rename fails (a directory is in the way): the directory is untouched.
    EXPECT_FALSE(host::WriteLwo2File(f, (dir / "blocker").string(), error));
    EXPECT_TRUE(fs::exists(dir / "blocker" / "inside"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file is left";
    // Success replaces the file.
    ASSERT_TRUE(host::WriteLwo2File(f, target.string(), error)) << error;
    EXPECT_TRUE(Slurp(target) == f.bytes);
    fs::remove_all(dir);
}

// An object read from a file is written over that same file, twice, and a
// copy made before still encodes as the original.
TEST(Lwo2Write, ObjectReadFromAFileIsWrittenOverIt) {
    const fs::path dir = fs::temp_directory_path() / "lwo2_write_over";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path path = dir / "obj.lwo";
    const std::vector<uint8_t> original = SampleBytes();
    WriteBytes(path, original);

    host::Lwo2File f;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2File(path.string(), f, error)) << error;
    const host::Lwo2File copy = f;
    host::VertexMap *wave = Find(f.object, kMorf, "Wave");
    wave->values[3 * 3 + 1] = 0.25f;
    wave->changed = true;
    const std::vector<uint8_t> expected = Encode(f);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(host::WriteLwo2File(f, path.string(), error)) << error;
        EXPECT_EQ(Slurp(path), expected) << "round " << round;
        EXPECT_TRUE(f.bytes == original) << "the bytes as read are kept";
    }
    EXPECT_TRUE(Encode(copy) == original);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1) << "no temporary file is left";
    fs::remove_all(dir);
}

} // namespace
