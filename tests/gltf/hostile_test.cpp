// Hostile .glb files through morphhost: each one either reads as it should
// (a command's output then equals the same command's output on the object's
// LWO2 twin, and every accessor the write did not rewrite reads the same
// bytes) or is refused with status 3, a message naming the cause, and
// nothing written.
#include <cctype>
#include <cstring>
#include <filesystem>

#include "helpers.h"
#include "tests/morphhost/harness.h"

namespace gltftest {
namespace {

// Derives a table of broken or unusual .glb files, most of them from one sample, runs morphhost on
// each and checks what comes out. Helpers patch words of the container, swap its JSON text or
// fetch the bytes behind an accessor, and the table pairs each file with a command and a refusal
// text or null. The first test empties its directory for each row; a refused file must leave only
// the input behind, while a readable one is compared with its LWO2 twin after the same command.
// The second test covers files of about 4 GiB, grown by resizing instead of writing the data.
void PutU32(std::vector<uint8_t> &bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = uint8_t(v >> (8 * i));
}
// Reads little-endian, the byte order of a .glb, whatever the host's own order. The caller must
// make sure that four bytes follow `at`, since there is no bounds check.
uint32_t U32(const std::vector<uint8_t> &bytes, std::size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(bytes[at + std::size_t(i)]) << (8 * i);
    return v;
}

// The binary chunk's header of a .glb (right after its JSON chunk).
std::size_t BinChunkAt(const std::vector<uint8_t> &glb) { return 20 + U32(glb, 12); }

// A .glb with its JSON text replaced by `text` (the binary chunk kept).
std::vector<uint8_t> WithJsonText(const std::vector<uint8_t> &glb, const std::string &text) {
    // The text goes into the new file as it is, without passing through a Json value, so it may be
    // something the JSON library would not build or print. EXPECT is used because ASSERT cannot
    // return from a function that has a result.
    std::string json;
    std::vector<uint8_t> bin;
    EXPECT_TRUE(host::UnpackGlb(glb, json, bin));
    return host::PackGlb(text, bin);
}

// The sample's JSON text with `member` (a JSON text) added as its "extras".
std::string WithExtras(const std::vector<uint8_t> &glb, const std::string &member) {
    // The dump ends in the root object's closing brace, which is cut off and put back after the
    // new member. The leading comma relies on the root having other members already. `member` is
    // spliced in as text, so a very deep or very long one is never built as a Json value here.
    std::string text = JsonOf(glb).dump();
    text.pop_back();
    return text + ",\"extras\":" + member + "}";
}

// The bytes an accessor reads, per part (dense, sparse indices, sparse
// values), as this test computes them for the types the fixtures use.
std::vector<std::vector<uint8_t>> AccessorBytes(const Json &json, const std::vector<uint8_t> &bin, std::size_t i) {
    // Gives up to three parts: one for a dense accessor, two for one that is only sparse, three
    // for both and none for neither. Views are resolved through the `json` passed in, so the same
    // accessor can be compared between two files even if its view lies elsewhere in one of them.
    const Json &a = json["accessors"][i];
    // Takes the view's index as JSON and adds the accessor's own offset to the view's start. The
    // view's byteLength is not consulted, so the range must lie inside `bin`.
    auto part = [&](const Json &view, uint64_t offset, uint64_t length) {
        const Json &v = json["bufferViews"][view.get<std::size_t>()];
        const uint64_t start = v.value("byteOffset", uint64_t(0)) + offset;
        return std::vector<uint8_t>(bin.begin() + std::ptrdiff_t(start), bin.begin() + std::ptrdiff_t(start + length));
    };
    // Elements are either VEC3 floats of 12 bytes or taken as 4 bytes wide; a fixture with another
    // element size would need a case of its own.
    const uint64_t element = a["type"] == "VEC3" ? 12 : 4;
    std::vector<std::vector<uint8_t>> parts;
    if (a.contains("bufferView")) {
        // Without a byteStride the elements are packed, so the stride is the element size. The
        // last element has no padding after it: 30 elements of 12 bytes at stride 16 span 16 * 29
        // + 12 = 476 bytes, not 480. The count must be at least 1, because the subtraction is
        // unsigned.
        const uint64_t stride = json["bufferViews"][a["bufferView"].get<std::size_t>()].value("byteStride", element);
        parts.push_back(part(a["bufferView"], a.value("byteOffset", uint64_t(0)),
                             stride * (a["count"].get<uint64_t>() - 1) + element));
    }
    // Indices are read as 4 bytes each and values as 12 each, so 10 sparse entries give parts of
    // 40 and 120 bytes.
    if (a.contains("sparse")) {
        const Json &s = a["sparse"];
        const uint64_t n = s["count"].get<uint64_t>();
        parts.push_back(part(s["indices"]["bufferView"], s["indices"].value("byteOffset", uint64_t(0)), n * 4));
        parts.push_back(part(s["values"]["bufferView"], s["values"].value("byteOffset", uint64_t(0)), n * 12));
    }
    return parts;
}

// Every accessor and image of `before` that `after` names unchanged reads the same bytes.
void ExpectUntouchedKept(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after) {
    // `text` is used for both files in turn, so the first must be parsed before the second is
    // unpacked. A failing ASSERT leaves only this helper; the calling test goes on.
    std::string text;
    std::vector<uint8_t> binBefore, binAfter;
    ASSERT_TRUE(host::UnpackGlb(before, text, binBefore));
    const Json a = Json::parse(text);
    ASSERT_TRUE(host::UnpackGlb(after, text, binAfter));
    const Json b = Json::parse(text);
    // Accessors are matched by index, so one that was rewritten must have a different JSON entry
    // to be skipped. An equal entry promises equal data, and the bytes behind it are then compared
    // through each file's own views.
    for (std::size_t i = 0; i < a["accessors"].size(); ++i)
        if (b["accessors"][i] == a["accessors"][i]) {
            EXPECT_EQ(AccessorBytes(b, binAfter, i), AccessorBytes(a, binBefore, i)) << "accessor " << i;
        }
    // The `contains` check comes first because operator[] on a const Json must not be used with a
    // missing key.
    for (std::size_t i = 0; a.contains("images") && i < a["images"].size(); ++i) {
        const Json &v = a["bufferViews"][a["images"][i]["bufferView"].get<std::size_t>()];
        // The offset comes from the file before the write and is used in both chunks, so an image
        // must keep its place as well as its bytes.
        const auto at = std::ptrdiff_t(v.value("byteOffset", 0)), length = std::ptrdiff_t(v["byteLength"].get<int>());
        EXPECT_TRUE(std::equal(binBefore.begin() + at, binBefore.begin() + at + length, binAfter.begin() + at))
            << "image " << i;
    }
}

// The command of each row that names no other. Multiplying by -2 alters every value of "Smile"
// that is not zero, which the test needs: a readable row must give an output that differs from its
// input.
const std::vector<std::string> kMirrorSmile = {
    "MorphModAnyAxis", "--select", "all", "--panel",
    "set map \"Smile\"; set operation multi; set force off; set factor-x -2; set factor-y -2; set factor-z -2; accept"};
const std::vector<std::string> kScaleBase = {
    "Scale_Morph", "--panel", "set 0x8002 \"Smile\"; set 0x8008 2; set 0x8003 \"ゼロ\"; set 0x8005 1; accept"};
const std::vector<std::string> kAddFistToHead = {
    "MorphModAnyAxis", "--select", "0-9", "--panel",
    "set #0 \"Fist\"; set #2 0; set #4 0; set #14 0.5; accept"};

// Only the fuzz files cut to their header's length use this one; it works on the map "Morph1"
// where the default command works on "Smile".
const std::vector<std::string> kNegateMorph1 = {
    "MorphModAnyAxis", "--select", "all", "--panel",
    "set map \"Morph1\"; set operation multi; set force off; set factor-x -1; set factor-y -1; set factor-z -1; accept"};

// Rows are filled by position in braces, so the order of the members matters. A row that stops
// after `refusal` gets the default command.
struct Row {
    // Shown in the trace of a failing row and, for files that read, turned into the names of the
    // kept outputs, so labels should stay distinct after FileLabel has replaced their punctuation.
    std::string label;
    std::vector<uint8_t> glb;
    const char *refusal; // a text of the message; null: the file reads
    std::vector<std::string> command = kMirrorSmile;
};

// Each edit starts from an unchanged copy of the sample, so rows do not affect each other and each
// carries just its own defect. The accessor, view and mesh numbers below are positions in that
// sample; a change to its layout means going through them again.
std::vector<Row> HostileRows() {
    const std::vector<uint8_t> sample = host::BuildSampleGlb();
    // `edit` hands over the JSON and the binary chunk, `json` the JSON alone; the function type
    // picks the overload of Edited.
    auto edit = [&](const std::function<void(Json &, std::vector<uint8_t> &)> &fn) { return Edited(sample, fn); };
    auto json = [&](const std::function<void(Json &)> &fn) { return Edited(sample, fn); };
    // The sample with the first POSITION's view meshopt-compressed, its
    // "compressed" bytes the start of the chunk (no meshopt data), decoding
    // into a fallback buffer; then `fn`.
    auto meshopt = [&](const std::function<void(Json &)> &fn) {
        // `fn` runs last, so a row can spoil one member of an otherwise complete description. View
        // 0 is replaced as a whole and keeps none of its earlier members.
        return Edited(sample, [fn](Json &j) {
            j["extensionsUsed"] = {"EXT_meshopt_compression"};
            // The sample has one buffer, so this becomes buffer 1, the one the view below names.
            j["buffers"].push_back({{"byteLength", 360}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}});
            // The sizes agree before `fn` runs: 30 elements of 12 bytes make the view's 360. A
            // count of 31 would decode to 372 and is refused for that.
            j["bufferViews"][0] = {{"buffer", 1}, {"byteLength", 360}, {"byteStride", 12},
                                   {"extensions", {{"EXT_meshopt_compression", {{"buffer", 0}, {"byteLength", 100}, {"byteStride", 12},
                                                                                {"count", 30}, {"mode", "ATTRIBUTES"}}}}}};
            fn(j);
        });
    };
    // Overwrites one 32-bit word and repairs nothing else, so the file disagrees with itself at
    // just that place. Offset 8 is the file's total length, 12 the JSON chunk's length.
    auto patched = [&](std::size_t at, uint32_t v) {
        std::vector<uint8_t> g = sample;
        PutU32(g, at, v);
        return g;
    };
    // `bin` is where the binary chunk's length field stands, so patching at `bin` changes that
    // length.
    const std::size_t bin = BinChunkAt(sample), size = sample.size();
    // The sparse indices of "Blink" on the first primitive (view 4: 10 indices 0, 3, 6, ...).
    auto sparseIndex = [&](std::size_t k, uint32_t v) {
        // Only the binary chunk changes. Setting entry 9 to 30 replaces the last index, 27, by the
        // accessor's count, one past the last valid index; setting entry 1 to 9 gives 0, 9, 6,
        // where the 6 is what fails to follow; setting entry 1 to 0 gives a repeat.
        return edit([=](Json &j, std::vector<uint8_t> &b) {
            PutU32(b, j["bufferViews"][4]["byteOffset"].get<std::size_t>() + 4 * k, v);
        });
    };
    // Accessor `accessor` on a new view of `length` bytes from the start of view `view`.
    auto overlapping = [&](int view, int length, int accessor) {
        // Two views then cover the same bytes under different indices, so comparing view numbers
        // alone would not show the overlap. The new view's index is read after the push, as size()
        // - 1.
        return json([=](Json &j) {
            j["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", j["bufferViews"][view]["byteOffset"]}, {"byteLength", length}});
            j["accessors"][accessor]["bufferView"] = j["bufferViews"].size() - 1;
        });
    };
    // Appends a well-formed second chunk of 12 bytes: a length of 4, the type BIN and four data
    // bytes.
    std::vector<uint8_t> twoBins = sample;
    const std::vector<uint8_t> extra = {4, 0, 0, 0, 'B', 'I', 'N', 0, 1, 2, 3, 4};
    twoBins.insert(twoBins.end(), extra.begin(), extra.end());
    // The header's length has to grow with the file, or the row would be refused for a wrong
    // length before its second chunk mattered.
    PutU32(twoBins, 8, uint32_t(twoBins.size()));

    // The refusal texts are looked for inside the message, so they need only the part that
    // identifies the cause. Many rows come in pairs on either side of a limit, such as 16 * 29 +
    // 11 bytes, which is refused, and 16 * 29 + 12, which reads.
    std::vector<Row> rows = {
        // The container.
        {"header length past the file", patched(8, uint32_t(size + 4)), "the header gives a length of"},
        {"header length short of the file", patched(8, uint32_t(size - 4)), "the header gives a length of"},
        {"JSON chunk past the file", patched(12, 0x7FFFFFF0u), "runs past the end of the file"},
        {"binary chunk 8 bytes past the file", patched(bin, U32(sample, bin) + 8), "runs past the end of the file"},
        {"binary chunk 1 byte past the file", patched(bin, U32(sample, bin) + 1), "runs past the end of the file"},
        {"two binary chunks", twoBins, "a second binary chunk"},
        // Views and buffers.
        {"view past its buffer", json([](Json &j) { j["bufferViews"][17]["byteLength"] = j["bufferViews"][17]["byteLength"].get<int>() + 4; }),
         "bufferViews[17].byteLength"},
        {"buffer longer than the binary chunk", json([](Json &j) { j["buffers"][0]["byteLength"] = j["buffers"][0]["byteLength"].get<int>() + 4; }),
         "more than the binary chunk holds"},
        {"view on a buffer that does not exist", json([](Json &j) { j["bufferViews"][3]["buffer"] = 1; }), "bufferViews[3].buffer: 1 is not an integer in range"},
        // Accessors within their views.
        {"accessor one byte past its view", json([](Json &j) { j["bufferViews"][3]["byteLength"] = 359; }), "run past the end of buffer view 3"},
        {"accessor exactly at its view's end", json([](Json &j) { j["bufferViews"][3]["byteLength"] = 372; j["accessors"][3]["byteOffset"] = 12; }),
         nullptr},
        {"strided accessor one byte past its view", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 16; j["bufferViews"][3]["byteLength"] = 16 * 29 + 11; }),
         "run past the end of buffer view 3"},
        {"strided accessor exactly at its view's end", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 16; j["bufferViews"][3]["byteLength"] = 16 * 29 + 12; }),
         nullptr},
        {"stride below the element size", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 8; }), "is less than the 12-byte elements"},
        {"stride not a multiple of 4", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 14; }), "byteStride: 14 is not a multiple of 4"},
        {"stride of 1e300", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 1e300; }), "bufferViews[3].byteStride: 1e+300 is not an integer in range"},
        {"count times stride beyond 32 bits", json([](Json &j) { j["bufferViews"][3]["byteStride"] = 252; j["accessors"][3]["count"] = 4294967295u; }),
         "run past the end of buffer view 3"},
        {"count of 2^32", json([](Json &j) { j["accessors"][3]["count"] = 4294967296u; }), "accessors[3].count: 4294967296 is not an integer in range"},
        {"offset not aligned", json([](Json &j) { j["accessors"][12]["count"] = 15; j["accessors"][12]["byteOffset"] = 2; }),
         "accessors[12].byteOffset: 2 does not align"},
        // Sparse parts.
        {"sparse index equal to the count", sparseIndex(9, 30), "index 30 is beyond the accessor's count of 30"},
        {"sparse indices unsorted", sparseIndex(1, 9), "index 6 does not follow 9"},
        {"sparse index repeated", sparseIndex(1, 0), "index 0 does not follow 0"},
        {"sparse count above the accessor's", json([](Json &j) { j["accessors"][4]["sparse"]["count"] = 31; }), "accessors[4].sparse.count: 31 is not an integer in range"},
        {"sparse indices past their view", json([](Json &j) { j["accessors"][4]["sparse"]["count"] = 11; }), "accessors[4].sparse.indices: 44 bytes"},
        {"sparse values and indices at different offsets of one view", json([](Json &j) {
             // One view now holds both parts: ten 4-byte indices in bytes 0 to 39, then ten
             // 12-byte values from 40 up to 160.
             j["bufferViews"][4]["byteLength"] = 160;
             j["accessors"][4]["sparse"]["values"] = {{"bufferView", 4}, {"byteOffset", 40}};
         }),
         nullptr, {"MorphModAnyAxis", "--select", "all", "--panel", "set map \"Blink\"; set operation multi; set x off; set y off; set force off; set factor-z 3; accept"}},
        // Meshes: every index an integer in range, one model for reading and writing.
        {"POSITION 1e20", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 1e20; }),
         "meshes[0].primitives[0].attributes.POSITION: 1e+20 is not an integer in range"},
        {"POSITION \"x\"", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = "x"; }),
         "attributes.POSITION: \"x\" is not an integer in range"},
        {"POSITION true", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = true; }),
         "attributes.POSITION: true is not an integer in range"},
        {"POSITION 0.0", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 0.0; }),
         "attributes.POSITION: 0.0 is not an integer in range"},
        {"POSITION 4294967296", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 4294967296u; }),
         "attributes.POSITION: 4294967296 is not an integer in range"},
        {"POSITION -1", json([](Json &j) { j["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = -1; }),
         "attributes.POSITION: -1 is not an integer in range (0 to 15)"},
        {"target index past the accessors", json([](Json &j) { j["meshes"][0]["primitives"][0]["targets"][0]["POSITION"] = 16; }),
         "targets[0].POSITION: 16 is not an integer in range (0 to 15)"},
        {"attributes misspelled", json([](Json &j) {
             // Copying and then erasing renames the member, so the file has an unknown key and
             // lacks the required one.
             Json &p = j["meshes"][0]["primitives"][0];
             p["atributes"] = p["attributes"];
             p.erase("attributes");
         }),
         "meshes[0].primitives[0].attributes is missing"},
        {"node naming a mesh that does not exist", json([](Json &j) { j["nodes"][0]["mesh"] = 2; }), "nodes[0].mesh: 2 is not an integer in range (0 to 1)"},
        {"a target whose count differs from its POSITION", json([](Json &j) { j["accessors"][3]["count"] = 29; }),
         "has 29 elements, the primitive's other attributes 30"},
        {"an empty target object", json([](Json &j) { j["meshes"][0]["primitives"][1]["targets"][0] = Json::object(); }), nullptr},
        {"primitives sharing POSITION but not targets", json([](Json &j) {
             // Both primitives now name the same attribute accessors while each keeps its own
             // target list.
             j["meshes"][0]["primitives"][1]["attributes"] = j["meshes"][0]["primitives"][0]["attributes"];
         }),
         nullptr, kScaleBase},
        {"an accessor shared by two meshes when one changes", json([](Json &j) {
             // The copy names the same accessors as mesh 1. The command is limited to one layer,
             // so a write in place would change the other mesh too, and the comparison with the
             // twin would show it.
             j["meshes"].push_back(j["meshes"][1]);
             j["meshes"][2]["name"] = "Copy";
         }),
         nullptr, {"MorphModAnyAxis", "--layers", "2", "--select", "all", "--panel",
                   "set map \"Wave\"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept"}},
        {"a view shared by two accessors when one changes", json([](Json &j) {
             // Smile and Wave of the first primitive in one view, each at its own offset.
             const int start = j["bufferViews"][3]["byteOffset"].get<int>(), wave = j["bufferViews"][6]["byteOffset"].get<int>();
             // The view is stretched to the end of Wave's 360 bytes. With Smile at 1000 and Wave
             // at 2000, say, it would be 1360 bytes long and Wave's accessor would start 1000
             // bytes into it.
             j["bufferViews"][3]["byteLength"] = wave + 360 - start;
             // glTF requires a stated stride on a vertex attribute view that several accessors
             // use, even when the elements are packed.
             j["bufferViews"][3]["byteStride"] = 12;
             j["accessors"][5]["bufferView"] = 3;
             j["accessors"][5]["byteOffset"] = wave - start;
         }),
         nullptr},
        {"a target added to a mesh with a primitive without points", json([](Json &j) {
             // glTF wants the same number of targets on every primitive of a mesh, so adding one
             // also concerns the primitive that has no points to move.
             j["meshes"][0]["primitives"][1]["attributes"].erase("POSITION");
         }),
         nullptr, kAddFistToHead},
        // A changed target whose bytes another view covers (by byte range, under
        // another view index): written elsewhere, the rest kept.
        {"a target over the bytes of POSITION", overlapping(0, 360, 3), nullptr},
        {"a target over the bytes of another target", overlapping(3, 360, 5), nullptr},
        {"a target over the bytes of the indices", overlapping(2, 360, 3), nullptr},
        {"a target over the bytes of a sparse part", overlapping(5, 360, 3), nullptr},
        {"a target under an image", json([](Json &j) {
             // The image covers the very bytes of Smile's first accessor. They are no PNG data,
             // but the image's bytes must still survive the change to Smile.
             j["bufferViews"].push_back(j["bufferViews"][3]);
             j["bufferViews"].back().erase("target");
             j["images"] = {{{"bufferView", j["bufferViews"].size() - 1}, {"mimeType", "image/png"}}};
         }),
         nullptr},
        // Quantised and meshopt-compressed forms.
        {"quantised positions without KHR_mesh_quantization", json([](Json &j) { j["accessors"][0]["componentType"] = 5122; }),
         "only a file that declares KHR_mesh_quantization may do"},
        {"quantised positions read as the floats they stand for", json([](Json &j) {
             // The bytes stay and only their meaning changes: 5122 is a signed short, and
             // normalized shorts stand for the value divided by 32767, so 16384 reads as about
             // 0.5. The min and max described the floats and would no longer fit.
             j["extensionsUsed"] = {"KHR_mesh_quantization"};
             j["extensionsRequired"] = {"KHR_mesh_quantization"};
             j["accessors"][0]["componentType"] = 5122;
             j["accessors"][0]["normalized"] = true;
             j["accessors"][0].erase("min");
             j["accessors"][0].erase("max");
         }),
         nullptr},
        {"a normalized float accessor", json([](Json &j) { j["accessors"][0]["normalized"] = true; }),
         "it is marked normalized, which its component type (float) cannot be"},
        {"a target quantised to unsigned shorts", json([](Json &j) {
             // The extension is declared here, so that the refusal is about the unsigned type and
             // not about a missing declaration.
             j["extensionsUsed"] = {"KHR_mesh_quantization"};
             j["accessors"][3]["componentType"] = 5123;
         }),
         "signed bytes or shorts only"},
        {"meshopt data that is none", meshopt([](Json &) {}), "is not meshopt data of mode ATTRIBUTES (it starts with the byte 0x00)"},
        {"a meshopt view whose decoded size lies", meshopt([](Json &j) { j["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["count"] = 31; }),
         "is not the view's byteLength of 360"},
        {"a meshopt filter on the wrong element size", meshopt([](Json &j) {
             // This filter works on elements of 8 bytes, while the view's have 12.
             j["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["filter"] = "QUATERNION";
         }),
         "filter QUATERNION does not fit elements of 12 bytes"},
        {"meshopt data in the fallback buffer", meshopt([](Json &j) { j["bufferViews"][0]["extensions"]["EXT_meshopt_compression"]["buffer"] = 1; }),
         "is a fallback buffer, which holds no bytes"},
        {"a plain view in the fallback buffer", meshopt([](Json &j) {
             // The offset is reset so that the view's old place in the binary chunk is not what
             // gets refused.
             j["bufferViews"][1]["buffer"] = 1;
             j["bufferViews"][1]["byteOffset"] = 0;
         }),
         "only compressed views may name"},
        {"a fallback buffer of 2^62 bytes", meshopt([](Json &j) {
             // The view ends exactly where the buffer does, (2^62 - 360) + 360 = 2^62, so its
             // range is valid and the refusal comes from the compressed data.
             j["buffers"][1]["byteLength"] = uint64_t(1) << 62;
             j["bufferViews"][0]["byteOffset"] = (uint64_t(1) << 62) - 360;
         }),
         "is not meshopt data"},
        // Bounds before work.
        {"JSON nested 20,000 deep", WithJsonText(sample, WithExtras(sample, std::string(20000, '[') + std::string(20000, ']'))),
         "nests deeper than 256 levels"},
        {"JSON of 2,200,000 numbers", WithJsonText(sample, WithExtras(sample, "[0" + [] {
                                          // The opening text already holds the first 0, so the
                                          // loop starts at 1 and adds 2,199,999 more; the whole
                                          // array takes about 4.4 MB of text.
                                          std::string s;
                                          for (int i = 1; i < 2200000; ++i) s += ",0";
                                          return s;
                                      }() + "]")),
         "a JSON text of"},
        {"an accessor of 100,000,000 vertices without a view", json([](Json &j) {
             // Without a view the elements are zeros by glTF's rules, so a few digits in the JSON
             // ask for 100,000,000 positions, about 1.2 GB at 12 bytes each.
             j["accessors"][12].erase("bufferView");
             j["accessors"][12]["count"] = 100000000;
             // Targets, indices, names and weights go as well, since they would still fit the old
             // count or the removed targets and could be refused first.
             j["meshes"][1]["primitives"][0].erase("targets");
             j["meshes"][1]["primitives"][0].erase("indices");
             j["meshes"][1].erase("extras");
             j["meshes"][1].erase("weights");
         }),
         "would decode to more data than a file of"},
    };
    // The fuzz target's findings (tests/gltf/fixtures/fuzz-*.glb), as found and,
    // for those that run on past their header's length, cut to that length.
    const std::filesystem::path fixtures = std::filesystem::path(MORPHTOOLS_SOURCE_DIR) / "tests" / "gltf" / "fixtures";
    const std::pair<const char *, const char *> found[] = {
        {"fuzz-01-dropped-primitive.glb", "accessors[3].count: 0 is not an integer in range"},
        {"fuzz-02-view-over-positions.glb", "the header gives a length of 1112 bytes, the file has 1120"},
        {"fuzz-03-position-without-view.glb", "the header gives a length of 2012 bytes, the file has 2150"},
        {"fuzz-04-unreadable-sparse-output.glb", "bufferViews[3].byteOffset: 1255 does not align the 4-byte components of accessors[3]"},
    };
    // Each file is added as found. Where its header gives fewer bytes than it has, a second row
    // holds only those bytes: fuzz-02 drops from 1120 to 1112 and is then refused for a zero
    // count, the others must read.
    for (const auto &f : found) {
        const std::vector<uint8_t> bytes = mhtest::ReadBytes((fixtures / f.first).u8string());
        rows.push_back({f.first, bytes, f.second});
        if (U32(bytes, 8) < bytes.size())
            rows.push_back({std::string(f.first) + " cut to its length",
                            std::vector<uint8_t>(bytes.begin(), bytes.begin() + U32(bytes, 8)),
                            std::strstr(f.first, "02") ? "accessors[3].count: 0 is not an integer in range" : nullptr,
                            kNegateMorph1});
    }
    return rows;
}

// The label as a file name.
std::string FileLabel(const std::string &label) {
    std::string name;
    // Works byte by byte, so "count of 2^32" becomes "count-of-2-32". The cast matters because
    // isalnum is undefined for negative char values.
    for (char c : label) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    return name;
}

// Refusals are checked with EXPECT, so the remaining rows still run, while an unexpected failure
// of a readable row ends the whole test through ASSERT.
TEST(GltfHostile, EachFileReadsCorrectlyOrIsRefusedWithNothingWritten) {
    mhtest::TempDir dir;
    for (const Row &row : HostileRows()) {
        SCOPED_TRACE(row.label);
        // An output left by an earlier row would spoil the check that a refusal writes nothing, so
        // each row starts with an empty directory.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
        mhtest::WriteBytes(dir.file("in.glb"), row.glb);
        std::vector<std::string> args = {"run"};
        args.insert(args.end(), row.command.begin(), row.command.end());
        // These three arguments must stay last: the twin's run cuts them off and puts its own in
        // their place.
        args.insert(args.end(), {"in.glb", "-o", "out.glb"});
        const mhtest::Result g = mhtest::Morphhost(args, dir.path());
        if (row.refusal) {
            EXPECT_EQ(g.status, 3) << g.err;
            EXPECT_NE(g.err.find(row.refusal), std::string::npos) << g.err;
            // The listing must be exactly the input, which also rules out a partial or temporary
            // file.
            EXPECT_EQ(mhtest::ListDir(dir.path()), (std::vector<std::string>{"in.glb"})) << "nothing written";
            continue;
        }
        ASSERT_EQ(g.status, 0) << g.err;
        // The same command on the LWO2 twin of the object as read.
        host::ObjectFile read = Read(row.glb);
        mhtest::WriteBytes(dir.file("in.lwo"), Lwo2Twin(read.object()));
        args.resize(args.size() - 3);
        args.insert(args.end(), {"in.lwo", "-o", "out.lwo"});
        const mhtest::Result l = mhtest::Morphhost(args, dir.path());
        ASSERT_EQ(l.status, 0) << l.err;
        const std::vector<uint8_t> written = mhtest::ReadBytes(dir.file("out.glb"));
        // Without this, a command that did nothing on both sides would pass the comparison below.
        EXPECT_TRUE(written != row.glb) << "the command changed nothing";
        // Both outputs are read back into objects first, since the two formats cannot be compared
        // byte for byte.
        ExpectSameObject(Read(mhtest::ReadBytes(dir.file("out.lwo"))).object(), Read(written).object(), "read back");
        ExpectUntouchedKept(row.glb, written);
        KeepOutput("hostile-" + FileLabel(row.label) + ".input", row.glb);
        KeepOutput("hostile-" + FileLabel(row.label), written);
    }
}

// A huge file that starts as a .glb is refused by its header and chunk
// headers, before it is read whole.
TEST(GltfHostile, AHugeFileIsRefusedByItsHeaders) {
    mhtest::TempDir dir;
    // `size` is the real size on disk and needs 64 bits; `length` and `jsonLength` are what the
    // headers claim. In the second case the file's length is right, but the JSON chunk would end
    // at 12 + 8 + 4294967264 = 4294967284, four bytes past the end.
    struct Case {
        uint64_t size;
        uint32_t length, jsonLength;
        const char *message;
    } cases[] = {
        {(uint64_t(1) << 32) + 4096, 0xFFFFFFF0u, 0x100u, "the header gives a length of 4294967280 bytes, the file has 4294971392"},
        {0xFFFFFFF0u, 0xFFFFFFF0u, 0xFFFFFFE0u,
         "the chunk at byte 12 gives a length of 4294967264 bytes, which runs past the end of the file (4294967280 bytes)"},
    };
    for (const Case &c : cases) {
        // The first 64 bytes of a real sample keep the start of the header valid, so only the two
        // patched lengths can be at fault.
        std::vector<uint8_t> head = host::BuildSampleGlb();
        head.resize(64);
        PutU32(head, 8, c.length);
        PutU32(head, 12, c.jsonLength);
        const std::string path = dir.file("huge.glb");
        mhtest::WriteBytes(path, head);
        // Growing the file fills it with zeros without writing them; where the file system
        // supports sparse files it takes hardly any disk space.
        std::filesystem::resize_file(std::filesystem::u8path(path), c.size);
        const mhtest::Result r = mhtest::Morphhost({"info", "huge.glb"}, dir.path());
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

} // namespace
} // namespace gltftest
