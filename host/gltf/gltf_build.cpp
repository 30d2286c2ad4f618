// Building .glb bytes (see gltf_build.h).
#include "host/gltf/gltf_build.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <nlohmann/json.hpp>

namespace host {

namespace {

using Json = nlohmann::json;

// Assembles binary glTF from a JSON text and a block of binary data, takes such bytes apart again,
// and generates sample objects. A generator gathers geometry in a Builder, either through BuildGlb
// or directly; the Builder appends data to one binary block while it adds the JSON that points
// into it. The buffer's length goes into the JSON last, once no more data will be added. PackGlb
// then passes both to WriteGlb, which lays out header, chunks and padding and can also stream to
// another sink.
void PutU32(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Reads the low byte first, as PutU32 writes it, whatever the machine's own byte order or the
// alignment of `p`. The casts come before the shifts, because a byte shifted by 24 as a plain int
// could overflow.
uint32_t U32(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The JSON and the binary block grow together, and the indices that the methods return are places
// in the JSON arrays, so entries may only be appended. The "buffers" entry is left to the caller,
// who adds it when `bin` is complete.
struct Builder {
    Json json = {{"asset", {{"version", "2.0"}, {"generator", "morphtools samplegen"}}}};
    std::vector<uint8_t> bin;

    // Returns the index of the new buffer view. Padding goes in before the data, so that a view
    // starts on a multiple of 4: with 10 bytes held, two zeros are added and the view starts at
    // 12.
    int view(const void *data, std::size_t size, int target) {
        while (bin.size() % 4) bin.push_back(0);
        // The offset has to be read after the padding and before the insertion below, while the
        // size of `bin` is still where this data will start.
        Json v = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
        // A target of 0 means that the view gets no such key, as for sparse parts and animation
        // data.
        if (target) v["target"] = target;
        bin.insert(bin.end(), static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
        json["bufferViews"].push_back(v);
        return int(json["bufferViews"].size() - 1);
    }
    int accessor(Json a) {
        json["accessors"].push_back(a);
        return int(json["accessors"].size() - 1);
    }
    // Finds the least or greatest value per component over packed triples: (1, 2, 3) and (4, 0, 3)
    // give the minimum (1, 0, 3) and the maximum (4, 2, 3).
    static Json bounds(const std::vector<float> &values, bool max) {
        float b[3] = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            b[c] = max ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
            for (std::size_t i = c; i < values.size(); i += 3) b[c] = max ? std::max(b[c], values[i]) : std::min(b[c], values[i]);
        }
        return {double(b[0]), double(b[1]), double(b[2])};
    }
    // Adds an accessor of three floats an element and returns its index. The bounds cover the
    // whole list in both forms, so in a sparse accessor they count the zero triples that are not
    // stored.
    int vec3(const std::vector<float> &values, bool sparse) {
        Json a = {{"componentType", 5126}, {"type", "VEC3"}, {"count", values.size() / 3},
                  {"min", bounds(values, false)}, {"max", bounds(values, true)}};
        if (!sparse) {
            a["bufferView"] = view(values.data(), values.size() * 4, 34962);
            return accessor(a);
        }
        std::vector<uint32_t> held;
        std::vector<float> heldValues;
        // Only triples with a nonzero component are kept, along with their vertex number. Of three
        // vertices where just the second moves, `held` is {1} and `heldValues` has three floats,
        // while the accessor's count stays 3.
        for (std::size_t i = 0; i * 3 < values.size(); ++i)
            if (values[i * 3] != 0.0f || values[i * 3 + 1] != 0.0f || values[i * 3 + 2] != 0.0f) {
                held.push_back(uint32_t(i));
                heldValues.insert(heldValues.end(), &values[i * 3], &values[i * 3] + 3);
            }
        // With nothing held, the accessor gets neither a view nor a sparse part, which glTF reads
        // as zeros; a sparse part with a count of 0 would not be valid.
        if (!held.empty())
            a["sparse"] = {{"count", held.size()},
                           {"indices", {{"bufferView", view(held.data(), held.size() * 4, 0)}, {"componentType", 5125}}},
                           {"values", {{"bufferView", view(heldValues.data(), heldValues.size() * 4, 0)}}}};
        return accessor(a);
    }
};

} // namespace

// Writes header, JSON chunk, optional binary chunk and `tail` straight to the sink. The lengths go
// out ahead of the data, so `binSize` must be known beforehand and `writeBin` must append exactly
// that many bytes. After a failure partway, the sink may already hold the beginning of the file.
bool WriteGlb(ByteSink &sink, const std::string &json, uint64_t binSize, bool withBin,
              const std::function<bool(ByteSink &)> &writeBin, const std::vector<uint8_t> &tail, std::string &error) {
    // Rounds up to a multiple of 4, as chunk lengths must be: 13 bytes become 16, and 16 stay 16.
    const uint64_t jsonPadded = (json.size() + 3) / 4 * 4, binPadded = (binSize + 3) / 4 * 4;
    // With `withBin`, a binary chunk of length 0 is written even when there is no data.
    const bool hasBin = withBin || binSize > 0;
    // The file header takes 12 bytes and a chunk header 8. JSON of 13 bytes and 6 binary bytes
    // without a tail make 12 + 8 + 16 + 8 + 8 = 52.
    const uint64_t total = 12 + 8 + jsonPadded + (hasBin ? 8 + binPadded : 0) + tail.size();
    // The length field has 32 bits. Checking here, before the first append, leaves the sink
    // untouched on refusal, and since the total includes both padded sizes, the casts to 32 bits
    // below lose nothing.
    if (total > 0xFFFFFFFFull) {
        error = "the file would be larger than binary glTF can hold (4 GiB)";
        return false;
    }
    std::vector<uint8_t> head;
    PutU32(head, 0x46546C67u); // "glTF"
    PutU32(head, 2);
    PutU32(head, uint32_t(total));
    PutU32(head, uint32_t(jsonPadded));
    PutU32(head, 0x4E4F534Au); // "JSON"
    // Three bytes of each are enough, as padding to a multiple of 4 takes 0 to 3. The format wants
    // spaces after JSON, where they are harmless to a parser, and zeros after binary data.
    static const uint8_t spaces[3] = {' ', ' ', ' '}, zeros[3] = {0, 0, 0};
    bool ok = sink.append(head.data(), head.size()) &&
              sink.append(reinterpret_cast<const uint8_t *>(json.data()), json.size()) &&
              sink.append(spaces, std::size_t(jsonPadded - json.size()));
    if (ok && hasBin) {
        head.clear();
        PutU32(head, uint32_t(binPadded));
        PutU32(head, 0x004E4942u); // "BIN\0"
        // Where the chunk's data will begin, counted past the chunk header that is still in
        // `head`.
        const uint64_t start = sink.size() + head.size();
        ok = sink.append(head.data(), head.size()) && writeBin(sink);
        // The chunk length is already written by now, so data of another length would make the
        // header wrong and shift whatever follows.
        if (ok && sink.size() != start + binSize) {
            error = "the binary chunk came out " + std::to_string(sink.size() - start) + " bytes long, not " +
                    std::to_string(binSize);
            return false;
        }
        ok = ok && sink.append(zeros, std::size_t(binPadded - binSize));
    }
    ok = ok && sink.append(tail.data(), tail.size());
    if (!ok) error = sink.error();
    return ok;
}

bool WriteGlb(ByteSink &sink, const std::string &json, const std::vector<uint8_t> &bin, bool withBin,
              const std::vector<uint8_t> &tail, std::string &error) {
    return WriteGlb(
        sink, json, bin.size(), withBin, [&](ByteSink &to) { return to.append(bin.data(), bin.size()); }, tail, error);
}

// Goes through the same writer as streamed output, so that both have one layout.
std::vector<uint8_t> PackGlb(const std::string &json, const std::vector<uint8_t> &bin, bool withBin,
                             const std::vector<uint8_t> &tail) {
    std::vector<uint8_t> out;
    MemorySink sink(out);
    std::string error;
    WriteGlb(sink, json, bin, withBin, tail, error);
    return out;
}

// Takes the first chunk as the JSON and the second as the binary data, by position. Padding is
// part of a chunk's length and comes back too: 6 binary bytes packed by WriteGlb return as 8. When
// the second chunk runs past the end, the result is false although `json` is already filled.
bool UnpackGlb(const std::vector<uint8_t> &glb, std::string &json, std::vector<uint8_t> &bin) {
    // 20 bytes are the file header and the first chunk's header; that chunk's length stands at
    // byte 12 and its data starts at 20.
    if (glb.size() < 20 || std::memcmp(glb.data(), "glTF", 4) != 0) return false;
    const std::size_t jsonSize = U32(&glb[12]);
    if (20 + jsonSize > glb.size()) return false;
    json.assign(reinterpret_cast<const char *>(&glb[20]), jsonSize);
    bin.clear();
    const std::size_t at = 20 + jsonSize;
    // Without room for another chunk header there is no binary chunk, which is no failure: `bin`
    // stays empty.
    if (at + 8 <= glb.size()) {
        const std::size_t binSize = U32(&glb[at]);
        if (at + 8 + binSize > glb.size()) return false;
        bin.assign(glb.begin() + std::ptrdiff_t(at + 8), glb.begin() + std::ptrdiff_t(at + 8 + binSize));
    }
    return true;
}

// Gives mesh m the node m and lists that node in the scene, so the three numberings agree; the
// animation below relies on this when it names node 0.
std::vector<uint8_t> BuildGlb(const GlbSpec &spec) {
    Builder b;
    b.json["scene"] = 0;
    // Json::array is spelled out because the library turns a braced list of pairs that start with
    // a string into an object.
    b.json["scenes"] = Json::array({{{"nodes", Json::array()}}});
    for (std::size_t m = 0; m < spec.meshes.size(); ++m) {
        const GlbMeshSpec &mesh = spec.meshes[m];
        Json meshJson = {{"primitives", Json::array()}};
        if (!mesh.name.empty()) meshJson["name"] = mesh.name;
        for (const GlbPrimitiveSpec &p : mesh.primitives) {
            Json prim = {{"attributes", {{"POSITION", b.vec3(p.positions, false)}}}, {"mode", 4}};
            if (p.normals) {
                std::vector<float> normals(p.positions.size(), 0.0f);
                // Starts at the z component and steps by whole vertices, which gives (0, 0, 1)
                // throughout, the direction that the triangles of Grid face.
                for (std::size_t i = 2; i < normals.size(); i += 3) normals[i] = 1.0f;
                prim["attributes"]["NORMAL"] = b.accessor(
                    {{"componentType", 5126}, {"type", "VEC3"}, {"count", normals.size() / 3},
                     {"bufferView", b.view(normals.data(), normals.size() * 4, 34962)}});
            }
            if (!p.indices.empty())
                prim["indices"] = b.accessor({{"componentType", 5125}, {"type", "SCALAR"}, {"count", p.indices.size()},
                                              {"bufferView", b.view(p.indices.data(), p.indices.size() * 4, 34963)}});
            // The "targets" key comes into being with the first push, so a primitive without
            // targets has none.
            for (const GlbTargetSpec &t : p.targets) prim["targets"].push_back({{"POSITION", b.vec3(t.values, t.sparse)}});
            meshJson["primitives"].push_back(prim);
        }
        // With `namesInExtras` off, the names stay out of the file and its targets are unnamed.
        if (mesh.namesInExtras && !mesh.targetNames.empty()) meshJson["extras"]["targetNames"] = mesh.targetNames;
        if (!mesh.weights.empty()) meshJson["weights"] = mesh.weights;
        b.json["meshes"].push_back(meshJson);
        Json node = {{"mesh", m}, {"name", mesh.name.empty() ? "node" + std::to_string(m) : mesh.name}};
        if (m == 0 && spec.firstNodeScale != 1.0f)
            node["scale"] = {spec.firstNodeScale, spec.firstNodeScale, spec.firstNodeScale};
        b.json["nodes"].push_back(node);
        b.json["scenes"][0]["nodes"].push_back(m);
    }
    if (spec.animateFirstWeights && !spec.meshes.empty()) {
        // The number of targets is taken from the names, even when those are not written, so the
        // first mesh needs one name per target.
        const std::size_t targets = spec.meshes[0].targetNames.size();
        const float times[2] = {0.0f, 1.0f};
        std::vector<float> weights(2 * targets, 0.0f);
        // The weights lie key by key. For three targets, entries 0 to 2 are the zeros at time 0
        // and entries 3 to 5 the ones at time 1.
        for (std::size_t t = 0; t < targets; ++t) weights[targets + t] = 1.0f;
        const int input = b.accessor({{"componentType", 5126}, {"type", "SCALAR"}, {"count", 2}, {"min", {0.0}},
                                      {"max", {1.0}}, {"bufferView", b.view(times, sizeof times, 0)}});
        const int output = b.accessor({{"componentType", 5126}, {"type", "SCALAR"}, {"count", weights.size()},
                                       {"bufferView", b.view(weights.data(), weights.size() * 4, 0)}});
        b.json["animations"] = Json::array({{{"samplers", Json::array({{{"input", input}, {"output", output}}})},
                                             {"channels", Json::array({{{"sampler", 0},
                                                                        {"target", {{"node", 0}, {"path", "weights"}}}}})}}});
    }
    // Must come after the last view, since its length is the final size of `bin`.
    b.json["buffers"] = Json::array({{{"byteLength", b.bin.size()}}});
    return PackGlb(b.json.dump(), b.bin);
}

namespace {

// A grid of `columns` x `rows` vertices at height z, with its triangles.
GlbPrimitiveSpec Grid(uint32_t columns, uint32_t rows, float z) {
    GlbPrimitiveSpec p;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) p.positions.insert(p.positions.end(), {float(c) * 0.1f, float(r) * 0.1f, z});
    // Written as r + 1 < rows because rows - 1 would wrap around for 0 rows.
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t i = r * columns + c;
            // Splits a cell into two triangles, counter-clockwise seen from +z. With 6 columns the
            // first cell gives (0, 1, 6) and (1, 7, 6).
            p.indices.insert(p.indices.end(), {i, i + 1, i + columns, i + 1, i + columns + 1, i + columns});
        }
    return p;
}

// A target that moves every `every`-th vertex by (dx, dy, dz) scaled by its index.
GlbTargetSpec Target(const GlbPrimitiveSpec &p, uint32_t every, float dx, float dy, float dz, bool sparse = false) {
    GlbTargetSpec t;
    t.sparse = sparse;
    t.values.assign(p.positions.size(), 0.0f);
    // `every` must be at least 1, or the loop would not advance.
    for (std::size_t i = 0; i * 3 < t.values.size(); i += every) {
        // The factor climbs from 1 to 2.5 in quarters and starts over after seven vertices: vertex
        // 8 has 8 % 7 = 1 and so 1.25. Neighbouring moved vertices thus get different
        // displacements.
        const float k = 1.0f + float(i % 7) * 0.25f;
        t.values[i * 3] = dx * k;
        t.values[i * 3 + 1] = dy * k;
        t.values[i * 3 + 2] = dz * k;
    }
    return t;
}

} // namespace

std::vector<uint8_t> BuildSampleGlb() {
    GlbSpec spec;
    GlbMeshSpec head;
    head.name = "Head";
    head.targetNames = {"Smile", "Blink", "Wave"};
    head.weights = {0.0f, 0.5f, 0.0f};
    // Both primitives get the same targets in the same order, because a mesh's weights and target
    // names apply to its primitives in common.
    for (int k = 0; k < 2; ++k) {
        GlbPrimitiveSpec p = Grid(6, 5, float(k));
        p.normals = true;
        p.targets.push_back(Target(p, 1, 0.0f, 0.05f, 0.0f));
        p.targets.push_back(Target(p, 3, 0.0f, 0.0f, -0.02f, true));
        p.targets.push_back(Target(p, 2, 0.01f, 0.0f, 0.0f));
        head.primitives.push_back(p);
    }
    GlbMeshSpec hand;
    hand.name = "Hand";
    // "Wave" is also a target of the head, at another index, so this sample has one map name
    // spread over two meshes.
    hand.targetNames = {"Wave", "Fist"};
    hand.weights = {0.0f, 0.0f};
    GlbPrimitiveSpec p = Grid(4, 4, 2.0f);
    p.targets.push_back(Target(p, 1, 0.0f, 0.05f, 0.0f));
    p.targets.push_back(Target(p, 2, -0.03f, 0.0f, 0.01f));
    hand.primitives.push_back(p);
    spec.meshes = {head, hand};
    return BuildGlb(spec);
}

// Drives the Builder directly, since BuildGlb writes no tangents, texture coordinates, target
// normals or node tree.
std::vector<uint8_t> BuildSceneGlb() {
    // A quarter of a cylinder of radius 0.5 about the y axis, 7 columns by 5
    // rows (columns every 15 degrees from -45 to 45): the normals point
    // outwards, the tangents along the rows. The sines are written out so
    // that every build writes the same bytes.
    const uint32_t columns = 7, rows = 5;
    static const float sines[columns] = {-0.70710678f, -0.5f, -0.25881905f, 0.0f, 0.25881905f, 0.5f, 0.70710678f};
    static const float cosines[columns] = {0.70710678f, 0.8660254f, 0.96592583f, 1.0f, 0.96592583f, 0.8660254f, 0.70710678f};
    std::vector<float> positions, normals, tangents, uvs;
    for (uint32_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            const float s = sines[c], k = cosines[c];
            positions.insert(positions.end(), {0.5f * s, float(r) * 0.1f, 0.5f * k});
            normals.insert(normals.end(), {s, 0.0f, k});
            // The tangent points towards the next column and is at right angles to the normal: s *
            // k - k * s = 0. In the middle column the normal is (0, 0, 1) and the tangent (1, 0,
            // 0).
            tangents.insert(tangents.end(), {k, 0.0f, -s, 1.0f});
            uvs.insert(uvs.end(), {float(c) / float(columns - 1), 1.0f - float(r) / float(rows - 1)});
        }
    std::vector<uint32_t> indices;
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t i = r * columns + c;
            indices.insert(indices.end(), {i, i + 1, i + columns, i + 1, i + columns + 1, i + columns});
        }
    const std::size_t vertices = positions.size() / 3;
    // Smile lifts the corners of row 1 (and tilts their normals up), Blink
    // pushes row 3 inwards, JawOpen lowers row 0.
    std::vector<float> smile(positions.size(), 0.0f), smileNormals(positions.size(), 0.0f),
        blink(positions.size(), 0.0f), jaw(positions.size(), 0.0f);
    for (uint32_t c = 0; c < columns; ++c) {
        // Distance from the middle column as a share of the half width: with 7 columns, column 0
        // gives 3 / 3 = 1, column 1 gives 2 / 3 and column 3 gives 0.
        const float edge = std::fabs(float(c) - float(columns - 1) / 2) / (float(columns - 1) / 2);
        // Row 1 starts at vertex `columns`, and + 1 picks y: column 0 is entry 7 * 3 + 1 = 22.
        smile[(columns + c) * 3 + 1] = 0.04f * edge;
        smileNormals[(columns + c) * 3 + 1] = 0.3f * edge;
        // Moves against the normal, towards the axis. The normals have no y part, so x and z
        // suffice.
        blink[(3 * columns + c) * 3] = -0.02f * normals[(3 * columns + c) * 3];
        blink[(3 * columns + c) * 3 + 2] = -0.02f * normals[(3 * columns + c) * 3 + 2];
        jaw[c * 3 + 1] = -0.05f;
    }
    Builder b;
    // For data that needs no bounds, unlike positions. The count is passed in because the width of
    // an element differs by type.
    auto plain = [&](const std::vector<float> &values, const char *type, std::size_t count, int target) {
        return b.accessor({{"componentType", 5126}, {"type", type}, {"count", count},
                           {"bufferView", b.view(values.data(), values.size() * 4, target)}});
    };
    Json prim = {{"attributes",
                  {{"POSITION", b.vec3(positions, false)},
                   {"NORMAL", plain(normals, "VEC3", vertices, 34962)},
                   {"TANGENT", plain(tangents, "VEC4", vertices, 34962)},
                   {"TEXCOORD_0", plain(uvs, "VEC2", vertices, 34962)}}},
                 {"indices", b.accessor({{"componentType", 5125}, {"type", "SCALAR"}, {"count", indices.size()},
                                         {"bufferView", b.view(indices.data(), indices.size() * 4, 34963)}})},
                 {"mode", 4}};
    prim["targets"] = Json::array({{{"POSITION", b.vec3(smile, false)}, {"NORMAL", plain(smileNormals, "VEC3", vertices, 34962)}},
                                   {{"POSITION", b.vec3(blink, false)}},
                                   {{"POSITION", b.vec3(jaw, false)}}});
    // Weights and names go by position and must keep the order of `targets` above.
    b.json["meshes"] = Json::array({{{"name", "Face"},
                                     {"primitives", Json::array({prim})},
                                     {"weights", {0.0, 0.25, 0.0}},
                                     {"extras", {{"targetNames", {"Smile", "Blink", "JawOpen"}}}}}});
    // Only the root is listed in the scene; the face hangs below it as node 1. The translations
    // add up to (0, 1.6, 0.1), so the vertex (0, 0, 0.5) lands at (0, 1.6, 0.5 * 1.2 + 0.1 = 0.7).
    b.json["nodes"] = Json::array({{{"name", "Character"}, {"translation", {0.0, 1.0, 0.0}}, {"children", {1}}},
                                   {{"name", "Face"}, {"mesh", 0}, {"translation", {0.0, 0.6, 0.1}}, {"scale", {1.2, 1.2, 1.2}}}});
    b.json["scene"] = 0;
    b.json["scenes"] = Json::array({{{"nodes", {0}}}});
    // Talk: Smile and JawOpen up and down again over a second; Blink stays.
    const float times[3] = {0.0f, 0.5f, 1.0f};
    // Three keys of three weights, in target order. Blink keeps 0.25, the mesh's default, so
    // playing the animation does not change it.
    const float weights[9] = {0.0f, 0.25f, 0.0f, 1.0f, 0.25f, 0.5f, 0.0f, 0.25f, 0.0f};
    const int input = b.accessor({{"componentType", 5126}, {"type", "SCALAR"}, {"count", 3}, {"min", {0.0}},
                                  {"max", {1.0}}, {"bufferView", b.view(times, sizeof times, 0)}});
    const int output = b.accessor({{"componentType", 5126}, {"type", "SCALAR"}, {"count", 9},
                                   {"bufferView", b.view(weights, sizeof weights, 0)}});
    b.json["animations"] = Json::array(
        {{{"name", "Talk"},
          {"samplers", Json::array({{{"input", input}, {"output", output}, {"interpolation", "LINEAR"}}})},
          {"channels", Json::array({{{"sampler", 0}, {"target", {{"node", 1}, {"path", "weights"}}}}})}}});
    b.json["buffers"] = Json::array({{{"byteLength", b.bin.size()}}});
    return PackGlb(b.json.dump(), b.bin);
}

std::vector<uint8_t> BuildLargeGlb(uint32_t points, int morphs, bool normals) {
    // The side of a roughly square grid, rounded down. At least 1, because the code below divides
    // by it even when `points` is 0.
    const uint32_t columns = std::max<uint32_t>(1, uint32_t(std::sqrt(double(points))));
    GlbPrimitiveSpec p;
    p.normals = normals;
    p.positions.resize(std::size_t(points) * 3);
    for (uint32_t i = 0; i < points; ++i) {
        p.positions[std::size_t(i) * 3] = float(i % columns) * 0.01f;
        p.positions[std::size_t(i) * 3 + 1] = float(i / columns) * 0.01f;
        p.positions[std::size_t(i) * 3 + 2] = 0.0f;
    }
    // Two triangles per grid cell, as an exporter writes a mesh.
    const uint32_t rows = points / columns;
    // Points beyond the last full row get a position but no triangle: 10 points make 3 columns and
    // 3 full rows, and the tenth stands alone.
    for (uint32_t r = 0; r + 1 < rows; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t i = r * columns + c;
            p.indices.insert(p.indices.end(), {i, i + 1, i + columns, i + 1, i + columns + 1, i + columns});
        }
    GlbMeshSpec mesh;
    mesh.name = "Grid";
    for (int m = 0; m < morphs; ++m) {
        GlbTargetSpec t;
        t.values.resize(p.positions.size());
        // No displacement is zero, so each point holds a value in each morph. The z part cycles
        // through 100 steps, shifted by one per morph: point 0 gets 0.0001 in the first and 0.0002
        // in the second.
        for (uint32_t i = 0; i < points; ++i) {
            t.values[std::size_t(i) * 3] = 0.001f * float(m + 1);
            t.values[std::size_t(i) * 3 + 1] = 0.0f;
            t.values[std::size_t(i) * 3 + 2] = 0.0001f * float((i + uint32_t(m)) % 100 + 1);
        }
        p.targets.push_back(std::move(t));
        mesh.targetNames.push_back("Morph" + std::to_string(m + 1));
        mesh.weights.push_back(0.0f);
    }
    // Moved, not copied, as the arrays can be large; `p` must not be read after this.
    mesh.primitives.push_back(std::move(p));
    GlbSpec spec;
    spec.meshes.push_back(std::move(mesh));
    return BuildGlb(spec);
}

} // namespace host
