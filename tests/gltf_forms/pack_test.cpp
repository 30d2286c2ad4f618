// A glTF document and its buffers packed into one .glb: buffers into the
// binary chunk with the views (and meshopt extension objects) moved with
// them, fallback buffers kept, images read into views by the safe rules.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_pack.h"
#include "host/gltf/gltf_uri.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

TEST(PackGlb, BuffersAndImagesGoIntoTheChunk) {
    static std::atomic<int> counter{0};
    const fs::path folder = fs::temp_directory_path() / ("gltf-pack-" + std::to_string(host::CurrentProcessId()) + "-" +
                                                         std::to_string(counter++));
    fs::create_directories(folder);
    std::ofstream(folder / "tex.png", std::ios::binary) << "PNGDATA";

    const std::vector<uint8_t> a = {1, 2, 3, 4, 5, 6, 7, 8}, c = {9, 10, 11, 12, 13};
    Json doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"uri", "a.bin"}, {"byteLength", 8}},
                     {{"byteLength", 12}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}},
                     {{"uri", host::EncodeDataUri(c.data(), c.size())}, {"byteLength", 5}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 4}, {"byteLength", 4}},
          {{"buffer", 1},
           {"byteLength", 12},
           {"extensions",
            {{"EXT_meshopt_compression",
              {{"buffer", 2}, {"byteOffset", 1}, {"byteLength", 4}, {"byteStride", 4}, {"count", 3}, {"mode", "ATTRIBUTES"}}}}}},
          {{"buffer", 2}, {"byteLength", 5}}}},
        {"images", {{{"uri", "tex.png"}}, {{"uri", "../x.png"}}, {{"uri", "data:image/png;base64,UE5H"}}}},
    };
    std::vector<uint8_t> glb;
    host::MemorySink sink(glb);
    std::string error;
    host::GlbPackNotes notes;
    ASSERT_TRUE(host::PackDocumentAsGlb(doc, {a, {}, c}, {true, false, true}, folder.string(), sink, error, &notes))
        << error;
    fs::remove_all(folder);

    std::string text;
    std::vector<uint8_t> bin;
    ASSERT_TRUE(host::UnpackGlb(glb, text, bin));
    const Json out = Json::parse(text);
    // a.bin at 0, the data: buffer at 8, the image file at 16, the data: image at 24.
    ASSERT_EQ(out["buffers"].size(), 2u);
    EXPECT_EQ(out["buffers"][0], Json({{"byteLength", 27}}));
    EXPECT_FALSE(out["buffers"][1].contains("uri"));
    EXPECT_TRUE(out["buffers"][1]["extensions"]["EXT_meshopt_compression"]["fallback"].get<bool>());
    EXPECT_EQ(out["bufferViews"][0]["buffer"], 0);
    EXPECT_EQ(out["bufferViews"][0]["byteOffset"], 4);
    EXPECT_EQ(out["bufferViews"][1]["buffer"], 1);
    EXPECT_FALSE(out["bufferViews"][1].contains("byteOffset"));
    EXPECT_EQ(out["bufferViews"][1]["extensions"]["EXT_meshopt_compression"]["buffer"], 0);
    EXPECT_EQ(out["bufferViews"][1]["extensions"]["EXT_meshopt_compression"]["byteOffset"], 9);
    EXPECT_EQ(out["bufferViews"][2]["byteOffset"], 8);
    EXPECT_EQ(std::vector<uint8_t>(bin.begin() + 8, bin.begin() + 13), c);
    EXPECT_EQ(out["images"][0], Json({{"bufferView", 3}, {"mimeType", "image/png"}}));
    EXPECT_EQ(out["bufferViews"][3], Json({{"buffer", 0}, {"byteOffset", 16}, {"byteLength", 7}}));
    EXPECT_EQ(std::string(bin.begin() + 16, bin.begin() + 23), "PNGDATA");
    EXPECT_EQ(out["images"][2], Json({{"bufferView", 4}, {"mimeType", "image/png"}}));
    EXPECT_EQ(std::string(bin.begin() + 24, bin.begin() + 27), "PNG");
    // An image whose URI leads out of the folder is never read: it stays a URI, and is told.
    EXPECT_EQ(out["images"][1], Json({{"uri", "../x.png"}}));
    ASSERT_EQ(notes.imagesKept.size(), 1u);
    EXPECT_NE(notes.imagesKept[0].find("climbs out"), std::string::npos) << notes.imagesKept[0];

    // A view naming a buffer the document does not have is refused.
    doc["bufferViews"][0]["buffer"] = 7;
    EXPECT_FALSE(host::PackDocumentAsGlb(doc, {a, {}, c}, {true, false, true}, "", sink, error));
    EXPECT_NE(error.find("bufferViews[0]"), std::string::npos) << error;
}

TEST(PackGlb, MediaTypesByName) {
    EXPECT_EQ(host::ImageMediaType("a.PNG"), "image/png");
    EXPECT_EQ(host::ImageMediaType("sub/b.jpeg"), "image/jpeg");
    EXPECT_EQ(host::ImageMediaType("c.ktx2"), "image/ktx2");
    EXPECT_EQ(host::ImageMediaType("d.tga"), "");
}

} // namespace
