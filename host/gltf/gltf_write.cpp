// Writing .glb files: the edited JSON document and binary chunk of an object
// read from one (see gltf.h for what is rewritten and what is kept).
#include "host/gltf/gltf.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/exception_text.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_source.h"
#include "platform/map_types.h"

namespace host {

namespace {

constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;

std::string MapName(const std::string &name) { return "'" + name + "'"; }

// The file being written: its document and binary chunk, both edited.
struct Writing {
    GltfJson json;
    std::vector<uint8_t> bin;
    bool hasBin = false;

    GltfBytes bytes() const { return {bin.data(), bin.size()}; }

    // Appends data as a new buffer view of the binary chunk; returns its index.
    int appendView(const void *data, std::size_t size) {
        while (bin.size() % 4) bin.push_back(0);
        GltfJson view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
        const uint8_t *p = static_cast<const uint8_t *>(data);
        bin.insert(bin.end(), p, p + size);
        GltfJson &views = json["bufferViews"];
        if (!views.is_array()) views = GltfJson::array();
        views.push_back(view);
        return int(views.size() - 1);
    }

    // How many attributes and targets of all meshes use the accessor.
    int usesOf(int accessor) const {
        int uses = 0;
        for (const GltfJson &mesh : Member(json, "meshes"))
            for (const GltfJson &p : Member(mesh, "primitives")) {
                for (const auto &a : Member(p, "attributes").items())
                    uses += a.value().is_number_integer() && a.value().get<int>() == accessor;
                for (const GltfJson &t : Member(p, "targets"))
                    for (const auto &a : t.items()) uses += a.value().is_number_integer() && a.value().get<int>() == accessor;
            }
        return uses;
    }

    // True when no other accessor, image or sparse part reads from the view.
    bool viewOwnedBy(int view, int accessor) const {
        const GltfJson &accessors = Member(json, "accessors");
        for (std::size_t i = 0; i < accessors.size(); ++i) {
            const GltfJson &a = accessors[i];
            if (int(i) != accessor && a.value("bufferView", -1) == view) return false;
            if (a.contains("sparse")) {
                const GltfJson &s = a["sparse"];
                if (Member(Member(s, "indices"), "bufferView") == view ||
                    Member(Member(s, "values"), "bufferView") == view)
                    return false;
            }
        }
        for (const GltfJson &image : Member(json, "images"))
            if (image.value("bufferView", -1) == view) return false;
        return true;
    }

    // Writes `values` (3 floats per element) as the accessor `slot` names,
    // sparse when `sparse`; `slot` is changed to a new accessor when the old
    // one is used elsewhere too.
    void writeVec3(GltfJson &slot, const std::vector<float> &values, bool sparse) {
        int index = slot.get<int>();
        GltfJson &accessors = json["accessors"];
        if (usesOf(index) > 1) {
            GltfJson copy = accessors[std::size_t(index)];
            copy.erase("bufferView");
            copy.erase("byteOffset");
            copy.erase("sparse");
            accessors.push_back(copy);
            index = int(accessors.size() - 1);
            slot = index;
        }
        GltfJson &a = accessors[std::size_t(index)];
        const std::size_t count = values.size() / 3;
        float lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::numeric_limits<float>::infinity();
            hi[c] = -lo[c];
        }
        std::vector<uint32_t> held;
        for (std::size_t i = 0; i < count; ++i) {
            const float *v = &values[i * 3];
            for (int c = 0; c < 3; ++c) {
                lo[c] = std::min(lo[c], v[c]);
                hi[c] = std::max(hi[c], v[c]);
            }
            if (sparse && (v[0] != 0.0f || v[1] != 0.0f || v[2] != 0.0f)) held.push_back(uint32_t(i));
        }
        a["count"] = count;
        a["componentType"] = kFloat;
        a["type"] = "VEC3";
        a.erase("normalized");
        if (count > 0) {
            a["min"] = {double(lo[0]), double(lo[1]), double(lo[2])};
            a["max"] = {double(hi[0]), double(hi[1]), double(hi[2])};
        }
        if (sparse) {
            a.erase("bufferView");
            a.erase("byteOffset");
            a.erase("sparse");
            if (held.empty()) return; // no view and no substitutions: all zero
            std::vector<float> heldValues;
            for (uint32_t i : held) heldValues.insert(heldValues.end(), &values[std::size_t(i) * 3], &values[std::size_t(i) * 3] + 3);
            const int indices = appendView(held.data(), held.size() * 4);
            const int data = appendView(heldValues.data(), heldValues.size() * 4);
            a["sparse"] = {{"count", held.size()},
                           {"indices", {{"bufferView", indices}, {"componentType", kUnsignedInt}}},
                           {"values", {{"bufferView", data}}}};
            return;
        }
        // Rewritten in place where the accessor's bytes are its own, tight or strided.
        const int view = a.value("bufferView", -1);
        if (view >= 0 && !a.contains("sparse") && viewOwnedBy(view, index)) {
            const GltfJson &v = json["bufferViews"][std::size_t(view)];
            uint64_t stride = v.value("byteStride", uint64_t(0));
            if (stride == 0) stride = 12;
            const uint64_t start = v.value("byteOffset", uint64_t(0)) + a.value("byteOffset", uint64_t(0));
            if (v.value("buffer", -1) == 0 && (count == 0 || start + stride * (count - 1) + 12 <= bin.size())) {
                if (stride == 12 && count > 0) std::memcpy(&bin[start], values.data(), count * 12);
                else
                    for (std::size_t i = 0; i < count; ++i) std::memcpy(&bin[start + i * stride], &values[i * 3], 12);
                return;
            }
        }
        a.erase("sparse");
        a.erase("byteOffset");
        a["bufferView"] = appendView(values.data(), values.size() * 4);
    }
};

// The values of `map` on the points of a span (zero where a point holds none).
std::vector<float> SpanValues(const VertexMap *map, const GltfSpan &span, std::size_t *zeros) {
    std::vector<float> values(std::size_t(span.count) * 3, 0.0f);
    if (!map) return values;
    map->forEachValue(span.firstPoint, std::size_t(span.firstPoint) + span.count, [&](std::size_t point, const float *v) {
        std::memcpy(&values[(point - span.firstPoint) * 3], v, 12);
        if (zeros && v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) ++*zeros;
    });
    return values;
}

bool SameBits(const std::vector<float> &a, const std::vector<float> &b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * 4) == 0);
}

// True when an animation drives the weights of a node that uses the mesh.
bool WeightsAnimated(const GltfJson &json, int mesh) {
    const GltfJson &nodes = Member(json, "nodes");
    for (const GltfJson &animation : Member(json, "animations"))
        for (const GltfJson &channel : Member(animation, "channels")) {
            const GltfJson &target = Member(channel, "target");
            const int node = target.value("node", -1);
            if (target.value("path", std::string()) == "weights" && node >= 0 && std::size_t(node) < nodes.size() &&
                nodes[std::size_t(node)].value("mesh", -1) == mesh)
                return true;
        }
    return false;
}

bool IsAccessorSparse(const GltfJson &json, int accessor) {
    return accessor >= 0 && json["accessors"][std::size_t(accessor)].contains("sparse");
}

// The edits of one mesh: moved positions, changed, added and removed targets.
bool WriteMesh(const Object &object, const GltfSource &source, std::size_t m, Writing &w, std::string &error,
               GltfWriteNotes &notes, std::size_t &zeros) {
    const GltfMesh &info = source.meshes[m];
    const Layer &layer = object.layers[m];
    GltfJson &mesh = w.json["meshes"][m];
    GltfJson &primitives = mesh["primitives"];
    const std::string where = "mesh " + std::to_string(m) + (layer.name.empty() ? "" : " '" + layer.name + "'");
    std::vector<float> old;

    // Base positions.
    if (layer.pointsMoved) {
        bool moved = false;
        for (const GltfSpan &span : info.spans) {
            if (span.sameAs >= 0 || span.count == 0) continue;
            const float *p = &object.positions[std::size_t(span.firstPoint) * 3];
            std::vector<float> now(p, p + std::size_t(span.count) * 3);
            if (!DecodeVec3Accessor(source.json, source.bin(), span.positionAccessor, old, error)) return false;
            if (SameBits(now, old)) continue;
            moved = true;
            GltfJson &slot = primitives[std::size_t(span.primitive)]["attributes"]["POSITION"];
            w.writeVec3(slot, now, false);
            for (const GltfSpan &alias : info.spans)
                if (alias.sameAs >= 0 && &info.spans[std::size_t(alias.sameAs)] == &span)
                    primitives[std::size_t(alias.primitive)]["attributes"]["POSITION"] = slot;
        }
        bool shading = false;
        for (const GltfJson &p : primitives) {
            const GltfJson &attributes = Member(p, "attributes");
            shading = shading || attributes.contains("NORMAL") || attributes.contains("TANGENT");
            for (const GltfJson &t : Member(p, "targets"))
                shading = shading || t.contains("NORMAL") || t.contains("TANGENT");
        }
        if (moved && shading)
            notes.warnings.push_back(where + ": the base positions moved; its normals and tangents (and its targets' "
                                             "normal and tangent displacements) were not recomputed");
    }

    // Targets kept, changed or removed.
    std::vector<std::size_t> removed;
    for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
        const VertexMap *map = object.findMap(MAP_TYPE_MORF, info.targetNames[t]);
        if (!map) {
            removed.push_back(t);
            continue;
        }
        if (!map->changed) continue;
        for (const GltfSpan &span : info.spans) {
            if (span.sameAs >= 0 || span.count == 0) continue;
            std::size_t spanZeros = 0;
            std::vector<float> now = SpanValues(map, span, &spanZeros);
            const int accessor = span.targetAccessors[t];
            if (accessor >= 0) {
                if (!DecodeVec3Accessor(source.json, source.bin(), accessor, old, error)) return false;
            } else {
                old.assign(now.size(), 0.0f);
            }
            if (SameBits(now, old)) continue;
            zeros += spanZeros;
            GltfJson &target = primitives[std::size_t(span.primitive)]["targets"][t];
            const bool sparse = IsAccessorSparse(source.json, accessor);
            if (accessor < 0) target["POSITION"] = 0; // a new accessor for a target that had no POSITION
            GltfJson &slot = target["POSITION"];
            if (accessor < 0) {
                w.json["accessors"].push_back(GltfJson::object());
                slot = int(w.json["accessors"].size() - 1);
            }
            w.writeVec3(slot, now, sparse);
            for (const GltfSpan &alias : info.spans)
                if (alias.sameAs >= 0 && &info.spans[std::size_t(alias.sameAs)] == &span)
                    primitives[std::size_t(alias.primitive)]["targets"][t]["POSITION"] = slot;
        }
    }

    // Maps new to this layer: the 'MORF' maps that hold a value on its points.
    std::vector<const VertexMap *> added;
    for (const VertexMap &map : object.maps)
        if (map.type == MAP_TYPE_MORF &&
            std::find(info.targetNames.begin(), info.targetNames.end(), map.name) == info.targetNames.end() &&
            map.countValues(layer.firstPoint, std::size_t(layer.firstPoint) + layer.pointCount) > 0)
            added.push_back(&map);
    if (removed.empty() && added.empty()) return true;
    if (WeightsAnimated(source.json, int(m))) {
        error = where + ": its morph weights are animated, so no target can be added to it or removed from it (" +
                (added.empty() ? "removed " + MapName(info.targetNames[removed[0]]) : "added " + MapName(added[0]->name)) +
                ")";
        return false;
    }
    std::vector<std::string> names = info.targetNames;
    GltfJson &nodes = w.json["nodes"];
    auto eachWeights = [&](auto fn) {
        if (mesh.contains("weights")) fn(mesh["weights"]);
        if (nodes.is_array())
            for (GltfJson &node : nodes)
                if (node.value("mesh", -1) == int(m) && node.contains("weights")) fn(node["weights"]);
    };
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        const std::size_t t = *it;
        names.erase(names.begin() + std::ptrdiff_t(t));
        for (GltfJson &p : primitives)
            if (p.contains("targets") && t < p["targets"].size()) p["targets"].erase(t);
        eachWeights([t](GltfJson &weights) {
            if (weights.is_array() && t < weights.size()) weights.erase(t);
        });
    }
    for (const VertexMap *map : added) {
        names.push_back(map->name);
        for (const GltfSpan &span : info.spans) {
            GltfJson &p = primitives[std::size_t(span.primitive)];
            if (span.count == 0) continue;
            if (span.sameAs >= 0) {
                p["targets"].push_back(primitives[std::size_t(info.spans[std::size_t(span.sameAs)].primitive)]["targets"].back());
                continue;
            }
            std::size_t spanZeros = 0;
            std::vector<float> now = SpanValues(map, span, &spanZeros);
            zeros += spanZeros;
            w.json["accessors"].push_back(GltfJson::object());
            GltfJson target = {{"POSITION", int(w.json["accessors"].size() - 1)}};
            w.writeVec3(target["POSITION"], now, false);
            if (!p.contains("targets")) p["targets"] = GltfJson::array();
            p["targets"].push_back(target);
        }
        eachWeights([](GltfJson &weights) {
            if (weights.is_array()) weights.push_back(0);
        });
    }
    for (GltfJson &p : primitives)
        if (p.contains("targets") && p["targets"].empty()) p.erase("targets");
    if (names.empty()) {
        eachWeights([](GltfJson &weights) { weights = GltfJson(); });
        if (mesh.contains("weights")) mesh.erase("weights");
        if (nodes.is_array())
            for (GltfJson &node : nodes)
                if (node.value("mesh", -1) == int(m)) node.erase("weights");
    }
    GltfJson &extras = mesh["extras"];
    if (!extras.is_object()) extras = GltfJson::object();
    if (names.empty()) extras.erase("targetNames");
    else extras["targetNames"] = names;
    if (extras.empty()) mesh.erase("extras");
    return true;
}

} // namespace

bool EncodeGltf(const GltfFile &file, ByteSink &sink, std::string &error, GltfWriteNotes *notesOut) {
    GltfWriteNotes notes;
    const Object &object = file.object;
    if (!file.source) {
        error = "the object was not read from a glTF file";
        return false;
    }
    const GltfSource &source = *file.source;
    for (const VertexMap &map : object.maps)
        if (map.type != MAP_TYPE_MORF) {
            const bool absolute = map.type == MAP_TYPE_SPOT;
            error = std::string(absolute ? "the absolute morph map " : "the vertex map ") + MapName(map.name) +
                    (absolute ? " ('SPOT')" : "") +
                    " has no glTF form (glTF holds relative morph targets only); remove it, or write an LWO2 object";
            return false;
        }
    if (object.layers.size() != source.meshes.size()) {
        error = "the object's layers no longer match the file's meshes";
        return false;
    }
    // Unchanged: no layer moved, no map written, none added or removed since reading.
    bool changed = false;
    for (const Layer &layer : object.layers) changed = changed || layer.pointsMoved;
    for (const VertexMap &map : object.maps) changed = changed || map.changed;
    std::size_t known = 0, read = 0;
    for (const GltfMesh &mesh : source.meshes) read += mesh.targetNames.size();
    for (const GltfMesh &mesh : source.meshes)
        for (const std::string &name : mesh.targetNames) known += object.findMap(MAP_TYPE_MORF, name) != nullptr;
    changed = changed || known != read;
    for (const VertexMap &map : object.maps) {
        bool fromFile = false;
        for (const GltfMesh &mesh : source.meshes)
            fromFile = fromFile ||
                       std::find(mesh.targetNames.begin(), mesh.targetNames.end(), map.name) != mesh.targetNames.end();
        changed = changed || !fromFile;
    }
    try {
        if (!changed) {
            // Written back as read.
            if (!sink.append(source.file.data(), source.file.size())) {
                error = sink.error();
                return false;
            }
            if (notesOut) *notesOut = notes;
            return true;
        }
        Writing w;
        w.json = source.json;
        w.hasBin = source.hasBin;
        w.bin.assign(source.bin().data(), source.bin().data() + source.bin().size());
        std::size_t zeros = 0;
        for (std::size_t m = 0; m < source.meshes.size(); ++m)
            if (!WriteMesh(object, source, m, w, error, notes, zeros)) return false;
        if (zeros)
            notes.notes.push_back(std::to_string(zeros) + " values written as zero, which read back as no value "
                                                          "(glTF holds a displacement for every vertex)");
        if (!w.bin.empty() || w.hasBin) {
            GltfJson &buffers = w.json["buffers"];
            if (!w.hasBin) {
                if (buffers.is_array() && !buffers.empty()) {
                    error = "the file keeps its data outside a binary chunk; new data cannot be added to it";
                    return false;
                }
                buffers = GltfJson::array({GltfJson::object()});
            }
            buffers[0]["byteLength"] = w.bin.size();
        }
        const std::string text = w.json.dump(-1, ' ', false, GltfJson::error_handler_t::strict);
        if (!WriteGlb(sink, text, w.bin, w.hasBin, source.tail, error)) return false;
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        error = "cannot encode the glTF document: " + ExceptionText(e);
        return false;
    }
    if (notesOut) *notesOut = notes;
    return true;
}

} // namespace host
