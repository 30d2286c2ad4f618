// Writing glTF files: the edited JSON document and buffers of an object read
// from one, as a .glb, as a .gltf with its buffer files, or packed into one
// .glb (see gltf.h for what is rewritten and what is kept).
#include "host/gltf/gltf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <set>

#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_pack.h"
#include "host/gltf/gltf_source.h"
#include "platform/map_types.h"

namespace host {

namespace {

constexpr int kFloat = 5126;
constexpr int kUnsignedInt = 5125;

std::string MapName(const std::string &name) { return "'" + name + "'"; }

// The document being written: the read document with the elements the
// writer edits copied (each once, when first edited) and new elements
// appended, per top-level array, and dumped as the read document with those
// in their places. A write holds what it changes, not a second document.
class EditedDocument {
public:
    explicit EditedDocument(const GltfJson &read) : read_(read) {}

    // Element `i` of the top-level array `name`, to be edited.
    GltfJson &element(const std::string &name, std::size_t i) {
        Edits &edits = arrays_[name];
        const std::size_t read = readSize(name);
        if (i >= read) return edits.added[i - read];
        auto it = edits.changed.find(i);
        if (it == edits.changed.end()) it = edits.changed.emplace(i, read_[name][i]).first;
        return it->second;
    }
    // The same, only to be read (nothing copied).
    const GltfJson &at(const std::string &name, std::size_t i) const {
        const std::size_t read = readSize(name);
        const auto edits = arrays_.find(name);
        if (edits == arrays_.end()) return read_[name][i];
        if (i >= read) return edits->second.added[i - read];
        const auto it = edits->second.changed.find(i);
        return it == edits->second.changed.end() ? read_[name][i] : it->second;
    }
    std::size_t size(const std::string &name) const {
        const auto edits = arrays_.find(name);
        return readSize(name) + (edits == arrays_.end() ? 0 : edits->second.added.size());
    }
    // Appends to the top-level array `name` (made when the document has none); the new index.
    std::size_t append(const std::string &name, GltfJson value) {
        arrays_[name].added.push_back(std::move(value));
        return size(name) - 1;
    }
    // Puts `value` in place of the top-level member `name`.
    void replace(const std::string &name, GltfJson value) { replaced_[name] = std::move(value); }

    // The whole document as compact JSON, members in the order a dump of the
    // document gives them.
    std::string dump() const {
        std::set<std::string> keys;
        for (const auto &member : read_.items()) keys.insert(member.key());
        for (const auto &edits : arrays_)
            if (!edits.second.added.empty() || !edits.second.changed.empty()) keys.insert(edits.first);
        for (const auto &member : replaced_) keys.insert(member.first);
        std::string out = "{";
        for (const std::string &key : keys) {
            if (out.size() > 1) out += ',';
            out += Dumped(GltfJson(key)) + ':';
            const auto replaced = replaced_.find(key);
            const auto edits = arrays_.find(key);
            if (replaced != replaced_.end()) {
                out += Dumped(replaced->second);
            } else if (edits == arrays_.end()) {
                out += Dumped(read_[key]);
            } else {
                out += '[';
                for (std::size_t i = 0; i < size(key); ++i) out += (i ? "," : "") + Dumped(at(key, i));
                out += ']';
            }
        }
        return out + "}";
    }

private:
    struct Edits {
        std::map<std::size_t, GltfJson> changed; // read elements, edited
        std::deque<GltfJson> added;              // new elements (a deque: references to them stay good)
    };

    static std::string Dumped(const GltfJson &j) { return j.dump(-1, ' ', false, GltfJson::error_handler_t::strict); }
    std::size_t readSize(const std::string &name) const {
        const GltfJson &array = Member(read_, name.c_str());
        return array.is_array() ? array.size() : 0;
    }

    const GltfJson &read_;
    std::map<std::string, Edits> arrays_;
    std::map<std::string, GltfJson> replaced_;
};

// Values of an accessor, 3 floats per element: the object's own (its
// positions, a map's dense values) where they can be read as they stand,
// else a copy held here.
struct Floats {
    const float *data = nullptr;
    std::size_t count = 0; // elements
    std::vector<float> owned;

    Floats() = default;
    Floats(const float *values, std::size_t elements) : data(values), count(elements) {}
    explicit Floats(std::vector<float> values) : count(values.size() / 3), owned(std::move(values)) { data = owned.data(); }
    Floats(Floats &&other) noexcept { *this = std::move(other); }
    Floats &operator=(Floats &&other) noexcept {
        const bool own = other.data == other.owned.data();
        owned = std::move(other.owned);
        data = own ? owned.data() : other.data;
        count = other.count;
        return *this;
    }
    const float *operator[](std::size_t i) const { return data + i * 3; }
};

// Values rewritten in place: `count` elements of 3 floats from byte `start`
// of the buffer new bytes go to, `stride` bytes apart.
struct Patch {
    uint64_t start = 0, stride = 12;
    Floats values;
};

// The file being written: its edited document, and the buffer new bytes go
// to (the binary chunk of a .glb; the first buffer with bytes of a .gltf) as
// the file's own bytes with the in-place rewrites over them and new bytes
// after them (never a whole copy of the buffer).
struct Writing {
    const GltfSource &source;
    EditedDocument doc;
    std::vector<uint32_t> uses; // per accessor of `doc`: the members naming it
    std::vector<Patch> patches;
    std::vector<uint8_t> appended; // the bytes after the buffer's own (from byte readSize())
    int growth = 0;                // the buffer new bytes go to
    std::vector<uint64_t> fallbackLengths; // per buffer: a meshopt fallback buffer's byteLength as it grows

    const uint8_t *readBytes() const { return source.growthBuffer() >= 0 ? source.bufferBytes(growth) : nullptr; }
    uint64_t readSize() const {
        if (source.growthBuffer() < 0) return 0;
        return growth == source.binBuffer ? source.binSize : source.bufferData[std::size_t(growth)].size();
    }
    uint64_t binSize() const { return readSize() + appended.size(); }

    // Appends data as a new buffer view of the growing buffer; returns its index.
    int appendView(const void *data, std::size_t size) {
        while (binSize() % 4) appended.push_back(0);
        GltfJson view = {{"buffer", growth}, {"byteOffset", binSize()}, {"byteLength", size}};
        const uint8_t *p = static_cast<const uint8_t *>(data);
        appended.insert(appended.end(), p, p + size);
        return int(doc.append("bufferViews", std::move(view)));
    }

    // Puts back the bytes the reader gave back of an accessor that did not
    // change, from the values it was read into.
    void putBack(int accessor, Floats values) {
        const GltfAccessor &a = source.accessors[std::size_t(accessor)];
        patches.push_back({source.views[std::size_t(a.view)].offset + a.offset, 12, std::move(values)});
    }

    // An accessor that no member names any more and whose bytes were given
    // back: they are zero in the file written, and so are its bounds.
    void zeroBounds(int accessor) {
        GltfJson &a = doc.element("accessors", std::size_t(accessor));
        if (a.contains("min")) a["min"] = {0.0, 0.0, 0.0};
        if (a.contains("max")) a["max"] = {0.0, 0.0, 0.0};
    }

    // The binary chunk into the sink: the file's bytes with the patches over
    // them, then the new bytes.
    bool writeBin(ByteSink &sink) const {
        return streamPatched(sink, readBytes(), readSize(), 0) && sink.append(appended.data(), appended.size());
    }

    // `size` bytes into the sink a block at a time, the patches over them
    // (a patch's start is counted from byte `shift` of them).
    bool streamPatched(ByteSink &sink, const uint8_t *bytes, uint64_t size, uint64_t shift) const {
        constexpr uint64_t kBlock = 1 << 20;
        std::vector<uint8_t> block;
        for (uint64_t at = 0; at < size; at += kBlock) {
            const uint64_t end = std::min<uint64_t>(size, at + kBlock);
            block.assign(bytes + at, bytes + end);
            for (const Patch &p : patches) {
                // The elements whose 12 bytes meet [at, end).
                const uint64_t start = p.start + shift, count = p.values.count;
                const uint64_t first = at >= start + 12 ? (at - start - 12) / p.stride + 1 : 0;
                const uint64_t last = end > start ? std::min(count, (end - start + p.stride - 1) / p.stride) : 0;
                for (uint64_t i = first; i < last; ++i) {
                    const uint64_t from = std::max(at, start + i * p.stride), to = std::min(end, start + i * p.stride + 12);
                    if (from < to)
                        std::memcpy(&block[std::size_t(from - at)],
                                    reinterpret_cast<const uint8_t *>(p.values[std::size_t(i)]) + (from - start - i * p.stride),
                                    std::size_t(to - from));
                }
            }
            if (!sink.append(block.data(), block.size())) return false;
        }
        return true;
    }

    // A new accessor, named by `sharers` members; its index.
    int newAccessor(GltfJson a, uint32_t sharers) {
        uses.push_back(sharers);
        return int(doc.append("accessors", std::move(a)));
    }

    // The accessor `slot` names, for `sharers` members that change together
    // (a primitive and those sharing its points): a copy without data when
    // other members name it too, `slot` then naming the copy.
    GltfJson &own(GltfJson &slot, uint32_t sharers) {
        int index = slot.get<int>();
        if (uses[std::size_t(index)] > sharers) {
            GltfJson copy = doc.at("accessors", std::size_t(index));
            copy.erase("bufferView");
            copy.erase("byteOffset");
            copy.erase("sparse");
            uses[std::size_t(index)] -= sharers;
            index = newAccessor(std::move(copy), sharers);
            slot = index;
        }
        return doc.element("accessors", std::size_t(index));
    }

    // Appends float VEC3 values as a new meshopt-compressed view like the
    // view `old` (its extension, its fallback buffer, its mode; its
    // exponential filter where that keeps every value to the bit, which it
    // does for 23 bits of each float's 24, else none): the file stays
    // compressed and nothing is lost. -1 when the old view decodes into a
    // buffer with bytes of its own, which a new view cannot share.
    int appendCompressedView(const Floats &values, int old) {
        const GltfView &v = source.views[std::size_t(old)];
        if (!source.fallback[std::size_t(v.buffer)]) return -1;
        MeshoptLayout layout;
        layout.byteStride = 12;
        layout.count = values.count;
        const uint8_t *bytes = reinterpret_cast<const uint8_t *>(values.data);
        const std::size_t size = values.count * 12;
        std::vector<uint8_t> compressed, back;
        std::string ignored;
        layout.filter = MeshoptFilter::Exponential;
        const bool exact = v.layout.filter == MeshoptFilter::Exponential &&
                           EncodeMeshopt(layout, bytes, size, compressed, ignored) &&
                           DecodeMeshopt(layout, compressed.data(), compressed.size(), back, ignored) &&
                           (size == 0 || std::memcmp(back.data(), bytes, size) == 0);
        if (!exact) {
            layout.filter = MeshoptFilter::None;
            if (!EncodeMeshopt(layout, bytes, size, compressed, ignored)) return -1;
        }
        while (binSize() % 4) appended.push_back(0);
        const uint64_t at = binSize();
        appended.insert(appended.end(), compressed.begin(), compressed.end());
        uint64_t &decodedAt = fallbackLengths[std::size_t(v.buffer)];
        decodedAt = (decodedAt + 3) / 4 * 4;
        const GltfJson &oldJson = source.json["bufferViews"][std::size_t(old)];
        const char *name = Member(Member(oldJson, "extensions"), "EXT_meshopt_compression").is_object()
                               ? "EXT_meshopt_compression"
                               : "KHR_meshopt_compression";
        GltfJson extension = {{"buffer", growth},   {"byteOffset", at},      {"byteLength", compressed.size()},
                              {"byteStride", 12},   {"count", layout.count}, {"mode", "ATTRIBUTES"}};
        if (layout.filter != MeshoptFilter::None) extension["filter"] = MeshoptFilterName(layout.filter);
        GltfJson view = {{"buffer", v.buffer},
                         {"byteOffset", decodedAt},
                         {"byteLength", size},
                         {"byteStride", 12},
                         {"extensions", {{name, extension}}}};
        if (oldJson.contains("target")) view["target"] = oldJson["target"];
        decodedAt += size;
        return int(doc.append("bufferViews", std::move(view)));
    }

    // Writes `values` (3 floats per element) as the accessor `slot` names,
    // sparse when `sparse`.
    void writeVec3(GltfJson &slot, Floats values, bool sparse, uint32_t sharers) {
        const int original = slot.is_number_integer() ? slot.get<int>() : -1;
        const int originalView =
            original >= 0 && std::size_t(original) < source.accessors.size() ? source.accessors[std::size_t(original)].view : -1;
        GltfJson &a = own(slot, sharers);
        const int index = slot.get<int>();
        const std::size_t count = values.count;
        float lo[3], hi[3];
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::numeric_limits<float>::infinity();
            hi[c] = -lo[c];
        }
        std::vector<uint32_t> held;
        for (std::size_t i = 0; i < count; ++i) {
            const float *v = values[i];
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
            heldValues.reserve(held.size() * 3);
            for (uint32_t i : held) heldValues.insert(heldValues.end(), values[i], values[i] + 3);
            const int indices = appendView(held.data(), held.size() * 4);
            const int data = appendView(heldValues.data(), heldValues.size() * 4);
            a["sparse"] = {{"count", held.size()},
                           {"indices", {{"bufferView", indices}, {"componentType", kUnsignedInt}}},
                           {"values", {{"bufferView", data}}}};
            return;
        }
        // Rewritten in place where the accessor's bytes are its own, tight or strided.
        if (std::size_t(index) < source.ownsBytes.size() && source.ownsBytes[std::size_t(index)]) {
            const GltfAccessor &old = source.accessors[std::size_t(index)];
            const GltfView &v = source.views[std::size_t(old.view)];
            patches.push_back({v.offset + old.offset, v.stride ? v.stride : 12, std::move(values)});
            return;
        }
        a.erase("sparse");
        a.erase("byteOffset");
        const int compressed = originalView >= 0 && source.views[std::size_t(originalView)].compressed
                                   ? appendCompressedView(values, originalView)
                                   : -1;
        a["bufferView"] = compressed >= 0 ? compressed : appendView(values.data, values.count * 12);
    }

    // An accessor of `count` zero displacements of type `type` (a new target
    // of a primitive without points): no buffer view, no bytes.
    int zeroAccessor(uint64_t count, const std::string &type) {
        return newAccessor({{"componentType", kFloat}, {"type", type}, {"count", count}}, 1);
    }
};

// The values of `map` on the points of a span (zero where a point holds
// none): read where they stand when the map is dense and holds a value on
// every point of the span, else copied.
Floats SpanValues(const VertexMap *map, const GltfSpan &span, std::size_t *zeros) {
    const std::size_t end = std::size_t(span.firstPoint) + span.count;
    if (map && !map->compact && map->present.size() >= end && map->values.size() >= end * 3 &&
        map->countValues(span.firstPoint, end) == span.count) {
        const float *v = map->values.data() + std::size_t(span.firstPoint) * 3;
        for (std::size_t i = 0; zeros && i < span.count; ++i) *zeros += v[i * 3] == 0.0f && v[i * 3 + 1] == 0.0f && v[i * 3 + 2] == 0.0f;
        return Floats(v, span.count);
    }
    std::vector<float> values(std::size_t(span.count) * 3, 0.0f);
    if (map)
        map->forEachValue(span.firstPoint, end, [&](std::size_t point, const float *v) {
            std::memcpy(&values[(point - span.firstPoint) * 3], v, 12);
            if (zeros && v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f) ++*zeros;
        });
    return Floats(std::move(values));
}

// The spans sharing the points of `span` (itself included): they change together.
uint32_t Sharers(const GltfMesh &info, const GltfSpan &span) {
    uint32_t n = 1;
    for (const GltfSpan &alias : info.spans) n += alias.sameAs >= 0 && &info.spans[std::size_t(alias.sameAs)] == &span;
    return n;
}

// The edits of one mesh: moved positions, changed, added and removed targets.
// Every index into the document comes from the checked model.
bool WriteMesh(const Object &object, const GltfSource &source, std::size_t m, Writing &w, std::string &error,
               GltfWriteNotes &notes, std::size_t &zeros) {
    const GltfMesh &info = source.meshes[m];
    const Layer &layer = object.layers[m];
    // The mesh, copied for editing when first edited.
    auto mesh = [&]() -> GltfJson & { return w.doc.element("meshes", m); };
    auto primitives = [&]() -> GltfJson & { return mesh()["primitives"]; };
    const std::string where = "mesh " + std::to_string(m) + (layer.name.empty() ? "" : " '" + layer.name + "'");
    std::vector<float> old;
    // Gives the primitives that share the points of `span` the accessor `slot` names.
    auto toAliases = [&](const GltfSpan &span, auto member) {
        for (const GltfSpan &alias : info.spans)
            if (alias.sameAs >= 0 && &info.spans[std::size_t(alias.sameAs)] == &span)
                member(primitives()[std::size_t(alias.primitive)]) = member(primitives()[std::size_t(span.primitive)]);
    };

    // Base positions. Bytes the reader gave back are put back from the
    // object where they did not change (the hash of them as read tells).
    bool moved = false;
    for (const GltfSpan &span : info.spans) {
        if (span.sameAs >= 0 || span.count == 0 || (!layer.pointsMoved && !span.positionReleased)) continue;
        const float *p = &object.positions[std::size_t(span.firstPoint) * 3];
        const bool same = !layer.pointsMoved ||
                          (span.positionReleased ? HashFloats(p, span.count) == span.positionHash
                                                 : SameAsAccessor(source, span.positionAccessor, p, old));
        if (same) {
            if (span.positionReleased) w.putBack(span.positionAccessor, Floats(p, span.count));
            continue;
        }
        moved = true;
        auto position = [](GltfJson &prim) -> GltfJson & { return prim["attributes"]["POSITION"]; };
        w.writeVec3(position(primitives()[std::size_t(span.primitive)]), Floats(p, span.count), false, Sharers(info, span));
        toAliases(span, position);
    }
    if (moved) {
        bool shading = false;
        for (const GltfJson &p : Member(w.doc.at("meshes", m), "primitives")) {
            const GltfJson &attributes = Member(p, "attributes");
            shading = shading || attributes.contains("NORMAL") || attributes.contains("TANGENT");
            for (const GltfJson &t : Member(p, "targets"))
                shading = shading || t.contains("NORMAL") || t.contains("TANGENT");
        }
        if (shading)
            notes.warnings.push_back(where + ": the base positions moved; its normals and tangents (and its targets' "
                                             "normal and tangent displacements) were not recomputed");
    }

    // Targets kept, changed or removed.
    std::vector<std::size_t> removed;
    for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
        const VertexMap *map = object.findMap(MAP_TYPE_MORF, info.targetNames[t]);
        if (!map) {
            // Its accessor is named by nothing now; bytes given back stay zero, as its bounds then say.
            for (const GltfSpan &span : info.spans)
                if (span.sameAs < 0 && t < span.targetReleased.size() && span.targetReleased[t])
                    w.zeroBounds(span.targetAccessors[t]);
            removed.push_back(t);
            continue;
        }
        auto position = [t](GltfJson &prim) -> GltfJson & { return prim["targets"][t]["POSITION"]; };
        for (const GltfSpan &span : info.spans) {
            if (span.sameAs >= 0 || span.count == 0) continue;
            const bool released = t < span.targetReleased.size() && span.targetReleased[t];
            const int accessor = span.targetAccessors[t];
            if (!map->changed) {
                if (!released) continue;
                // Unchanged, and dense since reading: its values as read, to the bit.
                if (map->compact || map->values.size() < (std::size_t(span.firstPoint) + span.count) * 3) {
                    error = where + ": the values of " + MapName(map->name) + " are no longer those read";
                    return false;
                }
                w.putBack(accessor, Floats(map->values.data() + std::size_t(span.firstPoint) * 3, span.count));
                continue;
            }
            std::size_t spanZeros = 0;
            Floats now = SpanValues(map, span, &spanZeros);
            const bool same = released ? HashFloats(now.data, now.count) == span.targetHash[t]
                              : accessor >= 0
                                  ? SameAsAccessor(source, accessor, now.data, old)
                                  : std::all_of(now.data, now.data + now.count * 3,
                                                [](float v) { return v == 0.0f && !std::signbit(v); });
            if (same) {
                if (released) w.putBack(accessor, std::move(now));
                continue;
            }
            zeros += spanZeros;
            GltfJson &slot = position(primitives()[std::size_t(span.primitive)]);
            const bool sparse = accessor >= 0 && source.accessors[std::size_t(accessor)].sparse;
            const uint32_t sharers = Sharers(info, span);
            if (accessor < 0) slot = w.newAccessor(GltfJson::object(), sharers); // the target had no POSITION
            w.writeVec3(slot, std::move(now), sparse, sharers);
            toAliases(span, position);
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
    if (info.weightsAnimated) {
        error = where + ": its morph weights are animated, so no target can be added to it or removed from it (" +
                (added.empty() ? "removed " + MapName(info.targetNames[removed[0]]) : "added " + MapName(added[0]->name)) +
                ")";
        return false;
    }
    std::vector<std::string> names = info.targetNames;
    // The nodes that use the mesh (checked: the document has them).
    auto node = [&](std::size_t n) -> GltfJson & { return w.doc.element("nodes", n); };
    // The weights of the mesh and of every node that uses it.
    auto eachWeights = [&](auto fn) {
        if (mesh().contains("weights")) fn(mesh()["weights"]);
        for (std::size_t n = 0; n < source.nodes.size(); ++n)
            if (source.nodes[n].mesh == int(m) && node(n).contains("weights")) fn(node(n)["weights"]);
    };
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
        const std::size_t t = *it;
        names.erase(names.begin() + std::ptrdiff_t(t));
        for (GltfJson &p : primitives()) p["targets"].erase(t); // every primitive has every target
        eachWeights([t](GltfJson &weights) {
            if (weights.is_array() && t < weights.size()) weights.erase(t);
        });
    }
    // A new target goes to every primitive: one without points gets one of zeros.
    for (const VertexMap *map : added) {
        names.push_back(map->name);
        for (const GltfSpan &span : info.spans) {
            GltfJson &p = primitives()[std::size_t(span.primitive)];
            if (!p.contains("targets")) p["targets"] = GltfJson::array();
            if (span.sameAs >= 0) {
                p["targets"].push_back(primitives()[std::size_t(info.spans[std::size_t(span.sameAs)].primitive)]["targets"].back());
                continue;
            }
            if (span.count == 0) {
                p["targets"].push_back({{span.zeroAttribute, w.zeroAccessor(span.vertices, span.zeroType)}});
                continue;
            }
            std::size_t spanZeros = 0;
            Floats now = SpanValues(map, span, &spanZeros);
            zeros += spanZeros;
            GltfJson target = {{"POSITION", w.newAccessor(GltfJson::object(), Sharers(info, span))}};
            w.writeVec3(target["POSITION"], std::move(now), false, Sharers(info, span));
            p["targets"].push_back(target);
        }
        eachWeights([](GltfJson &weights) {
            if (weights.is_array()) weights.push_back(0);
        });
    }
    for (GltfJson &p : primitives())
        if (p.contains("targets") && p["targets"].empty()) p.erase("targets");
    if (names.empty()) {
        if (mesh().contains("weights")) mesh().erase("weights");
        for (std::size_t n = 0; n < source.nodes.size(); ++n)
            if (source.nodes[n].mesh == int(m)) node(n).erase("weights");
    }
    GltfJson &extras = mesh()["extras"];
    if (!extras.is_object()) extras = GltfJson::object();
    if (names.empty()) extras.erase("targetNames");
    else extras["targetNames"] = names;
    if (extras.empty()) mesh().erase("extras");
    return true;
}

} // namespace

namespace {

// The object's file as it is to be written: `unchanged`, or its edited
// document and buffer, and per buffer whether it holds bytes.
struct Edited {
    bool unchanged = false;
    std::unique_ptr<Writing> w;
    bool grew = false;    // bytes were added to the growing buffer
    bool touched = false; // the growing buffer's bytes changed (added to or written over)
    std::vector<bool> hasBytes;
};

bool EditFile(const GltfFile &file, Edited &out, std::string &error, GltfWriteNotes &notes) {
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
    uint64_t points = 0;
    for (std::size_t m = 0; m < source.meshes.size(); ++m) {
        const uint64_t first = points;
        for (const GltfSpan &span : source.meshes[m].spans) points += span.sameAs < 0 ? span.count : 0;
        if (object.layers[m].firstPoint != first || object.layers[m].pointCount != points - first) {
            error = "the object's points no longer match the file's meshes";
            return false;
        }
    }
    if (object.pointCount() != points || object.positions.size() != points * 3) {
        error = "the object's points no longer match the file's meshes";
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
    out.w.reset(new Writing{source, EditedDocument(source.json), source.accessorUses, {}, {}, 0, {}});
    Writing &w = *out.w;
    const std::size_t buffers = source.bufferUris.size();
    w.growth = std::max(source.growthBuffer(), 0); // none: a new buffer 0, made when bytes are added
    w.fallbackLengths.assign(buffers, 0);
    for (std::size_t b = 0; b < buffers; ++b)
        if (source.fallback[b]) w.fallbackLengths[b] = source.json["buffers"][b]["byteLength"].get<uint64_t>();
    // Run unchanged too: the bytes the reader gave back are put back.
    std::size_t zeros = 0;
    for (std::size_t m = 0; m < source.meshes.size(); ++m)
        if (!WriteMesh(object, source, m, w, error, notes, zeros)) return false;
    const std::size_t count = std::max<std::size_t>(buffers, !w.appended.empty() && source.growthBuffer() < 0 ? 1 : 0);
    out.hasBytes.assign(count, false);
    for (std::size_t b = 0; b < count; ++b)
        out.hasBytes[b] = int(b) == w.growth ? (!w.appended.empty() || source.growthBuffer() >= 0)
                                             : int(b) == source.binBuffer || !source.bufferUris[b].empty();
    if (!changed) {
        out.unchanged = true;
        return true;
    }
    if (zeros)
        notes.notes.push_back(std::to_string(zeros) + " values written as zero, which read back as no value "
                                                      "(glTF holds a displacement for every vertex)");
    out.grew = !w.appended.empty();
    out.touched = out.grew || !w.patches.empty();
    if (out.grew) {
        if (source.growthBuffer() >= 0) {
            w.doc.element("buffers", std::size_t(w.growth))["byteLength"] = w.binSize();
        } else if (w.doc.size("buffers") == 0) {
            // No buffer had bytes: the new bytes make buffer 0 (the binary chunk of a .glb).
            w.doc.replace("buffers", GltfJson::array({{{"byteLength", w.binSize()}}}));
        } else {
            error = "the file keeps its data in no buffer that holds bytes; new data cannot be added to it";
            return false;
        }
    }
    for (std::size_t b = 0; b < buffers; ++b)
        if (source.fallback[b] && w.fallbackLengths[b] != source.json["buffers"][b]["byteLength"].get<uint64_t>())
            w.doc.element("buffers", b)["byteLength"] = w.fallbackLengths[b];
    return true;
}

// The bytes of buffer `b` as written.
std::vector<uint8_t> BufferBytes(const GltfSource &source, const Edited &edited, std::size_t b) {
    if (edited.w && int(b) == edited.w->growth) {
        std::vector<uint8_t> bytes;
        MemorySink sink(bytes);
        edited.w->writeBin(sink);
        return bytes;
    }
    if (int(b) == source.binBuffer) return std::vector<uint8_t>(source.bin(), source.bin() + source.binSize);
    return b < source.bufferData.size() ? source.bufferData[b] : std::vector<uint8_t>();
}

// The document as written: the edited one, or the one read.
std::string DocumentText(const GltfSource &, const Edited &edited) { return edited.w->doc.dump(); }

// Names the buffers in the document text: `fileUris` gives the URI of each
// buffer written as a file; a buffer with bytes that is neither the binary
// chunk (`chunk`) nor a file is a data: URI, as read where its bytes did not
// change.
std::string NamedBuffers(const GltfSource &source, const Edited &edited, const std::vector<std::string> &fileUris,
                         int chunk) {
    GltfJson json = GltfJson::parse(DocumentText(source, edited));
    GltfJson &list = json["buffers"];
    for (std::size_t b = 0; b < edited.hasBytes.size() && b < list.size(); ++b) {
        if (!edited.hasBytes[b] || int(b) == chunk) continue;
        const bool sameBytes = !(edited.touched && edited.w && int(b) == edited.w->growth);
        if (b < fileUris.size() && !fileUris[b].empty()) list[b]["uri"] = fileUris[b];
        else if (sameBytes && b < source.bufferUris.size() && source.bufferUris[b].compare(0, 5, "data:") == 0)
            list[b]["uri"] = source.bufferUris[b];
        else {
            const std::vector<uint8_t> bytes = BufferBytes(source, edited, b);
            list[b]["uri"] = EncodeDataUri(bytes.data(), bytes.size());
        }
    }
    return json.dump(2, ' ', false, GltfJson::error_handler_t::strict) + "\n";
}

bool AppendText(ByteSink &sink, const std::string &text, std::string &error) {
    if (sink.append(reinterpret_cast<const uint8_t *>(text.data()), text.size())) return true;
    error = sink.error();
    return false;
}

// The file as read: its bytes, those the reader gave back put back.
bool AsRead(const GltfSource &source, const Edited &edited, ByteSink &sink, std::string &error) {
    if (edited.w->streamPatched(sink, source.file.data(), source.file.size(), source.binOffset)) return true;
    error = sink.error();
    return false;
}

// The .glb form: the binary chunk streamed from the file's bytes with the edits.
bool WriteAsGlb(const GltfSource &source, const Edited &edited, const std::string &text, ByteSink &sink,
                std::string &error) {
    const Writing &w = *edited.w;
    return WriteGlb(sink, text, w.binSize(), source.hasBin || edited.grew, [&](ByteSink &to) { return w.writeBin(to); },
                    source.tail, error);
}

// Runs `encode` with the exceptions of encoding turned into an error.
template <typename F> bool Encoding(std::string &error, F encode) {
    try {
        return encode();
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::exception &e) {
        error = std::string("cannot encode the glTF document: ") + e.what();
        return false;
    }
}

} // namespace

bool EncodeGltf(const GltfFile &file, ByteSink &sink, std::string &error, GltfWriteNotes *notesOut) {
    GltfWriteNotes notes;
    Edited edited;
    const bool ok = Encoding(error, [&] {
        if (!EditFile(file, edited, error, notes)) return false;
        const GltfSource &source = *file.source;
        if (edited.unchanged) return AsRead(source, edited, sink, error);
        if (source.jsonForm) return AppendText(sink, NamedBuffers(source, edited, GltfBufferFiles(file), -1), error);
        // The binary chunk is buffer 0; other buffers keep their URIs.
        return WriteAsGlb(source, edited, edited.w->doc.dump(), sink, error);
    });
    if (!ok) return false;
    if (notesOut) *notesOut = notes;
    return true;
}

bool EncodeGltfFileSet(const GltfFile &file, const std::vector<std::string> &fileUris, GltfFileSet &out,
                       std::string &error, GltfWriteNotes *notesOut) {
    GltfWriteNotes notes;
    Edited edited;
    out = GltfFileSet();
    const bool ok = Encoding(error, [&] {
        if (!EditFile(file, edited, error, notes)) return false;
        const GltfSource &source = *file.source;
        const int chunk = source.jsonForm ? -1 : 0;
        for (std::size_t b = 0; b < edited.hasBytes.size(); ++b)
            if (edited.hasBytes[b] && int(b) != chunk && b < fileUris.size() && !fileUris[b].empty())
                out.files.emplace_back(fileUris[b], BufferBytes(source, edited, b));
        MemorySink sink(out.document);
        if (edited.unchanged && fileUris == GltfBufferFiles(file)) return AsRead(source, edited, sink, error);
        const std::string text = NamedBuffers(source, edited, fileUris, chunk);
        if (source.jsonForm) return AppendText(sink, text, error);
        GltfJson compact = GltfJson::parse(text);
        return WriteAsGlb(source, edited, compact.dump(-1, ' ', false, GltfJson::error_handler_t::strict), sink, error);
    });
    if (!ok) {
        out = GltfFileSet();
        return false;
    }
    if (notesOut) *notesOut = notes;
    return true;
}

bool EncodeGltfAsGlb(const GltfFile &file, const std::string &folder, ByteSink &sink, std::string &error,
                     GltfWriteNotes *notesOut) {
    GltfWriteNotes notes;
    Edited edited;
    GlbPackNotes packed;
    const bool ok = Encoding(error, [&] {
        if (!EditFile(file, edited, error, notes)) return false;
        const GltfSource &source = *file.source;
        std::vector<std::vector<uint8_t>> buffers;
        for (std::size_t b = 0; b < edited.hasBytes.size(); ++b)
            buffers.push_back(edited.hasBytes[b] ? BufferBytes(source, edited, b) : std::vector<uint8_t>());
        return PackDocumentAsGlb(GltfJson::parse(DocumentText(source, edited)), buffers, edited.hasBytes, folder, sink,
                                 error, &packed);
    });
    if (!ok) return false;
    for (const std::string &kept : packed.imagesKept)
        notes.warnings.push_back(kept + "; it stays a URI, which a reader of the .glb looks for beside it");
    if (notesOut) *notesOut = notes;
    return true;
}

} // namespace host
