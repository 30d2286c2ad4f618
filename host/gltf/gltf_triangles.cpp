// The primitives of a glTF mesh as triangles, for pictures of the object:
// indexed or not, triangle lists, strips and fans; points and lines are
// counted.
#include "host/gltf/gltf.h"
#include "host/gltf/gltf_source.h"
#include "host/triangles.h"

namespace host {

namespace {

enum Mode { kPoints = 0, kLines = 1, kLineLoop = 2, kLineStrip = 3, kTriangles = 4, kStrip = 5, kFan = 6 };

} // namespace

bool GltfTriangles(const GltfFile &file, std::size_t layer, LayerTriangles &out, std::string &error) {
    out = LayerTriangles();
    const Object &object = file.object;
    if (!file.source || layer >= object.layers.size() || layer >= file.source->meshes.size()) {
        error = "layer index " + std::to_string(layer) + " is beyond the file's meshes";
        return false;
    }
    const GltfSource &source = *file.source;
    // Every index below was checked by the model (gltf_model.cpp).
    const GltfJson &primitives = Member(Member(source.json, "meshes")[layer], "primitives");
    const uint32_t first = object.layers[layer].firstPoint, points = object.layers[layer].pointCount;
    std::size_t unshown = 0, outOfRange = 0;
    std::vector<uint32_t> indices;
    for (const GltfSpan &span : source.meshes[layer].spans) {
        if (span.primitive < 0 || std::size_t(span.primitive) >= primitives.size()) continue;
        const GltfJson &primitive = primitives[std::size_t(span.primitive)];
        const GltfJson &modeJson = Member(primitive, "mode");
        const int mode = modeJson.is_number_integer() ? modeJson.get<int>() : kTriangles;
        if (mode != kTriangles && mode != kStrip && mode != kFan) {
            ++unshown;
            continue;
        }
        if (span.count == 0 || span.firstPoint < first || span.firstPoint - first > points - span.count) continue;
        const uint32_t offset = span.firstPoint - first;
        if (span.indicesAccessor >= 0) {
            if (!DecodeIndices(source, span.indicesAccessor, indices, error)) {
                error = "mesh " + std::to_string(layer) + ", primitive " + std::to_string(span.primitive) + ": " + error;
                return false;
            }
        } else {
            indices.resize(span.count);
            for (uint32_t i = 0; i < span.count; ++i) indices[i] = i;
        }
        // One triangle of the primitive's vertices a, b, c; one that names a
        // vertex the primitive does not have is left out and counted.
        auto add = [&](uint32_t a, uint32_t b, uint32_t c) {
            if (a >= span.count || b >= span.count || c >= span.count) {
                ++outOfRange;
                return;
            }
            out.indices.push_back(offset + a);
            out.indices.push_back(offset + b);
            out.indices.push_back(offset + c);
        };
        const std::size_t n = indices.size();
        if (mode == kTriangles)
            for (std::size_t i = 0; i + 2 < n; i += 3) add(indices[i], indices[i + 1], indices[i + 2]);
        else if (mode == kStrip)
            // Every other triangle of a strip turns the other way round, as glTF orders them.
            for (std::size_t i = 0; i + 2 < n; ++i) add(indices[i], indices[i + 1 + i % 2], indices[i + 2 - i % 2]);
        else
            for (std::size_t i = 1; i + 1 < n; ++i) add(indices[0], indices[i], indices[i + 1]);
    }
    if (unshown)
        out.notes.push_back(std::to_string(unshown) + (unshown == 1 ? " primitive" : " primitives") +
                            " of points or lines");
    if (outOfRange)
        out.notes.push_back(std::to_string(outOfRange) + (outOfRange == 1 ? " triangle names" : " triangles name") +
                            " a vertex its primitive does not have");
    return true;
}

} // namespace host
