// Reading LWO2 files: real files round trip byte for byte, the object model
// holds what the file says, and bad input fails with the chunk and offset.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "helpers.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace lwo2test;
namespace fs = std::filesystem;

namespace {

// Feeds the LWO2 reader installed model files, the committed sample, small files assembled with
// Lwo2Builder and deliberately spoiled bytes, then checks the resulting Lwo2File or error text. A
// successful read is usually followed by encoding and comparing with the input, so a detail the
// object model does not show, such as chunk order or padding, still has to survive. A refused read
// must leave the Lwo2File empty, and one test passes such a file on to the writer. Tests that need
// real paths build their own files in the temporary directory and remove them at the end.
TEST(Lwo2Read, RealFilesRoundTripByteIdentical) {
    const fs::path dir = "/usr/share/assimp/models/LWO/LWO2";
    // Stops here because the iterator below would throw on a missing directory instead of giving
    // this hint.
    ASSERT_TRUE(fs::is_directory(dir)) << dir << " is missing: ctest installs Debian's assimp-testmodels "
                                                 "(tests/lwo2/models.sh)";
    int files = 0;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file()) continue;
        std::vector<uint8_t> bytes = Slurp(e.path());
        // Twelve bytes are the FORM id, its length and the form type, the least an IFF file can
        // hold. Files that are not IFF are passed over, but a FORM of another type is not: it
        // reaches the reader and fails the test there.
        if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "FORM") continue;
        ++files;
        host::Lwo2File f;
        std::string error;
        ASSERT_TRUE(host::ReadLwo2File(e.path().string(), f, error)) << error;
        EXPECT_EQ(f.object.positions.size(), f.object.pointCount() * 3) << e.path();
        std::vector<uint8_t> out;
        ASSERT_TRUE(host::EncodeLwo2(f, out, error)) << e.path() << ": " << error;
        EXPECT_TRUE(out == bytes) << e.path() << " differs after a round trip";
        // Marked changed but holding what was read: still written as read.
        for (host::Layer &l : f.object.layers) l.pointsMoved = true;
        for (host::VertexMap &m : f.object.maps) m.changed = true;
        // `out` still holds the first encoding, so the encoder must replace the contents of its
        // output and not append to them.
        ASSERT_TRUE(host::EncodeLwo2(f, out, error)) << e.path() << ": " << error;
        EXPECT_TRUE(out == bytes) << e.path() << " differs after marking everything changed";
    }
    // Guards against a pass that checked next to nothing, for instance if the filter above skipped
    // nearly all the files.
    EXPECT_GT(files, 30);
}

TEST(Lwo2Read, SampleObjectHoldsLayersPointsAndMaps) {
    host::Lwo2File f;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2File(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo", f, error)) << error;
    host::Object &o = f.object;
    ASSERT_EQ(o.layers.size(), 2u);
    EXPECT_EQ(o.layers[0].number, 1);
    EXPECT_EQ(o.layers[0].name, "Body");
    EXPECT_EQ(o.layers[0].parent, -1);
    EXPECT_EQ(o.layers[0].pointCount, 200u);
    EXPECT_EQ(o.layers[0].polygonCount, 171u);
    EXPECT_FLOAT_EQ(o.layers[0].pivot[1], 0.9f);
    EXPECT_EQ(o.layers[1].name, "Head");
    // The parent is given by layer number, not by index: 1 is "Body", which sits at index 0, while
    // index 1 would be "Head" itself.
    EXPECT_EQ(o.layers[1].parent, 1);
    // Points of all layers share one array in layer order: Body takes 0 to 199, Head 200 to 295,
    // 296 in all. pointLayer maps such an index back to the layer's index, hence the checks on
    // both sides of the border.
    EXPECT_EQ(o.layers[1].firstPoint, 200u);
    EXPECT_EQ(o.layers[1].pointCount, 96u);
    EXPECT_EQ(o.pointCount(), 296u);
    EXPECT_EQ(o.pointLayer[199], 0u);
    EXPECT_EQ(o.pointLayer[200], 1u);

    struct Expect { uint32_t type; const char *name; int dimension; int count; };
    // Counts are over the whole object. "Wave" has 67 values in Body and 32 in Head, 99 together,
    // and "Stretch" has none yet must still exist as a map.
    const Expect maps[] = {
        {0x54585556u, "UVMap", 2, 200}, {0x57474854u, "Stiffness", 1, 60},
        {kMorf, "Bulge", 3, 80},        {kMorf, "Smile", 3, 24},
        {kMorf, "Wave", 3, 99},         {kSpot, "Flat", 3, 96},
        {kSpot, "Tall", 3, 100},        {kMorf, "Stretch", 3, 0},
    };
    for (const Expect &e : maps) {
        // Find turns the map into its dense form, which gives `present` one mark per point for the
        // sum below.
        host::VertexMap *m = Find(o, e.type, e.name);
        ASSERT_NE(m, nullptr) << e.name;
        EXPECT_EQ(m->dimension, e.dimension) << e.name;
        int count = 0;
        for (uint8_t p : m->present) count += p;
        EXPECT_EQ(count, e.count) << e.name;
        // Expanding to the dense form is no edit, so it must leave this flag unset.
        EXPECT_FALSE(m->changed);
    }
    // "Wave" spans both layers: one map, values in each.
    host::VertexMap *wave = Find(o, kMorf, "Wave");
    EXPECT_TRUE(wave->present[0] && wave->present[201] && !wave->present[1]);
    // Values are stored by point, then component: 201 * 3 + 1 is y of point 201, the second point
    // of Head.
    EXPECT_FLOAT_EQ(wave->values[201 * 3 + 1], 0.05f);
    // "Flat" holds absolute positions: the base position with z = 0.
    host::VertexMap *flat = Find(o, kSpot, "Flat");
    EXPECT_EQ(flat->values[250 * 3], o.positions[250 * 3]);
    EXPECT_EQ(flat->values[250 * 3 + 2], 0.0f);

    // The committed file is what the generator makes, and it round trips.
    EXPECT_TRUE(SampleBytes() == f.bytes) << "examples/sample.lwo is stale: rerun samplegen";
    // The maps in the table are dense by now, so this also shows that the form a map is held in
    // does not alter what is written.
    EXPECT_TRUE(Encode(f) == f.bytes);
}

TEST(Lwo2Read, PointsBeforeAnyLayerFormLayerZero) {
    host::Lwo2Builder b;
    const float xyz[6] = {0, 0, 0, 1, 2, 3};
    b.points(xyz, 2);
    // Index 1 counts from the start of the current layer, here the implicit one, so it lands on
    // object point 1 of 3.
    b.vmap("MORF", 3, "m", {1}, {0.5f, 0, 0});
    b.layer(1, "second", kNoPivot, -1);
    b.points(xyz, 1);
    const std::vector<uint8_t> bytes = b.finish();
    host::Lwo2File f = Read(bytes);
    ASSERT_EQ(f.object.layers.size(), 2u);
    EXPECT_EQ(f.object.layers[0].number, 0);
    EXPECT_EQ(f.object.layers[0].pointCount, 2u);
    EXPECT_EQ(f.object.layers[1].firstPoint, 2u);
    // Marks the layer that had no LAYR chunk of its own. The byte comparison at the end holds only
    // if the writer adds none for it.
    EXPECT_EQ(f.implicitLayer, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(Find(f.object, kMorf, "m")->present, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_TRUE(Encode(f) == bytes);
}

TEST(Lwo2Read, DuplicateVmadEntriesAndUnknownChunksAreKept) {
    host::Lwo2Builder b;
    // Stands before the first LAYR and carries no points, so it must not bring a layer zero into
    // being: layers[0] below is still "L".
    b.begin("VMPA"); b.u4(0); b.u4(0); b.end();
    b.layer(2, "L", kNoPivot, 5); // parent names a later layer
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    b.points(xyz, 3);
    const float lo[3] = {-9, -9, -9}, hi[3] = {9, 9, 9}; // disagrees with the points
    b.bbox(lo, hi);
    b.vmap("RGB ", 3, "colour", {0, 2}, {1, 0, 0, 0, 0, 1});
    b.pols("PTCH", {{0, 1, 2}});
    b.begin("VMAD"); b.id4("MORF"); b.u2(3); b.name("m");
    // Each entry is a point index, a polygon index and three values. The same entry is written
    // twice, and both copies must come back from the encoder.
    for (int k = 0; k < 2; ++k) { b.vx(1); b.vx(0); b.f4(1); b.f4(2); b.f4(3); }
    b.end();
    b.begin("ZZZZ"); b.u1(7); b.end(); // odd length: pad byte
    // Number 1 follows number 2, and the layer has no points. Layers stay in file order, so it is
    // expected at index 1.
    b.layer(1, "first", kNoPivot, -1);
    const std::vector<uint8_t> bytes = b.finish();
    host::Lwo2File f = Read(bytes);
    EXPECT_EQ(f.object.layers[0].parent, 5);
    EXPECT_EQ(f.object.layers[0].polygonCount, 1u);
    EXPECT_EQ(f.object.layers[1].number, 1);
    // The type code packs the four letters with the first one highest, so the trailing space of
    // "RGB " is the 0x20 at the end.
    EXPECT_EQ(Find(f.object, 0x52474220u, "colour")->dimension, 3);
    EXPECT_EQ(Find(f.object, kMorf, "m"), nullptr) << "a VMAD does not feed the point maps";
    EXPECT_TRUE(Encode(f) == bytes);
}

// A small valid file whose pieces the bad cases spoil.
std::vector<uint8_t> Tiny(int vmapIndex = 0, int dimension = 3, const char *type = "MORF") {
    // The bad cases count on this layout: 12 bytes of FORM header, LAYR at 12 (26 bytes), PNTS at
    // 38 (8 + 2 * 12 = 32 bytes), VMAP at 70. A longer layer name or another point would shift the
    // offsets they expect.
    host::Lwo2Builder b;
    b.layer(1, "L", kNoPivot, -1);
    const float xyz[6] = {0, 0, 0, 1, 1, 1};
    b.points(xyz, 2);
    b.vmap(type, dimension, "m", {uint32_t(vmapIndex)}, std::vector<float>(std::size_t(dimension), 1.0f));
    return b.finish();
}

TEST(Lwo2Read, BadInputNamesChunkAndOffset) {
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> expect; // substrings of the error
    };
    std::vector<Case> cases;
    {
        std::vector<uint8_t> b = Tiny();
        b[11] = 'B'; // LWOB
        cases.push_back({"not LWO2", b, {"not an LWO2 object", "FORM/LWO2", "byte 0"}});
    }
    {
        std::vector<uint8_t> b = Tiny();
        // The FORM length is left as it was, so it now claims 5 bytes more than there are.
        b.resize(b.size() - 5);
        cases.push_back({"truncated", b, {"FORM chunk at byte 0", "truncated"}});
    }
    {
        std::vector<uint8_t> b = Tiny();
        b[12 + 8 + 18 + 4 + 2] = 0x40; // PNTS length 0x4018 (the LAYR takes 26 bytes)
        cases.push_back({"chunk past end", b, {"PNTS chunk at byte 38", "runs past the end"}});
    }
    // With 2 points the valid indices are 0 and 1, so 2 is the first one out of range.
    cases.push_back({"vmap index", Tiny(2), {"VMAP chunk at byte 70", "point index 2", "past the layer's 2 points"}});
    {
        // The bad index well before the chunk's end (entries from byte 86, 14 bytes each).
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        const float xyz[6] = {0, 0, 0, 1, 1, 1};
        b.points(xyz, 2);
        b.vmap("MORF", 3, "m", {0, 5, 1}, std::vector<float>(9, 1.0f));
        cases.push_back({"vmap index inside", b.finish(), {"VMAP chunk at byte 70", "point index 5 at byte 100"}});
    }
    cases.push_back({"morph dimension", Tiny(0, 2), {"VMAP chunk at byte 70", "dimension 2, not 3"}});
    cases.push_back({"spot dimension", Tiny(0, 4, "SPOT"), {"VMAP chunk at byte 70", "SPOT", "dimension 4"}});
    {
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        // 14 bytes of payload: one whole point of 12 and 2 bytes left over.
        b.begin("PNTS"); b.u4(0); b.u4(0); b.u4(0); b.u2(0); b.end();
        cases.push_back({"pnts length", b.finish(), {"PNTS chunk at byte 38", "not a multiple of 12"}});
    }
    {
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        const float xyz[6] = {0, 0, 0, 1, 1, 1};
        b.points(xyz, 2);
        b.pols("FACE", {{0, 1, 7}});
        cases.push_back({"pols index", b.finish(), {"POLS chunk at byte 70", "point index 7"}});
    }
    {
        // The same in a polygon well before the chunk's end (vertices from byte 84).
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        const float xyz[6] = {0, 0, 0, 1, 1, 1};
        b.points(xyz, 2);
        b.pols("FACE", {{0, 1, 7}, {0, 1, 1}, {1, 0, 1}});
        cases.push_back({"pols index inside", b.finish(), {"POLS chunk at byte 70", "point index 7 at byte 88"}});
    }
    {
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        const float xyz[6] = {0, 0, 0, 1, 1, 1};
        b.points(xyz, 2);
        // The entry has its 2-byte index and one float, 6 of the 14 bytes that dimension 3 calls
        // for. It starts at 70 + 8 + 4 + 2 + 2 = 86, after the chunk header, type, dimension and
        // padded name.
        b.begin("VMAP"); b.id4("MORF"); b.u2(3); b.name("m"); b.vx(0); b.f4(1); b.end();
        cases.push_back({"cut entry", b.finish(), {"VMAP chunk at byte 70", "entry at byte 86", "cut off"}});
    }
    {
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        const float xyz[6] = {0, 0, 0, 1, 1, 1};
        b.points(xyz, 2);
        b.vmap("WGHT", 1, "w", {0}, {1});
        // Same type and name as the chunk before, so both belong to one map, which can have only
        // one dimension. The first chunk is 16 + 2 + 4 = 22 bytes long, which puts this one at 92.
        b.vmap("WGHT", 2, "w", {1}, {1, 1});
        cases.push_back({"dimension mismatch", b.finish(), {"VMAP chunk at byte 92", "dimension 2 here but 1"}});
    }
    {
        // A tiny chunk asking for a huge dense map must not allocate it.
        host::Lwo2Builder b;
        b.layer(1, "L", kNoPivot, -1);
        std::vector<float> xyz(3 * 5000, 0.0f);
        b.points(xyz.data(), 5000);
        // Held densely, this would be 5000 * 60000 floats, about 1.2 GB, although the chunk lists
        // no entry at all. The PNTS chunk of 8 + 60000 bytes puts it at 60046.
        b.begin("VMAP"); b.id4("TXUV"); b.u2(60000); b.name("huge"); b.end();
        cases.push_back({"huge dimension", b.finish(), {"VMAP chunk at byte 60046", "more memory"}});
    }
    {
        std::vector<uint8_t> b = Tiny();
        b.resize(12 + 5); // FORM length still says more
        // 9 is the 4 bytes of the form type plus the 5 left of the LAYR header. The FORM length
        // now agrees with the file size, so the check for a truncated FORM passes and the reader
        // gets as far as the chunk header, which needs 8 bytes.
        b[4] = 0; b[5] = 0; b[6] = 0; b[7] = 9;
        cases.push_back({"cut header", b, {"truncated chunk header at byte 12"}});
    }

    for (const Case &c : cases) {
        host::Lwo2File f;
        std::string error;
        EXPECT_FALSE(host::ReadLwo2Bytes(c.bytes, f, error)) << c.what;
        for (const std::string &s : c.expect) EXPECT_NE(error.find(s), std::string::npos) << c.what << ": " << error;
        // Callers may reuse the file after a failure, so nothing read before the bad chunk may
        // remain in it.
        EXPECT_TRUE(f.object.layers.empty() && f.chunks.empty() && f.bytes.empty()) << c.what;
    }
}

// Any one byte of a small file spoiled: the reader either fails with a
// message and an empty object, or reads it, and then writes it back as read.
TEST(Lwo2Read, EverySpoiledByteReadsCleanlyOrFails) {
    host::Lwo2Builder b;
    b.tags({"S"});
    b.layer(1, "L", kNoPivot, 0);
    const float xyz[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    b.points(xyz, 3);
    const float lo[3] = {0, 0, 0}, hi[3] = {1, 1, 0};
    b.bbox(lo, hi);
    b.vmap("MORF", 3, "m", {0, 2}, {1, 2, 3, 4, 5, 6});
    b.vmap("TXUV", 2, "uv", {1}, {0.5f, 0.5f});
    b.pols("FACE", {{0, 1, 2}});
    b.ptag("SURF", {{0, 0}});
    const std::vector<uint8_t> good = b.finish();
    int failed = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (uint8_t v : {uint8_t(0x00), uint8_t(0xFF), uint8_t(0x7F), uint8_t(good[at] ^ 1)}) {
            std::vector<uint8_t> bytes = good;
            bytes[at] = v;
            host::Lwo2File f;
            std::string error;
            if (!host::ReadLwo2Bytes(bytes, f, error)) {
                ++failed;
                EXPECT_FALSE(error.empty()) << "byte " << at;
                EXPECT_TRUE(f.object.layers.empty() && f.chunks.empty()) << "byte " << at;
                continue;
            }
            std::vector<uint8_t> out;
            ASSERT_TRUE(host::EncodeLwo2(f, out, error)) << "byte " << at << ": " << error;
            EXPECT_TRUE(out == bytes) << "byte " << at << " = " << int(v) << " does not round trip";
        }
    // Shows that the spoiled bytes reached the refusal branch at all.
    EXPECT_GT(failed, 0);
}

TEST(Lwo2Read, FailedReadWritesNothing) {
    const fs::path dir = fs::temp_directory_path() / ("lwo2_failed_read_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    // Clears what an aborted run may have left, since the entries of this folder are counted
    // below.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path bad = dir / "bad.lwo", target = dir / "out.lwo";
    {
        // Index 9 in a layer of 2 points makes the read fail late, after the layer and its points
        // were parsed.
        WriteBytes(bad, Tiny(9));
        std::ofstream(target, std::ios::binary) << "keep me";
    }
    host::Lwo2File f;
    std::string error;
    ASSERT_FALSE(host::ReadLwo2File(bad.string(), f, error));
    EXPECT_NE(error.find(bad.string()), std::string::npos) << error;
    // The failed read left `f` empty, and the writer must refuse that before it touches the
    // target.
    EXPECT_FALSE(host::WriteLwo2File(f, target.string(), error));
    EXPECT_EQ(Slurp(target), (std::vector<uint8_t>{'k', 'e', 'e', 'p', ' ', 'm', 'e'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2) << "no temporary file is left";
    EXPECT_FALSE(host::ReadLwo2File((dir / "missing.lwo").string(), f, error));
    EXPECT_NE(error.find("missing.lwo"), std::string::npos);
    fs::remove_all(dir);
}

// The object holds the file's bytes as they were when read: cutting the file
// short afterwards (as another program may) changes nothing of what is held.
TEST(Lwo2Read, FileCutShortAfterReadingLeavesTheObjectWhole) {
    const fs::path path = fs::temp_directory_path() / ("lwo2_cut_" + std::to_string(host::CurrentProcessId()) + ".lwo");
    const std::vector<uint8_t> original = SampleBytes();
    WriteBytes(path, original);
    host::Lwo2File f;
    std::string error;
    ASSERT_TRUE(host::ReadLwo2File(path.string(), f, error)) << error;
    // 16 bytes keep the FORM header and the first chunk id only, so an object that went back to
    // the file for its data could not encode the original.
    fs::resize_file(path, 16);
    EXPECT_TRUE(Encode(f) == original);
    fs::remove(path);
}

// What is not a regular file is refused by path, saying what it is, without
// waiting for a writer; a stream is read on purpose through ReadLwo2Stream.
TEST(Lwo2Read, OnlyRegularFilesAreReadByPath) {
    const fs::path dir = fs::temp_directory_path() / ("lwo2_kinds_" + std::to_string(host::CurrentProcessId()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    host::Lwo2File f;
    std::string error;
    EXPECT_FALSE(host::ReadLwo2File(dir.string(), f, error));
    EXPECT_NE(error.find("is a folder"), std::string::npos) << error;
#ifndef _WIN32
    const fs::path fifo = dir / "fifo.lwo";
    // A plain open of a FIFO for reading blocks until a writer appears, and there is none here: a
    // reader that did so would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(host::ReadLwo2File(fifo.string(), f, error));
    EXPECT_NE(error.find("is a FIFO, not a regular file"), std::string::npos) << error;
    EXPECT_FALSE(host::ReadLwo2File("/dev/null", f, error));
    EXPECT_NE(error.find("is a device"), std::string::npos) << error;
#endif
    const std::vector<uint8_t> sample = SampleBytes();
    const fs::path file = dir / "sample.lwo";
    WriteBytes(file, sample);
    std::FILE *stream = std::fopen(file.string().c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(host::ReadLwo2Stream(stream, "-", f, error)) << error;
    // The stream stays with the caller: ReadLwo2Stream must not close it, or this would close it a
    // second time.
    std::fclose(stream);
    EXPECT_TRUE(f.bytes == sample);
    EXPECT_TRUE(Encode(f) == sample);
    std::FILE *empty = std::fopen(file.string().c_str(), "rb");
    ASSERT_NE(empty, nullptr);
    // Reading starts at the current position, so a stream at its end gives no bytes. The error
    // must begin with the name passed in, here "-".
    std::fseek(empty, 0, SEEK_END);
    EXPECT_FALSE(host::ReadLwo2Stream(empty, "-", f, error));
    std::fclose(empty);
    EXPECT_EQ(error.rfind("-: not an LWO2 object", 0), 0u) << error;
    fs::remove_all(dir);
}

// Maps holding values on few of the points are held compact, their memory
// following their values: an object of 10,000 points with 80 morphs of 20
// points each reads whole. Entries out of order, or listing a point twice
// (the value listed last counts), are put in point order; a map on most of
// the points is held dense.
TEST(Lwo2Read, SparseMapsAreHeldCompactInPointOrder) {
    host::Lwo2File many = Read(host::BuildSpreadObject(1, 10000, 80, 20));
    ASSERT_EQ(many.object.maps.size(), 80u);
    std::size_t held = 0;
    for (const host::VertexMap &m : many.object.maps) {
        // Dense, the 80 maps would take 80 * 10000 * 3 floats; compact, they hold 1600 entries of
        // 3 floats.
        EXPECT_TRUE(m.compact && m.values.empty() && m.present.empty()) << m.name;
        held += m.heldPoints.size();
    }
    EXPECT_EQ(held, 80u * 20);
    // Looked up with findMap, because the Find helper would expand the map and lose the compact
    // form under test.
    const host::VertexMap &m7 = *many.object.findMap(kMorf, "m7");
    // Map m7 has its 20 values up to point 7 * 20 + 19 = 159, whose y is 19; point 160 has none
    // and gives null.
    ASSERT_NE(m7.valueAt(7 * 20 + 19), nullptr);
    EXPECT_EQ(m7.valueAt(7 * 20 + 19)[1], 19.0f);
    EXPECT_EQ(m7.valueAt(7 * 20 + 20), nullptr);

    host::Lwo2Builder b;
    b.layer(1, "L", kNoPivot, -1);
    std::vector<float> xyz(3 * 10, 0.0f);
    b.points(xyz.data(), 10);
    b.vmap("MORF", 3, "m", {5, 2, 8}, {5, 5, 5, 2, 2, 2, 8, 8, 8});
    // A second chunk of the same map: its value for point 2 replaces the one above, and heldPoints
    // still lists 2 once.
    b.vmap("MORF", 3, "m", {2}, {7, 7, 7});
    // 5 of the 10 points are enough for the dense form, while the 3 of "m" are not.
    b.vmap("WGHT", 1, "most", {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1});
    const std::vector<uint8_t> bytes = b.finish();
    host::Lwo2File f = Read(bytes);
    const host::VertexMap &m = *f.object.findMap(kMorf, "m");
    ASSERT_TRUE(m.compact);
    EXPECT_EQ(m.heldPoints, (std::vector<uint32_t>{2, 5, 8}));
    EXPECT_EQ(m.valueAt(2)[0], 7.0f);
    EXPECT_EQ(m.valueAt(5)[2], 5.0f);
    EXPECT_FALSE(f.object.findMap(0x57474854u, "most")->compact);
    EXPECT_TRUE(Encode(f) == bytes) << "unchanged: written as read";
}

} // namespace
