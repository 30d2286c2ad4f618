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

#include "host/exception_text.h"
#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_attributes.h"
#include "host/gltf/gltf_pack.h"
#include "host/gltf/gltf_shading.h"
#include "host/gltf/gltf_source.h"
#include "platform/map_types.h"

namespace host {

namespace {

// Turns an edited Object back into .glb bytes, with the GltfSource left by the reader as the
// baseline. EncodeGltf refuses what glTF cannot hold, then looks for changes; without any, the
// file's own bytes go out again. Otherwise it copies the document and binary chunk into a Writing,
// has WriteMesh edit that copy mesh by mesh, sets the buffer's length and packs the result. Old
// values are decoded from the source and edits go to the copy, so comparisons never see data
// already written. New data is appended; existing bytes are overwritten only where one accessor
// alone uses them.
constexpr int kFloat = 5126;
// The index type of the sparse accessors written here, matching the uint32_t element numbers they
// are filled from.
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
        const auto replaced = replaced_.find(name);
        if (replaced != replaced_.end()) return replaced->second[i];
        Edits &edits = arrays_[name];
        const std::size_t read = readSize(name);
        if (i >= read) return edits.added[i - read];
        auto it = edits.changed.find(i);
        if (it == edits.changed.end()) it = edits.changed.emplace(i, read_[name][i]).first;
        return it->second;
    }
    // The same, only to be read (nothing copied).
    const GltfJson &at(const std::string &name, std::size_t i) const {
        const auto replaced = replaced_.find(name);
        if (replaced != replaced_.end()) return replaced->second[i];
        const std::size_t read = readSize(name);
        const auto edits = arrays_.find(name);
        if (edits == arrays_.end()) return read_[name][i];
        if (i >= read) return edits->second.added[i - read];
        const auto it = edits->second.changed.find(i);
        return it == edits->second.changed.end() ? read_[name][i] : it->second;
    }
    std::size_t size(const std::string &name) const {
        const auto replaced = replaced_.find(name);
        if (replaced != replaced_.end()) return replaced->second.is_array() ? replaced->second.size() : 0;
        const auto edits = arrays_.find(name);
        return readSize(name) + (edits == arrays_.end() ? 0 : edits->second.added.size());
    }
    // Appends to the top-level array `name` (made when the document has none); the new index.
    std::size_t append(const std::string &name, GltfJson value) {
        const auto replaced = replaced_.find(name);
        if (replaced != replaced_.end()) {
            replaced->second.push_back(std::move(value));
            return replaced->second.size() - 1;
        }
        arrays_[name].added.push_back(std::move(value));
        return size(name) - 1;
    }
    // Puts `value` in place of the top-level member `name` (its elements are
    // then those of `value`, read and edited as such); a null `value` leaves
    // the member out.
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
            const auto replaced = replaced_.find(key);
            if (replaced != replaced_.end() && replaced->second.is_null()) continue;
            if (out.size() > 1) out += ',';
            out += Dumped(GltfJson(key)) + ':';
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
    // Byte ranges [begin, end) of the growing buffer left out (no view uses
    // them any more), in order, each a multiple of 4 bytes long; set once
    // every edit is made (see LeaveOutUnusedBytes).
    std::vector<std::pair<uint64_t, uint64_t>> gaps;
    uint64_t dropped = 0; // their bytes

    const uint8_t *readBytes() const { return source.growthBuffer() >= 0 ? source.bufferBytes(growth) : nullptr; }
    uint64_t readSize() const {
        if (source.growthBuffer() < 0) return 0;
        return growth == source.binBuffer ? source.binSize : source.bufferData[std::size_t(growth)].size();
    }
    uint64_t binSize() const { return readSize() + appended.size() - dropped; }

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
            // The block less the gaps that meet it (counted from byte `shift` too).
            uint64_t from = at;
            for (const auto &g : gaps) {
                const uint64_t begin = g.first + shift, stop = g.second + shift;
                if (stop <= from || begin >= end) continue;
                if (begin > from && !sink.append(&block[std::size_t(from - at)], std::size_t(begin - from))) return false;
                from = std::max(from, stop);
            }
            if (from < end && !sink.append(&block[std::size_t(from - at)], std::size_t(end - from))) return false;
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

    // Writes `values` (`width` floats per element, of accessor type `type`)
    // as new bytes of the accessor `slot` names, for its primitive alone.
    void writeFloats(GltfJson &slot, const std::vector<float> &values, int width, const char *type) {
        GltfJson &a = own(slot, 1);
        a["count"] = values.size() / std::size_t(width);
        a["componentType"] = kFloat;
        a["type"] = type;
        for (const char *member : {"normalized", "sparse", "byteOffset", "min", "max"}) a.erase(member);
        a["bufferView"] = appendView(values.data(), values.size() * 4);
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

// Extensions whose members name no accessor nor buffer view, nor bytes of
// the binary chunk: a document that uses only these may have its unused
// bytes left out.
bool NamesNoBytes(const std::string &extension) {
    static const char *const kKnown[] = {"KHR_mesh_quantization", "KHR_texture_transform", "KHR_lights_punctual",
                                         "KHR_materials_variants", "KHR_texture_basisu", "EXT_texture_webp",
                                         "KHR_materials_emissive_strength"};
    for (const char *known : kKnown)
        if (extension == known) return true;
    return extension.rfind("KHR_materials_", 0) == 0;
}

// Leaves out of the written file the bytes that the edits left unused: the
// accessors no member names any more (a removed target's, a rewritten
// animation output's, positions and targets written to new bytes) lose their
// data, the buffer views only they read are dropped (the others renumbered),
// and the bytes of the growing buffer that no remaining view covers are
// skipped, so that the file (a .glb, or a .gltf's buffer file) shrinks on
// delete. Only what the file's own members named
// before the edits is dropped; a document using an extension that may name
// bytes (or none of the binary chunk) is left whole.
void LeaveOutUnusedBytes(Writing &w, const GltfSource &source) {
    // Only in the buffer new bytes go to (the binary chunk of a .glb, the
    // first buffer with bytes of a .gltf), when it has bytes as read.
    const int buffer = source.growthBuffer();
    if (buffer < 0 || w.growth != buffer) return;
    for (const char *list : {"extensionsUsed", "extensionsRequired"})
        for (const GltfJson &name : Member(source.json, list))
            if (!name.is_string() || !NamesNoBytes(name.get<std::string>())) return;
    // The accessors the written document names.
    const std::size_t accessors = w.doc.size("accessors");
    std::vector<uint32_t> named(accessors, 0);
    auto name = [&](const GltfJson &index) {
        if (index.is_number_integer() && index.get<long long>() >= 0 && std::size_t(index.get<long long>()) < accessors)
            ++named[std::size_t(index.get<long long>())];
    };
    for (std::size_t m = 0; m < w.doc.size("meshes"); ++m)
        for (const GltfJson &p : Member(w.doc.at("meshes", m), "primitives")) {
            for (const auto &a : Member(p, "attributes").items()) name(a.value());
            name(Member(p, "indices"));
            for (const GltfJson &t : Member(p, "targets"))
                for (const auto &a : t.items()) name(a.value());
        }
    for (std::size_t a = 0; a < w.doc.size("animations"); ++a)
        for (const GltfJson &s : Member(w.doc.at("animations", a), "samplers")) {
            name(Member(s, "input"));
            name(Member(s, "output"));
        }
    for (std::size_t s = 0; s < w.doc.size("skins"); ++s) name(Member(w.doc.at("skins", s), "inverseBindMatrices"));
    // Accessors the file named and the edits no longer do: no data.
    for (std::size_t a = 0; a < source.accessors.size(); ++a) {
        if (source.accessorUses[a] == 0 || named[a] != 0) continue;
        const GltfJson &was = w.doc.at("accessors", a);
        if (!Member(was, "bufferView").is_number() && !Member(was, "sparse").is_object()) continue;
        GltfJson &accessor = w.doc.element("accessors", a);
        for (const char *member : {"bufferView", "byteOffset", "sparse", "min", "max"}) accessor.erase(member);
    }
    // The views the written document reads, and those the file's did.
    const std::size_t views = w.doc.size("bufferViews");
    std::vector<uint8_t> reads(views, 0), read(source.views.size(), 0);
    auto view = [](const GltfJson &index, std::vector<uint8_t> &marks) {
        if (index.is_number_integer() && index.get<long long>() >= 0 && std::size_t(index.get<long long>()) < marks.size())
            marks[std::size_t(index.get<long long>())] = 1;
    };
    for (std::size_t a = 0; a < accessors; ++a) {
        const GltfJson &accessor = w.doc.at("accessors", a);
        view(Member(accessor, "bufferView"), reads);
        view(Member(Member(Member(accessor, "sparse"), "indices"), "bufferView"), reads);
        view(Member(Member(Member(accessor, "sparse"), "values"), "bufferView"), reads);
    }
    for (std::size_t i = 0; i < w.doc.size("images"); ++i) view(Member(w.doc.at("images", i), "bufferView"), reads);
    for (const GltfAccessor &a : source.accessors) {
        if (a.view >= 0) read[std::size_t(a.view)] = 1;
        if (a.sparse) read[std::size_t(a.parts.indicesView)] = read[std::size_t(a.parts.valuesView)] = 1;
    }
    for (int v : source.imageViews)
        if (v >= 0) read[std::size_t(v)] = 1;
    std::vector<uint8_t> drop(views, 0);
    bool any = false;
    for (std::size_t v = 0; v < source.views.size(); ++v) {
        drop[v] = read[v] && !reads[v];
        any = any || drop[v];
    }
    if (!any) return;
    // The bytes of the chunk that no kept view covers, in 4-byte steps.
    std::vector<std::pair<uint64_t, uint64_t>> kept, gone;
    for (std::size_t v = 0; v < source.views.size(); ++v)
        if (source.views[v].buffer == buffer)
            (drop[v] ? gone : kept).push_back({source.views[v].offset, source.views[v].offset + source.views[v].length});
    std::sort(kept.begin(), kept.end());
    std::sort(gone.begin(), gone.end());
    for (auto range : gone) {
        for (const auto &k : kept) {
            if (k.second <= range.first || k.first >= range.second) continue;
            if (k.first <= range.first) range.first = std::max(range.first, k.second);
            else { // a kept view inside: the part before it is one gap, the rest goes on
                const uint64_t begin = (range.first + 3) / 4 * 4, end = begin + (k.first > begin ? (k.first - begin) / 4 * 4 : 0);
                if (end > begin) w.gaps.push_back({begin, end});
                range.first = k.second;
            }
        }
        const uint64_t begin = (range.first + 3) / 4 * 4;
        const uint64_t end = range.second > begin ? begin + (range.second - begin) / 4 * 4 : begin;
        if (end > begin) w.gaps.push_back({begin, end});
    }
    std::sort(w.gaps.begin(), w.gaps.end());
    std::vector<std::pair<uint64_t, uint64_t>> merged;
    for (const auto &gap : w.gaps) {
        if (!merged.empty() && gap.first <= merged.back().second) merged.back().second = std::max(merged.back().second, gap.second);
        else merged.push_back(gap);
    }
    w.gaps = merged;
    if (w.gaps.empty()) return;
    for (const auto &gap : w.gaps) w.dropped += gap.second - gap.first;
    // Only the views whose bytes are left out go; one that other views cover
    // stays, as it stood (nothing renumbered for it).
    for (std::size_t v = 0; v < source.views.size(); ++v) {
        if (!drop[v]) continue;
        const uint64_t begin = source.views[v].offset, end = begin + source.views[v].length;
        bool freed = false;
        for (const auto &gap : w.gaps) freed = freed || (gap.first < end && begin < gap.second);
        drop[v] = freed && source.views[v].buffer == buffer;
    }
    // The views kept, renumbered, each moved down by the gaps before it.
    std::vector<long> renumbered(views, -1);
    GltfJson list = GltfJson::array();
    for (std::size_t v = 0; v < views; ++v) {
        if (drop[v]) continue;
        GltfJson entry = w.doc.at("bufferViews", v);
        if (v >= source.views.size() || source.views[v].buffer == buffer) {
            const uint64_t offset = Member(entry, "byteOffset").is_number() ? entry["byteOffset"].get<uint64_t>() : 0;
            uint64_t before = 0;
            for (const auto &gap : w.gaps)
                if (gap.second <= offset) before += gap.second - gap.first;
            if (before) entry["byteOffset"] = offset - before;
        }
        renumbered[v] = long(list.size());
        list.push_back(std::move(entry));
    }
    w.doc.replace("bufferViews", std::move(list));
    auto renumber = [&](GltfJson &holder) {
        if (Member(holder, "bufferView").is_number_integer())
            holder["bufferView"] = renumbered[holder["bufferView"].get<std::size_t>()];
    };
    for (std::size_t a = 0; a < accessors; ++a) {
        const GltfJson &accessor = w.doc.at("accessors", a);
        if (!Member(accessor, "bufferView").is_number_integer() && !Member(accessor, "sparse").is_object()) continue;
        GltfJson &edited = w.doc.element("accessors", a);
        renumber(edited);
        if (edited.contains("sparse")) {
            renumber(edited["sparse"]["indices"]);
            renumber(edited["sparse"]["values"]);
        }
    }
    for (std::size_t i = 0; i < w.doc.size("images"); ++i)
        if (Member(w.doc.at("images", i), "bufferView").is_number_integer()) renumber(w.doc.element("images", i));
}

// The map that is the file's target `name`: the 'MORF' map read under that
// name, kept through a rename. An object no glTF reader made (no map carries
// a read name) goes by the names alone.
const VertexMap *TargetMap(const Object &object, const std::string &name) {
    bool read = false;
    for (const VertexMap &map : object.maps) {
        if (map.type != MAP_TYPE_MORF) continue;
        if (map.readAs == name) return &map;
        read = read || !map.readAs.empty();
    }
    return read ? nullptr : object.findMap(MAP_TYPE_MORF, name);
}

// True for an animation channel that drives the weights of a node using mesh
// `m` (its node checked by the model).
bool DrivesWeights(const GltfSource &source, const GltfJson &channel, std::size_t m) {
    const GltfJson &target = Member(channel, "target");
    const GltfJson &node = Member(target, "node");
    return node.is_number_integer() && Member(target, "path") == "weights" &&
           source.nodes[node.get<std::size_t>()].mesh == int(m);
}

// Rewrites each sampler output that drives the weights of a node using mesh
// `m`: the `removed` targets (increasing) of the `count` it had are taken
// out, `added` new ones appended with weight 0, at every key (CUBICSPLINE
// keys hold three groups: in-tangents, values, out-tangents, each one value
// a target). Each output is rewritten once, as a new float accessor that the
// samplers driving this mesh take; a sampler (or an output) that channels of
// something else read too stays as it was for them, the channels of this
// mesh taking a copy of the sampler with the new output. False with `error`
// for an output that does not hold the keys times the targets.
bool RewriteWeightAnimations(Writing &w, const GltfSource &source, std::size_t m, const std::vector<std::size_t> &removed,
                             std::size_t added, std::size_t count, std::string &error) {
    struct Use {
        std::size_t animation, sampler;
        bool ours, other; // a channel drives this mesh's weights through it; one drives something else
    };
    auto drives = [&](const GltfJson &channel) { return DrivesWeights(source, channel, m); };
    std::map<int, std::vector<Use>> outputs; // output accessor: the samplers reading it
    for (std::size_t a = 0; a < w.doc.size("animations"); ++a) {
        const GltfJson &animation = w.doc.at("animations", a);
        const GltfJson &samplers = Member(animation, "samplers"), &channels = Member(animation, "channels");
        std::vector<uint8_t> ours(samplers.is_array() ? samplers.size() : 0, 0), other(ours.size(), 0);
        for (std::size_t c = 0; channels.is_array() && c < channels.size(); ++c) {
            const std::size_t s = Member(channels[c], "sampler").get<std::size_t>(); // checked by the model
            (drives(channels[c]) ? ours : other)[s] = 1;
        }
        for (std::size_t s = 0; s < ours.size(); ++s)
            if (ours[s] || other[s]) outputs[samplers[s]["output"].get<int>()].push_back({a, s, ours[s] != 0, other[s] != 0});
    }
    for (const auto &entry : outputs) {
        const int output = entry.first;
        const Use *first = nullptr; // the first sampler of this mesh's channels reading it
        for (const Use &use : entry.second)
            if (!first && use.ours) first = &use;
        if (!first) continue;
        if (std::size_t(output) >= source.accessors.size()) { // made by this write: no reader's channel reads it
            error = "the weights animation output accessor " + std::to_string(output) + " was not in the file";
            return false;
        }
        const GltfJson &sampler = Member(w.doc.at("animations", first->animation), "samplers")[first->sampler];
        const uint64_t keys = source.accessors[std::size_t(sampler["input"].get<int>())].count;
        const std::size_t groups = Member(sampler, "interpolation") == "CUBICSPLINE" ? 3 : 1;
        std::vector<float> values;
        int width = 0;
        if (!DecodeFloats(source, output, values, width, error)) return false;
        if (width != 1 || values.size() != keys * groups * count) {
            error = "the weights animation output accessor " + std::to_string(output) + " holds " +
                    std::to_string(values.size()) + " values, not " + std::to_string(count) + " (one a target) for each of its " +
                    std::to_string(keys) + " keys" + (groups == 3 ? " three times" : "");
            return false;
        }
        std::vector<float> now;
        now.reserve(std::size_t(keys) * groups * (count - removed.size() + added));
        for (std::size_t g = 0; g < keys * groups; ++g) {
            std::size_t r = 0;
            for (std::size_t t = 0; t < count; ++t) {
                if (r < removed.size() && removed[r] == t) {
                    ++r;
                    continue;
                }
                now.push_back(values[g * count + t]);
            }
            now.insert(now.end(), added, 0.0f);
        }
        GltfJson accessor = {{"componentType", kFloat}, {"type", "SCALAR"}, {"count", now.size()}};
        if (!now.empty()) accessor["bufferView"] = w.appendView(now.data(), now.size() * 4);
        uint32_t taking = 0, leaving = 0; // samplers that take the new output; those that no longer read the old one
        for (const Use &use : entry.second) {
            taking += use.ours;
            leaving += use.ours && !use.other;
        }
        const int made = w.newAccessor(std::move(accessor), taking);
        for (const Use &use : entry.second) {
            if (!use.ours) continue;
            GltfJson &animation = w.doc.element("animations", use.animation);
            if (!use.other) {
                animation["samplers"][use.sampler]["output"] = made;
                continue;
            }
            // Read by channels of something else too: this mesh's channels take a copy.
            GltfJson copy = animation["samplers"][use.sampler];
            copy["output"] = made;
            animation["samplers"].push_back(std::move(copy));
            const std::size_t own = animation["samplers"].size() - 1;
            for (GltfJson &channel : animation["channels"])
                if (channel["sampler"].get<std::size_t>() == use.sampler && drives(channel)) channel["sampler"] = own;
        }
        w.uses[std::size_t(output)] -= std::min<uint32_t>(w.uses[std::size_t(output)], leaving);
    }
    return true;
}

// Takes out every animation channel that drives the weights of a node using
// mesh `m`, which has no targets left (a channel may not drive weights a mesh
// does not have), and the samplers only those channels read (the others
// renumbered). An animation left with no channel is dropped once every mesh
// is written (DropEmptyAnimations).
void DropWeightChannels(Writing &w, const GltfSource &source, std::size_t m) {
    for (std::size_t a = 0; a < w.doc.size("animations"); ++a) {
        const GltfJson &read = w.doc.at("animations", a);
        const GltfJson &channels = Member(read, "channels");
        auto drives = [&](const GltfJson &channel) { return DrivesWeights(source, channel, m); };
        if (!channels.is_array() || std::none_of(channels.begin(), channels.end(), drives)) continue;
        GltfJson &animation = w.doc.element("animations", a);
        GltfJson kept = GltfJson::array();
        for (const GltfJson &channel : animation["channels"])
            if (!drives(channel)) kept.push_back(channel);
        // The samplers the kept channels read, renumbered in order.
        GltfJson &samplers = animation["samplers"];
        std::vector<long> renumbered(samplers.size(), -1);
        for (const GltfJson &channel : kept) renumbered[channel["sampler"].get<std::size_t>()] = 0;
        GltfJson samplersKept = GltfJson::array();
        for (std::size_t s = 0; s < samplers.size(); ++s)
            if (renumbered[s] == 0) {
                renumbered[s] = long(samplersKept.size());
                samplersKept.push_back(samplers[s]);
            }
        for (GltfJson &channel : kept) channel["sampler"] = renumbered[channel["sampler"].get<std::size_t>()];
        animation["channels"] = std::move(kept);
        samplers = std::move(samplersKept);
    }
}

// Drops the animations that DropWeightChannels left with no channel (glTF
// wants at least one), and the animations member when none is left.
void DropEmptyAnimations(Writing &w) {
    GltfJson list = GltfJson::array();
    bool dropped = false;
    for (std::size_t a = 0; a < w.doc.size("animations"); ++a) {
        const GltfJson &animation = w.doc.at("animations", a);
        const GltfJson &channels = Member(animation, "channels");
        if (channels.is_array() && channels.empty()) dropped = true;
        else list.push_back(animation);
    }
    if (dropped) w.doc.replace("animations", list.empty() ? GltfJson() : std::move(list));
}

// The weights arrays of mesh `m` (its own, and those of the nodes using it
// that have their own) brought to one value a target, `count`, before an edit
// that changes their entries: a file whose arrays are shorter reads the
// missing entries as 0 (a node's as the mesh's), and the extra ones of a
// longer array are left out; each array so mended is told.
void FitWeights(Writing &w, const GltfSource &source, std::size_t m, std::size_t count, const std::string &where,
                GltfWriteNotes &notes) {
    auto fit = [&](GltfJson &weights, const GltfJson *fallback, const std::string &what) {
        const std::size_t had = weights.size();
        if (had == count) return;
        while (weights.size() > count) weights.erase(weights.size() - 1);
        while (weights.size() < count) {
            const std::size_t t = weights.size();
            weights.push_back(fallback && t < fallback->size() ? (*fallback)[t] : GltfJson(0.0));
        }
        notes.warnings.push_back(where + ": " + what + " held " + std::to_string(had) + " values for its " +
                                 std::to_string(count) + " targets; " +
                                 (had < count ? std::string(fallback ? "the missing ones were written as the mesh's"
                                                                     : "the missing ones were written as 0")
                                              : std::string("the extra ones were left out")));
    };
    const GltfJson *meshWeights = nullptr;
    if (Member(w.doc.at("meshes", m), "weights").is_array()) {
        GltfJson &weights = w.doc.element("meshes", m)["weights"];
        fit(weights, nullptr, "its default weights (mesh.weights)");
        meshWeights = &weights;
    }
    for (std::size_t n = 0; n < source.nodes.size(); ++n) {
        if (source.nodes[n].mesh != int(m) || !Member(w.doc.at("nodes", n), "weights").is_array()) continue;
        const GltfJson &name = Member(w.doc.at("nodes", n), "name");
        fit(w.doc.element("nodes", n)["weights"], meshWeights,
            "the weights of node " + std::to_string(n) + (name.is_string() ? " '" + name.get<std::string>() + "'" : ""));
    }
}

// The attributes beside POSITION of a target new to the primitive of `span`
// (of mesh `m`), into `target`. A copy whose values on the span are still
// those its source target was read with, where the base did not move, has
// the source's displacements as read: it names the source's accessors (no
// bytes), or, where this write rewrites them (they follow the source's own
// move), a copy of them as read. Otherwise, each attribute that every
// target of the primitive carries gets an accessor of zeros without bytes:
// glTF reads a missing one as zeros, but some readers (three.js) take a
// target that lacks what the others carry for one that displaces by the
// base's own values.
void OtherTargetAttributes(Writing &w, const Object &object, const GltfSource &source, std::size_t m, const GltfSpan &span,
                           const VertexMap &map, const Floats &values, bool baseMoved,
                           const std::vector<GltfShadingEdit> &shading, GltfJson &target, std::vector<float> &scratch) {
    const GltfMesh &info = source.meshes[m];
    const GltfJson &read = source.json["meshes"][m]["primitives"][std::size_t(span.primitive)]; // checked by the model
    const GltfJson &targets = Member(read, "targets");
    if (!targets.is_array() || targets.empty()) return;
    int from = -1;
    for (std::size_t t = 0; !map.copiedFrom.empty() && t < info.targetNames.size(); ++t)
        if (info.targetNames[t] == map.copiedFrom) from = int(t);
    if (from >= 0 && !baseMoved && std::size_t(from) < span.targetAccessors.size()) {
        const std::size_t t = std::size_t(from);
        const int accessor = span.targetAccessors[t];
        // Compared as numbers (a -0 read is no value, written +0): with the
        // source map where it is unchanged, else with the accessor as read.
        const VertexMap *original = TargetMap(object, map.copiedFrom);
        auto equal = [&values](const float *read) {
            for (std::size_t i = 0; i < values.count * 3; ++i)
                if (!(values.data[i] == read[i])) return false;
            return true;
        };
        std::string ignored;
        bool same = false;
        if (original && !original->changed) same = equal(SpanValues(original, span, nullptr).data);
        else if (t < span.targetReleased.size() && span.targetReleased[t])
            same = HashFloats(values.data, values.count) == span.targetHash[t];
        else if (accessor >= 0) same = DecodeVec3(source, accessor, scratch, ignored) && scratch.size() == values.count * 3 &&
                                       equal(scratch.data());
        else same = std::all_of(values.data, values.data + values.count * 3, [](float v) { return v == 0.0f; });
        if (same && t < targets.size()) {
            for (const auto &a : targets[t].items()) {
                if (a.key() == "POSITION" || !a.value().is_number_integer()) continue;
                bool rewritten = false;
                for (const GltfShadingEdit &edit : shading)
                    rewritten = rewritten || (edit.primitive == span.primitive && edit.target == from && edit.attribute == a.key());
                const std::size_t accessor = a.value().get<std::size_t>();
                if (!rewritten) {
                    target[a.key()] = a.value();
                    ++w.uses[accessor];
                    continue;
                }
                // The source's follow its own move in this write: the copy
                // keeps them as read, in bytes of its own.
                std::vector<float> read;
                int width = 0;
                std::string ignored;
                if (!DecodeFloats(source, int(accessor), read, width, ignored)) continue;
                target[a.key()] = w.newAccessor(GltfJson::object(), 1);
                w.writeFloats(target[a.key()], read, width, source.accessors[accessor].type.c_str());
            }
            return;
        }
    }
    for (const auto &a : targets[0].items()) {
        if (a.key() == "POSITION" || !a.value().is_number_integer()) continue;
        bool everyTarget = true;
        for (const GltfJson &other : targets) everyTarget = everyTarget && Member(other, a.key().c_str()).is_number_integer();
        if (everyTarget)
            target[a.key()] = w.zeroAccessor(span.vertices, source.accessors[a.value().get<std::size_t>()].type);
    }
}

// The edits of one mesh: moved positions, changed, added and removed targets.
// Every index into the document comes from the checked model.
bool WriteMesh(const GltfFile &file, std::size_t m, Writing &w, std::string &error, GltfWriteNotes &notes,
               std::size_t &zeros) {
    const Object &object = file.object;
    const GltfSource &source = *file.source;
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
        auto position = [](GltfJson &prim) -> GltfJson & { return prim["attributes"]["POSITION"]; };
        w.writeVec3(position(primitives()[std::size_t(span.primitive)]), Floats(p, span.count), false, Sharers(info, span));
        toAliases(span, position);
    }

    // Targets kept (renamed, weighted), changed or removed: each is the map
    // read under its name.
    std::vector<std::size_t> removed;
    std::vector<const VertexMap *> kept(info.targetNames.size(), nullptr);
    std::vector<std::string> names = info.targetNames;
    bool renamed = false;
    for (std::size_t t = 0; t < info.targetNames.size(); ++t) {
        const VertexMap *map = TargetMap(object, info.targetNames[t]);
        if (!map) {
            // Its accessor is named by nothing now; bytes given back stay zero, as its bounds then say.
            for (const GltfSpan &span : info.spans)
                if (span.sameAs < 0 && t < span.targetReleased.size() && span.targetReleased[t])
                    w.zeroBounds(span.targetAccessors[t]);
            removed.push_back(t);
            continue;
        }
        kept[t] = map;
        if (map->name != info.targetNames[t]) {
            names[t] = map->name;
            renamed = true;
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

    // Normals and tangents (and the targets' displacements of them) that
    // follow the moved positions, in place of those read.
    std::vector<GltfShadingEdit> shading;
    if (!MeshShading(file, m, kept, shading, notes, error)) return false;
    for (GltfShadingEdit &edit : shading) {
        GltfJson &prim = primitives()[std::size_t(edit.primitive)];
        GltfJson &slot = edit.target < 0 ? prim["attributes"][edit.attribute] : prim["targets"][std::size_t(edit.target)][edit.attribute];
        const int accessor = slot.get<int>();
        if (edit.width == 3) {
            const bool sparse = source.accessors[std::size_t(accessor)].sparse && edit.target >= 0;
            w.writeVec3(slot, Floats(std::move(edit.values)), sparse, 1);
        } else {
            w.writeFloats(slot, edit.values, edit.width, "VEC4");
        }
    }

    // Maps new to this layer: the 'MORF' maps that hold a value on its points,
    // and those made since reading that hold none anywhere (an empty target,
    // all zeros without bytes, goes to every mesh).
    std::vector<const VertexMap *> added;
    for (const VertexMap &map : object.maps) {
        if (map.type != MAP_TYPE_MORF || std::find(kept.begin(), kept.end(), &map) != kept.end()) continue;
        const bool here = map.countValues(layer.firstPoint, std::size_t(layer.firstPoint) + layer.pointCount) > 0;
        const bool empty = map.readAs.empty() && map.countValues(0, object.pointCount()) == 0;
        if (here || empty) added.push_back(&map);
    }
    // The nodes that use the mesh (checked: the document has them).
    auto node = [&](std::size_t n) -> GltfJson & { return w.doc.element("nodes", n); };
    // The weights of the mesh and of every node that uses it that has its own.
    auto eachWeights = [&](auto fn) {
        if (Member(w.doc.at("meshes", m), "weights").is_array()) fn(mesh()["weights"]);
        for (std::size_t n = 0; n < source.nodes.size(); ++n)
            if (source.nodes[n].mesh == int(m) && Member(w.doc.at("nodes", n), "weights").is_array())
                fn(node(n)["weights"]);
    };
    bool weighted = false;
    for (const VertexMap *map : kept) weighted = weighted || (map && map->weight);
    if (weighted || !removed.empty() || !added.empty()) FitWeights(w, source, m, info.targetNames.size(), where, notes);
    // Default weights set since reading, in every weights array of the mesh
    // (mesh.weights made, zeros but for it, when the mesh had none).
    for (std::size_t t = 0; t < kept.size(); ++t) {
        if (!kept[t] || !kept[t]->weight) continue;
        if (!Member(w.doc.at("meshes", m), "weights").is_array())
            mesh()["weights"] = GltfJson(std::vector<double>(info.targetNames.size(), 0.0));
        const double weight = double(*kept[t]->weight);
        eachWeights([t, weight](GltfJson &weights) {
            if (t < weights.size()) weights[t] = weight;
        });
    }
    if (removed.empty() && added.empty()) {
        if (renamed) {
            GltfJson &extras = mesh()["extras"];
            if (!extras.is_object()) extras = GltfJson::object();
            extras["targetNames"] = names;
        }
        return true;
    }
    if (info.weightsAnimated && info.targetNames.size() == removed.size() && added.empty()) {
        DropWeightChannels(w, source, m);
    } else if (info.weightsAnimated &&
               !RewriteWeightAnimations(w, source, m, removed, added.size(), info.targetNames.size(), error)) {
        error = where + ": " + error;
        return false;
    }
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
                const GltfJson &shared = primitives()[std::size_t(info.spans[std::size_t(span.sameAs)].primitive)]["targets"].back();
                // Its POSITION is counted by Sharers; the others are named once more.
                for (const auto &a : shared.items())
                    if (a.key() != "POSITION") ++w.uses[a.value().get<std::size_t>()];
                p["targets"].push_back(shared);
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
            OtherTargetAttributes(w, object, source, m, span, *map, now, layer.pointsMoved, shading, target, old);
            // A target of no values is written sparse: no view, no bytes.
            const bool empty = map->countValues(span.firstPoint, std::size_t(span.firstPoint) + span.count) == 0;
            w.writeVec3(target["POSITION"], std::move(now), empty, Sharers(info, span));
            p["targets"].push_back(target);
        }
        const double weight = map->weight ? double(*map->weight) : 0.0;
        eachWeights([weight](GltfJson &weights) {
            if (weights.is_array()) weights.push_back(weight);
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
    // Unchanged: no layer moved, no map written, renamed or weighted, none
    // added or removed since reading.
    bool changed = false;
    for (const Layer &layer : object.layers) changed = changed || layer.pointsMoved;
    for (const VertexMap &map : object.maps) changed = changed || map.changed || map.weight.has_value();
    std::vector<const VertexMap *> ofFile;
    for (const GltfMesh &mesh : source.meshes)
        for (const std::string &name : mesh.targetNames) {
            const VertexMap *map = TargetMap(object, name);
            changed = changed || !map || map->name != name;
            ofFile.push_back(map);
        }
    for (const VertexMap &map : object.maps)
        changed = changed || std::find(ofFile.begin(), ofFile.end(), &map) == ofFile.end();
    out.w.reset(new Writing{source, EditedDocument(source.json), source.accessorUses, {}, {}, 0, {}, {}, 0});
    Writing &w = *out.w;
    const std::size_t buffers = source.bufferUris.size();
    w.growth = std::max(source.growthBuffer(), 0); // none: a new buffer 0, made when bytes are added
    w.fallbackLengths.assign(buffers, 0);
    for (std::size_t b = 0; b < buffers; ++b)
        if (source.fallback[b]) w.fallbackLengths[b] = source.json["buffers"][b]["byteLength"].get<uint64_t>();
    // Run unchanged too: the bytes the reader gave back are put back.
    std::size_t zeros = 0;
    for (std::size_t m = 0; m < source.meshes.size(); ++m)
        if (!WriteMesh(file, m, w, error, notes, zeros)) return false;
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
    DropEmptyAnimations(w);
    LeaveOutUnusedBytes(w, source);
    out.grew = !w.appended.empty();
    out.touched = out.grew || !w.patches.empty() || w.dropped;
    if (out.grew || w.dropped) {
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
        error = "cannot encode the glTF document: " + ExceptionText(e);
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
