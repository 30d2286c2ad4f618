// glTF files as they come, through the built morphhost program: .gltf with a
// buffer file beside it and with data: URIs, read, run and written back in
// their own form or as one .glb; hostile buffer URIs refused before anything
// is read; quantised and meshopt-compressed files (glTF-Transform's, from
// MORPHTOOLS_GLTF_FIXTURES) read, run, and written still quantised and
// compressed where nothing changed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "fixtures.h"

#include "host/gltf/gltf.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_pack.h"
#include "host/object_file.h"
#include "platform/map_types.h"
#include "tests/morphhost/harness.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// An object file read by the host, its buffer files from its own folder.
host::ObjectFile ReadFile(const std::string &path) {
    host::ObjectFile file;
    std::string error;
    std::FILE *stream = std::fopen(path.c_str(), "rb");
    EXPECT_NE(stream, nullptr) << path;
    if (!stream) return file;
    uint8_t head[4] = {};
    const std::size_t got = std::fread(head, 1, 4, stream);
    std::fseek(stream, 0, SEEK_SET);
    EXPECT_TRUE(host::ReadObjectStream(stream, path, host::ObjectFormatOf(head, got), file, error,
                                       fs::u8path(path).parent_path().u8string()))
        << error;
    std::fclose(stream);
    return file;
}

// Keeps a written file (and the buffer files beside it) for the peer checks.
void Keep(const mhtest::TempDir &dir, const std::string &name, const std::string &as) {
    fs::create_directories(MORPHTOOLS_GLTF_OUTPUTS);
    const fs::path from = fs::u8path(dir.file(name));
    std::string text;
    const std::vector<uint8_t> bytes = mhtest::ReadBytes(from.u8string());
    if (from.extension() == ".gltf") {
        // Its buffer files get names of their own there, and it names them.
        Json doc = Json::parse(std::string(bytes.begin(), bytes.end()));
        for (std::size_t b = 0; b < doc["buffers"].size(); ++b) {
            Json &buffer = doc["buffers"][b];
            if (!buffer.contains("uri") || buffer["uri"].get<std::string>().rfind("data:", 0) == 0) continue;
            const std::string kept = as + "-" + std::to_string(b) + ".bin";
            mhtest::WriteBytes(std::string(MORPHTOOLS_GLTF_OUTPUTS) + "/" + kept,
                               mhtest::ReadBytes((from.parent_path() / fs::u8path(buffer["uri"].get<std::string>())).u8string()));
            buffer["uri"] = kept;
        }
        mhtest::WriteText(std::string(MORPHTOOLS_GLTF_OUTPUTS) + "/" + as + ".gltf", doc.dump(2));
        return;
    }
    mhtest::WriteBytes(std::string(MORPHTOOLS_GLTF_OUTPUTS) + "/" + as + from.extension().u8string(), bytes);
}

// The sample as a .gltf: its buffer in `bin` beside it, or a data: URI.
void WriteSampleGltf(const mhtest::TempDir &dir, const std::string &name, const std::string &bin) {
    std::string json;
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(host::GlbAsGltf(host::BuildSampleGlb(), bin, json, bytes, error)) << error;
    mhtest::WriteText(dir.file(name), json);
    if (!bin.empty()) mhtest::WriteBytes(dir.file(bin), bytes);
}

// Layers, positions and maps equal to the bit (zero values taken for none).
void ExpectSameObject(const host::Object &a, const host::Object &b, const std::string &what) {
    ASSERT_EQ(a.positions.size(), b.positions.size()) << what;
    EXPECT_EQ(std::memcmp(a.positions.data(), b.positions.data(), a.positions.size() * 4), 0) << what;
    ASSERT_EQ(a.maps.size(), b.maps.size()) << what;
    for (const host::VertexMap &map : a.maps) {
        const host::VertexMap *other = b.findMap(map.type, map.name);
        ASSERT_NE(other, nullptr) << what << ": " << map.name;
        for (std::size_t p = 0; p < a.pointCount(); ++p) {
            const float *x = map.valueAt(p), *y = other->valueAt(p);
            const float zero[3] = {0, 0, 0};
            EXPECT_EQ(std::memcmp(x ? x : zero, y ? y : zero, 12), 0) << what << ": " << map.name << " point " << p;
        }
    }
}

const std::vector<std::string> kScaleWave = {"run", "scale", "--map", "Wave", "--scale", "0.5", "--preset", "zero"};

std::vector<std::string> With(std::vector<std::string> args, std::initializer_list<std::string> more) {
    args.insert(args.end(), more);
    return args;
}

TEST(GltfForms, GltfFilesAreRunAndWrittenBackInTheirOwnForm) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), host::BuildSampleGlb());
    WriteSampleGltf(dir, "pair.gltf", "pair.bin");
    WriteSampleGltf(dir, "inline.gltf", "");
    fs::create_directories(fs::u8path(dir.file("other")));
    ASSERT_EQ(mhtest::Morphhost(With(kScaleWave, {"in.glb", "-o", "out.glb"}), dir.path()).status, 0);
    const host::Object expected = ReadFile(dir.file("out.glb")).object();

    const mhtest::Result info = mhtest::Morphhost({"info", "pair.gltf"}, dir.path());
    EXPECT_NE(info.out.find("format: glTF 2.0 JSON (.gltf), buffers in 1 file (pair.bin), 2 meshes"), std::string::npos)
        << info.out;
    EXPECT_NE(mhtest::Morphhost({"info", "inline.gltf"}, dir.path()).out.find("1 buffer as data: URIs"), std::string::npos);

    // A buffer file beside it: the .gltf and a .bin named after the output.
    mhtest::Result r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "other/x.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mhtest::ListDir(dir.file("other")), (std::vector<std::string>{"x.bin", "x.gltf"}));
    const Json written = Json::parse(mhtest::ReadBytes(dir.file("other/x.gltf")));
    EXPECT_EQ(written["buffers"][0]["uri"], "x.bin");
    ExpectSameObject(expected, ReadFile(dir.file("other/x.gltf")).object(), "pair");
    Keep(dir, "other/x.gltf", "forms-pair");

    // data: URIs: one self-contained file.
    r = mhtest::Morphhost(With(kScaleWave, {"inline.gltf", "-o", "inline-out.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(mhtest::Exists(dir.file("inline-out.bin")));
    EXPECT_EQ(Json::parse(mhtest::ReadBytes(dir.file("inline-out.gltf")))["buffers"][0]["uri"].get<std::string>().rfind(
                  "data:application/octet-stream;base64,", 0),
              0u);
    ExpectSameObject(expected, ReadFile(dir.file("inline-out.gltf")).object(), "data: URIs");
    Keep(dir, "inline-out.gltf", "forms-inline");

    // --format glb: one .glb, whatever the form.
    for (const char *input : {"pair.gltf", "inline.gltf"}) {
        r = mhtest::Morphhost(With(kScaleWave, {input, "-o", "packed.glb", "--format", "glb"}), dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<uint8_t> packed = mhtest::ReadBytes(dir.file("packed.glb"));
        ASSERT_TRUE(host::IsGlbHeader(packed.data(), packed.size()));
        ExpectSameObject(expected, ReadFile(dir.file("packed.glb")).object(), input);
    }
    Keep(dir, "packed.glb", "forms-packed");
    // --output-dir names it .glb.
    r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "--output-dir", "glbs", "--format", "glb"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mhtest::ListDir(dir.file("glbs")), (std::vector<std::string>{"pair.glb"}));

    // Written as itself: its own buffer file is rewritten, no file is added.
    const std::vector<uint8_t> oldBin = mhtest::ReadBytes(dir.file("pair.bin"));
    r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "pair.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(mhtest::ReadBytes(dir.file("pair.bin")), oldBin);
    EXPECT_EQ(Json::parse(mhtest::ReadBytes(dir.file("pair.gltf")))["buffers"][0]["uri"], "pair.bin");
    ExpectSameObject(expected, ReadFile(dir.file("pair.gltf")).object(), "in place");
}

// A delete leaves the target's bytes out of a .gltf's buffer too, in a file
// beside it or a data: URI, as it does of a .glb's chunk.
TEST(GltfForms, ADeleteShrinksTheBufferOfAGltf) {
    mhtest::TempDir dir;
    mhtest::WriteBytes(dir.file("in.glb"), host::BuildSampleGlb());
    WriteSampleGltf(dir, "pair.gltf", "pair.bin");
    WriteSampleGltf(dir, "inline.gltf", "");
    ASSERT_EQ(mhtest::Morphhost({"map", "delete", "in.glb", "Wave", "-o", "out.glb"}, dir.path()).status, 0);
    const host::Object expected = ReadFile(dir.file("out.glb")).object();
    mhtest::Result r = mhtest::Morphhost({"map", "delete", "pair.gltf", "Wave", "-o", "pair-out.gltf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(mhtest::ReadBytes(dir.file("pair-out.bin")).size(), mhtest::ReadBytes(dir.file("pair.bin")).size());
    const Json written = Json::parse(mhtest::ReadBytes(dir.file("pair-out.gltf")));
    EXPECT_EQ(written["buffers"][0]["byteLength"], mhtest::ReadBytes(dir.file("pair-out.bin")).size());
    ExpectSameObject(expected, ReadFile(dir.file("pair-out.gltf")).object(), "pair");
    Keep(dir, "pair-out.gltf", "forms-pair-delete");
    r = mhtest::Morphhost({"map", "delete", "inline.gltf", "Wave", "-o", "inline-out.gltf"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_LT(mhtest::ReadBytes(dir.file("inline-out.gltf")).size(), mhtest::ReadBytes(dir.file("inline.gltf")).size());
    ExpectSameObject(expected, ReadFile(dir.file("inline-out.gltf")).object(), "data: URI");
    Keep(dir, "inline-out.gltf", "forms-inline-delete");
}

TEST(GltfForms, ImagesAreCopiedWhereTheyAreNotReachable) {
    mhtest::TempDir dir;
    WriteSampleGltf(dir, "pair.gltf", "pair.bin");
    Json doc = Json::parse(mhtest::ReadBytes(dir.file("pair.gltf")));
    doc["images"] = {{{"uri", "tex/skin.png"}}, {{"uri", "../outside.png"}}, {{"uri", "data:image/png;base64,UE5H"}}};
    mhtest::WriteText(dir.file("pair.gltf"), doc.dump());
    fs::create_directories(fs::u8path(dir.file("tex")));
    fs::create_directories(fs::u8path(dir.file("other")));
    mhtest::WriteText(dir.file("tex/skin.png"), "PNG bytes");
    mhtest::Result r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "other/x.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(mhtest::ReadBytes(dir.file("other/tex/skin.png")), mhtest::ReadBytes(dir.file("tex/skin.png")));
    EXPECT_NE(r.err.find("image 0 ('tex/skin.png') is copied to"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("image 1 ('../outside.png') is not copied: its URI '../outside.png' climbs out"), std::string::npos)
        << r.err;
    EXPECT_EQ(Json::parse(mhtest::ReadBytes(dir.file("other/x.gltf")))["images"], doc["images"]);
    // Once there, an image is not copied again; beside its input, never.
    mhtest::WriteText(dir.file("other/tex/skin.png"), "another");
    r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "other/y.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("is not copied: 'other/tex/skin.png' is already there"), std::string::npos) << r.err;
    EXPECT_EQ(mhtest::ReadBytes(dir.file("other/tex/skin.png")), std::vector<uint8_t>({'a', 'n', 'o', 't', 'h', 'e', 'r'}));
    r = mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "z.gltf"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("image"), std::string::npos) << r.err;
}

TEST(GltfForms, AFailedWriteLeavesTheOldSet) {
    mhtest::TempDir dir;
    WriteSampleGltf(dir, "pair.gltf", "pair.bin");
    ASSERT_EQ(mhtest::Morphhost(With(kScaleWave, {"pair.gltf", "-o", "out.gltf"}), dir.path()).status, 0);
    const std::vector<uint8_t> gltf = mhtest::ReadBytes(dir.file("out.gltf")), bin = mhtest::ReadBytes(dir.file("out.bin"));
    // A second buffer file cannot be written: a folder stands at its name.
    Json doc = Json::parse(mhtest::ReadBytes(dir.file("pair.gltf")));
    doc["buffers"].push_back({{"uri", "pair.bin"}, {"byteLength", 4}});
    mhtest::WriteText(dir.file("two.gltf"), doc.dump());
    fs::create_directories(fs::u8path(dir.file("out-1.bin")) / "x");
    const mhtest::Result r = mhtest::Morphhost(With(kScaleWave, {"two.gltf", "-o", "out.gltf"}), dir.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("output './out-1.bin' is a folder"), std::string::npos) << r.err;
    EXPECT_EQ(mhtest::ReadBytes(dir.file("out.gltf")), gltf);
    EXPECT_EQ(mhtest::ReadBytes(dir.file("out.bin")), bin);
    EXPECT_FALSE(mhtest::Exists(dir.file("out-0.bin")));
}

TEST(GltfForms, HostileBufferUrisAreRefusedBeforeAnythingIsRead) {
    mhtest::TempDir dir, outside;
    fs::create_directories(fs::u8path(dir.file("in")));
    mhtest::WriteBytes(outside.file("secret.bin"), std::vector<uint8_t>(8192, 7));
    const std::string secret = outside.file("secret.bin");
    struct Case {
        std::string uri;
        const char *reason;
    } cases[] = {
        {secret, "absolute path"},
        {"file://" + secret, "scheme 'file'"},
        {"https://example.invalid/a.bin", "scheme 'https'"},
        {"../x.bin", "climbs out"},
        {"sub/%2e%2e/%2E%2E/x.bin", "climbs out"},
        {"leak.bin", "outside the file's folder"},
        {"pair.bin", "fewer than its byteLength"},
        {"data:application/octet-stream;base64,AAAA", "fewer than its byteLength"},
    };
    std::error_code linked;
    fs::create_symlink(fs::u8path(secret), fs::u8path(dir.file("in/leak.bin")), linked);
    std::string json;
    std::vector<uint8_t> bin;
    std::string error;
    ASSERT_TRUE(host::GlbAsGltf(host::BuildSampleGlb(), "pair.bin", json, bin, error));
    mhtest::WriteBytes(dir.file("in/pair.bin"), std::vector<uint8_t>(bin.begin(), bin.end() - 4));
    for (const Case &c : cases) {
        if (linked && c.uri == "leak.bin") continue; // no links here (Wine)
        Json doc = Json::parse(json);
        doc["buffers"][0]["uri"] = c.uri;
        mhtest::WriteText(dir.file("in/hostile.gltf"), doc.dump());
        const mhtest::Result r = mhtest::Morphhost({"info", "in/hostile.gltf"}, dir.path());
        EXPECT_EQ(r.status, 3) << c.uri;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.uri << ": " << r.err;
        EXPECT_NE(r.err.find("buffer 0: "), std::string::npos) << r.err;
    }
    // Standard input has no folder: a file URI cannot be read from it.
    const mhtest::Result r = mhtest::Morphhost({"info", "-"}, dir.path(), dir.file("in/hostile.gltf"));
    EXPECT_EQ(r.status, 3);
}

// ---- quantised and meshopt-compressed files made by glTF-Transform

std::string Fixtures() { return formstest::FixturesFolder(); }

struct Glb {
    Json json;
    std::vector<uint8_t> bin;
};

Glb Unpack(const std::string &path) {
    std::string text;
    Glb glb;
    EXPECT_TRUE(host::UnpackGlb(mhtest::ReadBytes(path), text, glb.bin)) << path;
    glb.json = Json::parse(text);
    return glb;
}

class PackedFixtures : public ::testing::TestWithParam<const char *> {};

TEST_P(PackedFixtures, ChangedTargetsHoldTheExpectedValuesAndTheRestIsKept) {
    if (Fixtures().empty()) GTEST_SKIP() << "MORPHTOOLS_GLTF_FIXTURES is not set (scripts/gltf/make_fixtures.sh)";
    mhtest::TempDir dir;
    std::string name = GetParam();
    const bool khr = name == "khr-meshopt";
    const std::string input = Fixtures() + "/" + (khr ? std::string("sample-meshopt") : name) + ".glb";
    Glb in = Unpack(input);
    if (khr) {
        // The ratified twin of the extension: the same objects under its name.
        std::string text = in.json.dump();
        for (std::size_t at; (at = text.find("EXT_meshopt_compression")) != std::string::npos;) text.replace(at, 3, "KHR");
        in.json = Json::parse(text);
        mhtest::WriteBytes(dir.file("in.glb"), host::PackGlb(in.json.dump(), in.bin, true));
    } else {
        mhtest::WriteBytes(dir.file("in.glb"), mhtest::ReadBytes(input));
    }
    const host::Object before = ReadFile(dir.file("in.glb")).object();
    // As read: what glTF-Transform's own dequantised copy holds.
    const host::Object plain = ReadFile(Fixtures() + "/" + (khr ? std::string("sample-meshopt") : name) + ".dequantized.glb").object();
    for (const host::VertexMap &map : plain.maps)
        for (std::size_t p = 0; p < plain.pointCount(); ++p) {
            const float *a = map.valueAt(p), *b = before.findMap(map.type, map.name)->valueAt(p);
            for (int c = 0; a && b && c < 3; ++c) ASSERT_NEAR(a[c], b[c], 1.2e-7) << map.name << " " << p;
        }

    const mhtest::Result r = mhtest::Morphhost(With(kScaleWave, {"in.glb", "-o", "out.glb", "--layers", "all"}), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const host::Object after = ReadFile(dir.file("out.glb")).object();
    for (const host::VertexMap &map : before.maps) {
        const host::VertexMap *now = after.findMap(map.type, map.name);
        ASSERT_NE(now, nullptr);
        for (std::size_t p = 0; p < before.pointCount(); ++p) {
            const float zero[3] = {0, 0, 0};
            const float *a = map.valueAt(p) ? map.valueAt(p) : zero, *b = now->valueAt(p) ? now->valueAt(p) : zero;
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(b[c], map.name == "Wave" ? a[c] * 0.5f : a[c]) << map.name << " point " << p;
        }
    }
    EXPECT_EQ(std::memcmp(before.positions.data(), after.positions.data(), before.positions.size() * 4), 0);

    // Still quantised, still compressed. Compressed views are kept as they
    // were, with their bytes, and the changed targets get new compressed
    // views. Plain views that no accessor reads any more are left out (the
    // file shrinks), so there every unchanged accessor is checked by its own
    // bytes, wherever its view now sits.
    const Glb out = Unpack(dir.file("out.glb"));
    const Json &inViews = in.json["bufferViews"], &outViews = out.json["bufferViews"];
    const char *extension = khr ? "KHR_meshopt_compression" : "EXT_meshopt_compression";
    const bool compressed = inViews[0].contains("extensions");
    if (compressed) {
        ASSERT_GT(outViews.size(), inViews.size());
        for (std::size_t v = 0; v < inViews.size(); ++v) {
            const Json *e = inViews[v].contains("extensions") ? &inViews[v]["extensions"][extension] : nullptr;
            if (e) {
                const Json &o = outViews[v]["extensions"][extension];
                EXPECT_EQ(o["byteLength"], (*e)["byteLength"]) << v;
                EXPECT_EQ(std::memcmp(&in.bin[(*e).value("byteOffset", 0u)], &out.bin[o.value("byteOffset", 0u)],
                                      (*e)["byteLength"].get<std::size_t>()),
                          0)
                    << "compressed bytes of view " << v;
            } else {
                EXPECT_EQ(outViews[v], inViews[v]) << v;
            }
        }
        for (std::size_t v = inViews.size(); v < outViews.size(); ++v)
            EXPECT_TRUE(outViews[v].contains("extensions")) << "new view " << v;
    } else {
        const Json &inAccessors = in.json["accessors"], &outAccessors = out.json["accessors"];
        ASSERT_EQ(outAccessors.size(), inAccessors.size());
        std::vector<bool> read(outViews.size(), false);
        for (const Json &a : outAccessors)
            if (a.contains("bufferView")) read.at(a["bufferView"].get<std::size_t>()) = true;
        for (std::size_t v = 0; v < read.size(); ++v) EXPECT_TRUE(read[v]) << "view " << v << " is read by nothing";
        std::size_t kept = 0;
        for (std::size_t a = 0; a < inAccessors.size(); ++a) {
            const Json &i = inAccessors[a], &o = outAccessors[a];
            if (o["componentType"] != i["componentType"]) continue; // a changed target, checked by value above
            ++kept;
            EXPECT_EQ(o["count"], i["count"]) << a;
            EXPECT_EQ(o.value("normalized", false), i.value("normalized", false)) << a;
            const std::size_t element = i["type"] == "SCALAR" ? 2 : 6; // indices, or VEC3 of 16-bit components
            const Json &iv = inViews[i["bufferView"].get<std::size_t>()], &ov = outViews[o["bufferView"].get<std::size_t>()];
            const std::size_t iStride = iv.value("byteStride", element), oStride = ov.value("byteStride", element);
            const std::size_t iAt = iv.value("byteOffset", 0u) + i.value("byteOffset", 0u);
            const std::size_t oAt = ov.value("byteOffset", 0u) + o.value("byteOffset", 0u);
            for (std::size_t e = 0; e < i["count"].get<std::size_t>(); ++e)
                ASSERT_EQ(std::memcmp(&in.bin.at(iAt + e * iStride), &out.bin.at(oAt + e * oStride), element), 0)
                    << "accessor " << a << " element " << e;
        }
        EXPECT_EQ(kept, inAccessors.size() - 3); // all but Wave in both of Head's primitives and in Hand
        EXPECT_LT(outViews.size(), inViews.size() + 3) << "the old bytes of the changed targets are left out";
    }
    std::size_t floats = 0;
    for (const Json &a : out.json["accessors"]) floats += a["componentType"] == 5126 && a["type"] == "VEC3";
    EXPECT_GE(floats, 3u); // Wave in both of Head's primitives and in Hand
    // The peers pinned here (glTF-Transform 4.5.1) do not know the ratified
    // KHR_ twin yet: only the EXT_ outputs go to their checks.
    if (!khr) Keep(dir, "out.glb", "forms-" + name);
}

INSTANTIATE_TEST_SUITE_P(GltfTransform, PackedFixtures,
                         ::testing::Values("sample-quantized", "sample-meshopt", "sample-meshopt-medium", "khr-meshopt"),
                         formstest::FixtureTestName);

} // namespace
