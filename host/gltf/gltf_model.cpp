// The checked model of a glTF document: buffers, buffer views, accessors
// (with their sparse parts), meshes with their primitives and targets, nodes,
// images and the animations that drive weights, read from the JSON the
// writer edits. Every index, count, offset, length and stride must be an
// integer in range (within the array it names, the buffer it lies in, the
// element size and alignment the format requires), or the file is refused
// with the member named.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>

#include "host/gltf/gltf_quantize.h"
#include "host/gltf/gltf_source.h"

namespace host {

namespace {


// A JSON value as a message shows it: short, on one line.
std::string Shown(const GltfJson &v) {
    // An indent of -1 keeps the dump on one line, and the replace handler substitutes invalid
    // UTF-8 where the default would throw while an error message is being built.
    std::string text = v.dump(-1, ' ', false, GltfJson::error_handler_t::replace);
    // 37 characters plus the three dots make 40, the longest text that is shown whole.
    if (text.size() > 40) text = text.substr(0, 37) + "...";
    return text;
}

// Reads the document's members into the model, stopping at the first fault.
struct ModelReader {
    // Both references belong to the caller of BuildGltfModel. The methods append to source as they
    // go, so after a failure it holds the elements read before the fault.
    GltfSource &source;
    std::string &error;

    // Returns false so that a check can report and leave in one statement, as in return fail(...).
    // The callers stop at the first false, so the first message is the one that stays.
    bool fail(const std::string &message) {
        error = message;
        return false;
    }

    // The integer member `key` of `j` in [lo, hi]; `out` keeps `fallback` when
    // it is absent and not `required`.
    bool integer(const GltfJson &j, const char *key, const std::string &path, int64_t lo, int64_t hi, bool required,
                 int64_t &out) {
        const auto it = j.find(key);
        const std::string where = path + "." + key;
        // An absent optional member succeeds without touching out, so the caller's initial value
        // serves as the default.
        if (it == j.end()) return required ? fail(where + " is missing") : true;
        const GltfJson &v = *it;
        bool ok = false;
        int64_t value = 0;
        if (v.is_number_unsigned()) {
            const uint64_t u = v.get<uint64_t>();
            // The value is compared with INT64_MAX before it is cast: 2^63 would otherwise turn
            // negative and be judged as another number.
            ok = u <= uint64_t(INT64_MAX) && int64_t(u) >= lo && int64_t(u) <= hi;
            value = ok ? int64_t(u) : 0;
        } else if (v.is_number_integer()) {
            // Negative numbers arrive here, as the parser stores non-negative integers as
            // unsigned. A number written with a fraction, such as 4.0, matches neither branch and
            // is refused.
            value = v.get<int64_t>();
            ok = value >= lo && value <= hi;
        }
        if (!ok) {
            // A range whose end lies below its start comes from an index into an empty array,
            // where hi is -1; "0 to -1" would be a puzzling message.
            std::string range = hi < lo ? "there is none" : std::to_string(lo) + " to " + std::to_string(hi);
            return fail(where + ": " + Shown(v) + " is not an integer in range (" + range + ")");
        }
        out = value;
        return true;
    }

    // An index member into an array of `size` elements.
    bool index(const GltfJson &j, const char *key, const std::string &path, std::size_t size, bool required,
               int &out) {
        // Starts from the caller's value, so an absent optional index leaves out unchanged. For an
        // array of 3 elements the accepted range is 0 to 2.
        int64_t v = out;
        if (!integer(j, key, path, 0, int64_t(size) - 1, required, v)) return false;
        out = int(v);
        return true;
    }

    // The member `key` as an array (or none when absent); anything else is refused.
    bool array(const GltfJson &j, const char *key, const std::string &path, const GltfJson *&out) {
        // Clearing first lets callers tell an absent member (true with a null pointer) from an
        // empty array (true with a pointer to it).
        out = nullptr;
        const auto it = j.find(key);
        if (it == j.end()) return true;
        if (!it->is_array()) return fail(path + (path.empty() ? "" : ".") + key + " is not an array");
        out = &*it;
        return true;
    }

    bool object(const GltfJson &j, const std::string &path) {
        return j.is_object() ? true : fail(path + " is not an object");
    }

    // Builds the paths used in messages: at("meshes[0].primitives", 2) gives
    // "meshes[0].primitives[2]".
    static std::string at(const std::string &path, std::size_t i) { return path + "[" + std::to_string(i) + "]"; }

    // fn(element, its path, its index) for each element of the array member
    // `key` (none when absent), each of which must be an object.
    template <class Fn>
    bool each(const GltfJson &j, const char *key, const std::string &path, Fn fn) {
        const GltfJson *list = nullptr;
        if (!array(j, key, path, list)) return false;
        const std::string name = path.empty() ? key : path + "." + key;
        // An absent member leaves list null and the loop does not run. The type check comes before
        // fn, so callbacks may look up members without checking the element itself.
        for (std::size_t i = 0; list && i < list->size(); ++i)
            if (!object((*list)[i], at(name, i)) || !fn((*list)[i], at(name, i), i)) return false;
        return true;
    }

    // Must run before views(): it fills bufferLengths and source.fallback with one entry per
    // buffer, in file order, and the views are checked against both by buffer index.
    bool buffers() {
        source.binBuffer = -1;
        std::vector<uint64_t> &lengths = bufferLengths;
        return each(source.json, "buffers", "", [&](const GltfJson &b, const std::string &path, std::size_t i) {
            int64_t length = 0;
            if (!integer(b, "byteLength", path, 0, INT64_MAX, true, length)) return false;
            const bool fallback = IsFallbackBuffer(b);
            // Three kinds of buffer are accepted: one with a uri, the first one when the file has
            // a binary chunk, and a meshopt fallback buffer. A fallback buffer in first place is
            // not bound to the chunk, so binBuffer then stays -1.
            if (!b.contains("uri") && !(i == 0 && source.hasBin) && !fallback)
                return fail(path + " has no uri, and only the first buffer of a .glb can be its binary chunk "
                                   "(or a meshopt fallback buffer have none)");
            if (b.contains("uri") && !b["uri"].is_string()) return fail(path + ".uri is not a text");
            if (!b.contains("uri") && i == 0 && source.hasBin && !fallback) {
                // The chunk may be longer than the buffer, since a .glb pads its chunks to 4
                // bytes: a byteLength of 10 fits a chunk of 12. A shorter chunk would let views
                // run past its end.
                if (uint64_t(length) > source.binSize)
                    return fail(path + ".byteLength: " + std::to_string(length) + " is more than the binary chunk holds (" +
                                std::to_string(source.binSize) + " bytes)");
                source.binBuffer = 0;
            }
            // The bytes behind a uri must already be in source.bufferData, at the same index and
            // of exactly the declared length. Offsets are later checked against the declared
            // length alone, so the two must agree.
            if (b.contains("uri") && (i >= source.bufferData.size() || source.bufferData[i].size() != uint64_t(length)))
                return fail(path + ": its bytes were not read");
            lengths.push_back(uint64_t(length));
            source.fallback.push_back(fallback ? 1 : 0);
            return true;
        });
    }

    bool views() {
        return each(source.json, "bufferViews", "", [&](const GltfJson &v, const std::string &path, std::size_t) {
            GltfView view;
            int64_t offset = 0, length = 0, stride = 0;
            // The order of this chain matters. The buffer index is proved before it selects a
            // length, and the offset is proved not to exceed that length before it is subtracted.
            // In a buffer of 100 bytes, an offset of 40 leaves 1 to 60 for byteLength.
            if (!index(v, "buffer", path, bufferLengths.size(), true, view.buffer) ||
                !integer(v, "byteOffset", path, 0, int64_t(bufferLengths[std::size_t(view.buffer)]), false, offset) ||
                !integer(v, "byteLength", path, 1, int64_t(bufferLengths[std::size_t(view.buffer)] - uint64_t(offset)),
                         true, length) ||
                !integer(v, "byteStride", path, 4, 252, false, stride))
                return false;
            // A stride of 0 stands for an absent member and passes; 6 is within 4 to 252 but is
            // refused here.
            if (stride % 4) return fail(path + ".byteStride: " + std::to_string(stride) + " is not a multiple of 4");
            view.offset = uint64_t(offset);
            view.length = uint64_t(length);
            view.stride = uint64_t(stride);
            // Must come before the fallback test, because it is what sets view.compressed.
            if (!meshopt(v, path, view)) return false;
            if (source.fallback[std::size_t(view.buffer)] && !view.compressed)
                return fail(path + ".buffer: buffer " + std::to_string(view.buffer) +
                            " is a meshopt fallback buffer, which only compressed views may name");
            source.views.push_back(view);
            return true;
        });
    }

    // The meshopt extension object of a view, when it has one: its layout
    // by the extension's rules, its compressed bytes within a buffer that
    // holds bytes, and a decoded size that is the view's own.
    bool meshopt(const GltfJson &v, const std::string &path, GltfView &view) {
        const GltfJson &extensions = Member(v, "extensions");
        // The EXT_ name wins when a view carries both extensions, and the KHR_ object is then not
        // read. The chosen name also goes into the path that messages show.
        const char *name = Member(extensions, "EXT_meshopt_compression").is_null() ? "KHR_meshopt_compression"
                                                                                   : "EXT_meshopt_compression";
        const GltfJson &e = Member(extensions, name);
        if (e.is_null()) return true;
        const std::string epath = path + ".extensions." + name;
        if (!object(e, epath)) return false;
        int buffer = -1;
        int64_t offset = 0, length = 0, stride = 0, count = 0;
        // The same chain as in views(), applied to the compressed bytes, which may lie in another
        // buffer than the view's own. The limits of 256 on the stride and 2^32 - 1 on the count
        // keep their product near 2^40, so the multiplication below cannot overflow.
        if (!index(e, "buffer", epath, bufferLengths.size(), true, buffer) ||
            !integer(e, "byteOffset", epath, 0, int64_t(bufferLengths[std::size_t(buffer)]), false, offset) ||
            !integer(e, "byteLength", epath, 1, int64_t(bufferLengths[std::size_t(buffer)] - uint64_t(offset)), true,
                     length) ||
            !integer(e, "byteStride", epath, 1, 256, true, stride) ||
            !integer(e, "count", epath, 1, 0xFFFFFFFFll, true, count))
            return false;
        if (source.fallback[std::size_t(buffer)])
            return fail(epath + ".buffer: buffer " + std::to_string(buffer) + " is a fallback buffer, which holds no bytes");
        const GltfJson &mode = Member(e, "mode"), &filter = Member(e, "filter");
        if (!mode.is_string() || !ParseMeshoptMode(mode.get<std::string>(), view.layout.mode))
            return fail(epath + ".mode: " + Shown(mode) + " is not ATTRIBUTES, TRIANGLES or INDICES");
        // An absent filter leaves the layout's default of None; a filter that is present must be a
        // known word.
        if (!filter.is_null() && (!filter.is_string() || !ParseMeshoptFilter(filter.get<std::string>(), view.layout.filter)))
            return fail(epath + ".filter: " + Shown(filter) + " is not NONE, OCTAHEDRAL, QUATERNION or EXPONENTIAL");
        view.layout.byteStride = uint64_t(stride);
        view.layout.count = uint64_t(count);
        std::string why;
        if (!CheckMeshoptLayout(view.layout, why)) return fail(epath + ": " + why);
        // Accessors are checked against the view's byteLength, so the decoded bytes must have that
        // very length. For a stride of 12 and a count of 100, the view must declare 1200.
        if (view.layout.byteStride * view.layout.count != view.length)
            return fail(epath + ": byteStride " + std::to_string(stride) + " times count " + std::to_string(count) +
                        " is not the view's byteLength of " + std::to_string(view.length));
        if (view.stride && view.stride != view.layout.byteStride)
            return fail(path + ".byteStride: " + std::to_string(view.stride) + " is not the compressed data's " +
                        std::to_string(stride));
        view.compressed = true;
        // The range is half open: end is the first byte after the compressed data.
        view.compressedRange = {buffer, uint64_t(offset), uint64_t(offset + length)};
        return true;
    }

    // Decodes every compressed view, within the budget of what a file of
    // this size can describe (a count that lies is refused before anything
    // is allocated for it).
    bool decodeViews(uint64_t fileSize) {
        // A file of 1 MiB gets 16 MiB plus the fixed 64 MiB, so 80 MiB in all. The fixed part
        // keeps small files with strongly compressed data from being refused.
        const uint64_t budget = 16 * fileSize + (uint64_t(64) << 20);
        uint64_t decoded = 0;
        // One entry per view keeps the two lists indexed alike; the entries of uncompressed views
        // stay empty.
        source.decodedViews.assign(source.views.size(), std::vector<uint8_t>());
        for (std::size_t i = 0; i < source.views.size(); ++i) {
            const GltfView &v = source.views[i];
            if (!v.compressed) continue;
            // The sum runs over the whole file, so many modest views cannot pass together where
            // one large view would fail. It is tested before DecodeMeshopt allocates its output.
            decoded += v.length;
            if (decoded > budget)
                return fail(at("bufferViews", i) + ": its compressed data would decode to more than a file of " +
                            std::to_string(fileSize) + " bytes can describe");
            const uint8_t *data = source.bufferBytes(v.compressedRange.buffer);
            std::string why;
            if (!data || !DecodeMeshopt(v.layout, data + v.compressedRange.begin,
                                        std::size_t(v.compressedRange.end - v.compressedRange.begin),
                                        source.decodedViews[i], why))
                return fail(at("bufferViews", i) + ": " + (data ? why : std::string("its compressed data has no bytes")));
        }
        return true;
    }

    static bool IsFallbackBuffer(const GltfJson &b) {
        const GltfJson &extensions = Member(b, "extensions");
        for (const char *name : {"EXT_meshopt_compression", "KHR_meshopt_compression"}) {
            // Either extension can mark the buffer, and only the boolean true counts: a 1 or the
            // text "true" does not.
            const GltfJson &f = Member(Member(extensions, name), "fallback");
            if (f.is_boolean() && f.get<bool>()) return true;
        }
        return false;
    }

    static int Components(const std::string &type) {
        // The table doubles as the list of valid types. An unknown name gives 0, which accessors()
        // takes as the sign to refuse it.
        static const std::pair<const char *, int> types[] = {{"SCALAR", 1}, {"VEC2", 2}, {"VEC3", 3}, {"VEC4", 4},
                                                             {"MAT2", 4},   {"MAT3", 9}, {"MAT4", 16}};
        for (const auto &t : types)
            if (type == t.first) return t.second;
        return 0;
    }

    // The bytes of one element: matrix columns start on 4-byte boundaries.
    static uint64_t ElementSize(const std::string &type, int componentSize) {
        const int columns = type == "MAT2" ? 2 : type == "MAT3" ? 3 : type == "MAT4" ? 4 : 1;
        // A MAT3 of 1-byte components has columns of 3 bytes, each padded to 4, so the element
        // takes 12 bytes and not 9. A VEC3 of 2-byte components is a single column and stays at 6
        // bytes, unpadded.
        const uint64_t column = uint64_t(Components(type) / columns) * uint64_t(componentSize);
        return columns == 1 ? column : uint64_t(columns) * ((column + 3) / 4 * 4);
    }

    // `length` bytes at `offset` of view `view`, aligned to `align`: in range.
    bool within(int view, uint64_t offset, uint64_t length, uint64_t align, const std::string &path) {
        const GltfView &v = source.views[std::size_t(view)];
        // Written as a subtraction because offset can be as large as INT64_MAX and a sum could
        // wrap. The first test guarantees that v.length - offset does not go below zero.
        if (offset > v.length || length > v.length - offset)
            return fail(path + ": " + std::to_string(length) + " bytes at byte " + std::to_string(offset) +
                        " run past the end of buffer view " + std::to_string(view) + " (" + std::to_string(v.length) +
                        " bytes)");
        // Alignment is tested twice, within the view and within the buffer, so that the message
        // can name the member at fault. With 4-byte components, an offset of 4 in a view that
        // starts at byte 2 passes here but lands on byte 6, and the next test blames the view.
        if (align > 1 && (offset % align))
            return fail(path + ".byteOffset: " + std::to_string(offset) + " does not align its " +
                        std::to_string(align) + "-byte components");
        if (align > 1 && (v.offset + offset) % align)
            return fail(at("bufferViews", std::size_t(view)) + ".byteOffset: " + std::to_string(v.offset) +
                        " does not align the " + std::to_string(align) + "-byte components of " + path);
        return true;
    }

    bool sparse(const GltfJson &s, const std::string &path, GltfAccessor &a) {
        if (!object(s, path)) return false;
        int64_t count = 0;
        // A sparse part replaces elements of its accessor, so it can list no more than the
        // accessor has. This needs a.count, and the range checks at the end need a.elementSize and
        // a.componentType, so the caller sets them first.
        if (!integer(s, "count", path, 1, int64_t(a.count), true, count)) return false;
        a.sparse = true;
        a.parts.count = uint64_t(count);
        const GltfJson &indices = Member(s, "indices"), &values = Member(s, "values");
        const std::string ipath = path + ".indices", vpath = path + ".values";
        if (!object(indices, ipath) || !object(values, vpath)) return false;
        int64_t type = 0, ioffset = 0, voffset = 0;
        if (!index(indices, "bufferView", ipath, source.views.size(), true, a.parts.indicesView) ||
            !integer(indices, "componentType", ipath, 5121, 5125, true, type) ||
            !integer(indices, "byteOffset", ipath, 0, INT64_MAX, false, ioffset) ||
            !index(values, "bufferView", vpath, source.views.size(), true, a.parts.valuesView) ||
            !integer(values, "byteOffset", vpath, 0, INT64_MAX, false, voffset))
            return false;
        // The range check above lets 5122 and 5124 through, which are not index types; they are
        // sorted out here.
        if (type != 5121 && type != 5123 && type != 5125)
            return fail(ipath + ".componentType: " + std::to_string(type) + " is not an index type");
        a.parts.indexSize = uint32_t(GltfComponentSize(int(type)));
        a.parts.indicesOffset = uint64_t(ioffset);
        a.parts.valuesOffset = uint64_t(voffset);
        // count is at most 2^32 and an element at most 64 bytes: no overflow.
        return within(a.parts.indicesView, a.parts.indicesOffset, a.parts.count * a.parts.indexSize,
                      a.parts.indexSize, ipath) &&
               within(a.parts.valuesView, a.parts.valuesOffset, a.parts.count * a.elementSize,
                      uint64_t(GltfComponentSize(a.componentType)), vpath);
    }

    bool accessors() {
        return each(source.json, "accessors", "", [&](const GltfJson &j, const std::string &path, std::size_t) {
            GltfAccessor a;
            int64_t componentType = 0, count = 0, offset = 0;
            // A count of at least 1 is relied on later: count - 1 cannot wrap in the range
            // computations, and attributes() can use 0 to mean that no count is known yet.
            if (!integer(j, "componentType", path, 5120, 5126, true, componentType) ||
                !integer(j, "count", path, 1, 0xFFFFFFFFll, true, count) ||
                !index(j, "bufferView", path, source.views.size(), false, a.view) ||
                !integer(j, "byteOffset", path, 0, INT64_MAX, false, offset))
                return false;
            // In range (5120 to 5126) by the check above.
            const int componentSize = int(GltfComponentSize(int(componentType)));
            // 5124 lies inside the accepted range but is no accessor component type in glTF, so it
            // is refused by name.
            if (!componentSize || componentType == 5124)
                return fail(path + ".componentType: " + std::to_string(componentType) + " is not a component type");
            const GltfJson &type = Member(j, "type");
            if (!type.is_string() || !Components(type.get<std::string>()))
                return fail(path + ".type: " + Shown(type) + " is not an accessor type");
            const GltfJson &normalized = Member(j, "normalized");
            if (!normalized.is_null() && !normalized.is_boolean())
                return fail(path + ".normalized: " + Shown(normalized) + " is not true or false");
            a.componentType = int(componentType);
            a.type = type.get<std::string>();
            a.normalized = normalized.is_boolean() && normalized.get<bool>();
            a.count = uint64_t(count);
            a.offset = uint64_t(offset);
            a.elementSize = ElementSize(a.type, componentSize);
            if (a.view >= 0) {
                const GltfView &v = source.views[std::size_t(a.view)];
                // Elements may not overlap their successors: a stride of 8 cannot hold a VEC3 of
                // floats, which takes 12 bytes. A view stride of 0 means tightly packed, and the
                // element size is used instead.
                if (v.stride && v.stride < a.elementSize)
                    return fail(at("bufferViews", std::size_t(a.view)) + ".byteStride: " + std::to_string(v.stride) +
                                " is less than the " + std::to_string(a.elementSize) + "-byte elements of " + path);
                const uint64_t stride = v.stride ? v.stride : a.elementSize;
                // The last element needs only its own bytes, not a full stride. Ten VEC3 floats at
                // a stride of 16 take 9 * 16 + 12 = 156 bytes, so an interleaved accessor may end
                // before the padding of its last row.
                if (!within(a.view, a.offset, stride * (a.count - 1) + a.elementSize, uint64_t(componentSize), path))
                    return false;
            } else if (offset) {
                return fail(path + ".byteOffset: an accessor without a buffer view has no offset");
            }
            // Comes last because sparse() checks its parts against the count, the element size and
            // the component type set above. An accessor with a sparse part but no view is
            // accepted.
            if (j.contains("sparse") && !sparse(j["sparse"], path + ".sparse", a)) return false;
            source.accessors.push_back(a);
            source.accessorUses.push_back(0);
            return true;
        });
    }

    // An accessor member (an attribute, indices, an animation's input): checked and counted.
    bool accessorIndex(const GltfJson &j, const char *key, const std::string &path, bool required, int &out) {
        // Reset so that an absent optional member reads as -1 and not as a value left from an
        // earlier call.
        out = -1;
        if (!index(j, key, path, source.accessors.size(), required, out)) return false;
        // Counts references, not distinct users: an accessor named by two primitives is counted
        // twice.
        if (out >= 0) ++source.accessorUses[std::size_t(out)];
        return true;
    }

    bool images() {
        return each(source.json, "images", "", [&](const GltfJson &image, const std::string &path, std::size_t) {
            // Images without a buffer view are recorded as -1, which keeps imageViews in step with
            // the file's image list.
            int view = -1;
            if (!index(image, "bufferView", path, source.views.size(), false, view))
                return false;
            source.imageViews.push_back(view);
            return true;
        });
    }

    // Accessors named outside meshes: skins and animations (counted as uses).
    bool otherUses() {
        // Receives indices that only need checking; for accessors, the count of uses is the
        // lasting effect.
        int unused = -1;
        auto skin = [&](const GltfJson &j, const std::string &path, std::size_t) {
            return accessorIndex(j, "inverseBindMatrices", path, false, unused);
        };
        auto animation = [&](const GltfJson &j, const std::string &path, std::size_t) {
            const GltfJson *samplers = nullptr;
            auto sampler = [&](const GltfJson &s, const std::string &spath, std::size_t) {
                return accessorIndex(s, "input", spath, true, unused) && accessorIndex(s, "output", spath, true, unused);
            };
            // samplers is captured by reference and filled for each animation before its channels
            // are walked, so a channel's sampler index is checked against its own animation's
            // list.
            auto channel = [&](const GltfJson &c, const std::string &cpath, std::size_t) {
                int node = -1;
                if (!index(c, "sampler", cpath, samplers ? samplers->size() : 0, true, unused)) return false;
                const GltfJson &target = Member(c, "target");
                if (!object(target, cpath + ".target") ||
                    !index(target, "node", cpath + ".target", source.nodes.size(), false, node))
                    return false;
                const GltfJson &pathName = Member(target, "path");
                // Marks the mesh, not the node, so several nodes that show one mesh share the
                // flag. It indexes source.nodes and source.meshes, so both must have been read
                // before. A channel without a node, or whose node has no mesh, marks nothing.
                if (node >= 0 && pathName.is_string() && pathName.get<std::string>() == "weights" &&
                    source.nodes[std::size_t(node)].mesh >= 0)
                    source.meshes[std::size_t(source.nodes[std::size_t(node)].mesh)].weightsAnimated = true;
                return true;
            };
            return array(j, "samplers", path, samplers) && each(j, "samplers", path, sampler) &&
                   each(j, "channels", path, channel);
        };
        return each(source.json, "skins", "", skin) && each(source.json, "animations", "", animation);
    }

    // A node scales its mesh when its scale, or a column of its matrix, is not of length 1.
    bool nodes(std::size_t meshCount) {
        return each(source.json, "nodes", "", [&](const GltfJson &j, const std::string &path, std::size_t) {
            GltfNode node;
            if (!index(j, "mesh", path, meshCount, false, node.mesh)) return false;
            auto numbers = [&](const char *key, std::size_t n, std::vector<double> &out) {
                const GltfJson &v = Member(j, key);
                // An absent member is fine and leaves out empty; the loops below then have nothing
                // to do.
                if (v.is_null()) return true;
                bool ok = v.is_array() && v.size() == n;
                for (std::size_t k = 0; ok && k < n; ++k) ok = v[k].is_number();
                if (!ok) return fail(path + "." + key + " is not " + std::to_string(n) + " numbers");
                for (const GltfJson &x : v) out.push_back(x.get<double>());
                return true;
            };
            std::vector<double> scale, matrix;
            if (!numbers("scale", 3, scale) || !numbers("matrix", 16, matrix)) return false;
            // The tolerance keeps the rounding of a stored rotation from counting as a scale: a
            // column of length 1.0000001 passes as 1, one of 1.001 does not.
            auto near1 = [](double v) { return std::fabs(v - 1.0) < 1e-6; };
            for (double s : scale) node.scales = node.scales || !near1(s);
            // glTF matrices are stored column by column, so column c starts at element c * 4 and
            // its fourth entry is left out. A first column of (0, 2, 0) has length 2 and marks the
            // node as scaling. The fourth column is the translation and says nothing about scale.
            for (int c = 0; matrix.size() == 16 && c < 3; ++c)
                node.scales = node.scales || !near1(std::sqrt(matrix[c * 4] * matrix[c * 4] + matrix[c * 4 + 1] * matrix[c * 4 + 1] +
                                                              matrix[c * 4 + 2] * matrix[c * 4 + 2]));
            source.nodes.push_back(node);
            return true;
        });
    }

    // The shown target names of a mesh; refuses two targets of one name.
    bool targetNames(const GltfJson &mesh, std::size_t targets, std::size_t m, GltfMesh &out) {
        const GltfJson &extras = Member(mesh, "extras");
        const GltfJson &names = Member(extras, "targetNames");
        out.namesInFile = names.is_array();
        std::set<std::string> seen;
        for (std::size_t t = 0; t < targets; ++t) {
            // A name is taken from the file only where the list reaches this target and holds a
            // text there. With three targets and two names, the third gets a made-up name and is
            // flagged in unnamed.
            const bool named = names.is_array() && t < names.size() && names[t].is_string();
            out.targetNames.push_back(named ? names[t].get<std::string>() : UnnamedTargetName(t));
            out.unnamed.push_back(named ? 0 : 1);
            // Made-up names take part in the test too, so a name from the file that equals another
            // target's made-up one is also refused.
            if (!seen.insert(out.targetNames.back()).second)
                return fail("mesh " + std::to_string(m) + " has two morph targets named '" + out.targetNames.back() +
                            "'; give each target of a mesh its own name in extras.targetNames");
        }
        return true;
    }

    // Every attribute of an object of attributes: an accessor index, all of one count.
    bool attributes(const GltfJson &j, const std::string &path, uint64_t &count, int &position) {
        position = -1;
        // The keys of the object are the attribute names, so unknown attributes are checked and
        // counted like the known ones.
        for (auto it = j.begin(); it != j.end(); ++it) {
            int accessor = -1;
            if (!accessorIndex(j, it.key().c_str(), path, true, accessor)) return false;
            const uint64_t n = source.accessors[std::size_t(accessor)].count;
            // A count of 0 on entry means that none is known and the first attribute sets it.
            // Morph targets come in with the primitive's vertex count, so their attributes must
            // match that.
            if (count && n != count)
                return fail(path + "." + it.key() + ": accessor " + std::to_string(accessor) + " has " +
                            std::to_string(n) + " elements, the primitive's other attributes " + std::to_string(count));
            count = n;
            if (it.key() == "POSITION") position = accessor;
        }
        return true;
    }

    // Needs the accessors, and must run before nodes() and otherUses(), which refer to meshes by
    // index. It takes each primitive's attributes, indices and targets in turn, and reads the
    // target names once the number of targets is settled.
    bool meshes() {
        return each(source.json, "meshes", "", [&](const GltfJson &mesh, const std::string &path, std::size_t m) {
            const GltfJson *primitives = nullptr;
            if (!array(mesh, "primitives", path, primitives)) return false;
            if (!primitives || primitives->empty()) return fail(path + ".primitives: a mesh needs a primitive");
            GltfMesh info;
            std::size_t targets = 0;
            for (std::size_t p = 0; p < primitives->size(); ++p) {
                const GltfJson &prim = (*primitives)[p];
                const std::string ppath = at(path + ".primitives", p);
                if (!object(prim, ppath)) return false;
                // Tested before the attributes, so the message names the compression as the reason
                // instead of some fault found further on.
                if (Member(Member(prim, "extensions"), "KHR_draco_mesh_compression").is_object())
                    return fail(GltfExtensionRefusal("KHR_draco_mesh_compression", true));
                const GltfJson &attrs = Member(prim, "attributes");
                if (!attrs.is_object() || attrs.empty())
                    return fail(ppath + ".attributes " + (attrs.is_null() ? "is missing" : "is not an object of accessors"));
                GltfSpan span;
                span.primitive = int(p);
                if (!attributes(attrs, ppath + ".attributes", span.vertices, span.positionAccessor)) return false;
                if (span.positionAccessor < 0) {
                    // A target may only displace an attribute the primitive has; a TANGENT displacement has no w.
                    const auto it = attrs.contains("NORMAL") ? attrs.find("NORMAL")
                                    : attrs.contains("TANGENT") ? attrs.find("TANGENT") : attrs.begin();
                    span.zeroAttribute = it.key();
                    // NORMAL and TANGENT get the three-component form that their displacements
                    // use; another attribute keeps the type of its own accessor. The index was
                    // already proved valid by attributes(), so it can be used directly.
                    span.zeroType = it.key() == "NORMAL" || it.key() == "TANGENT"
                                        ? "VEC3" : source.accessors[it->get<std::size_t>()].type;
                }
                if (!accessorIndex(prim, "indices", ppath, false, span.indicesAccessor)) return false;
                auto target = [&](const GltfJson &t, const std::string &tpath, std::size_t) {
                    // A copy for each target: attributes() compares with it and writes to it, and
                    // the primitive's own count stays as it is.
                    uint64_t count = span.vertices;
                    int position = -1;
                    if (!attributes(t, tpath, count, position)) return false;
                    if (position >= 0 && !positionForm(position, true)) return false;
                    // A target that does not move positions is stored as -1, so that entry t still
                    // belongs to target t.
                    span.targetAccessors.push_back(position);
                    return true;
                };
                if (!each(prim, "targets", ppath, target)) return false;
                const std::size_t n = span.targetAccessors.size();
                // The first primitive sets the number of targets for the mesh, since weights and
                // target names belong to the mesh as a whole. A first primitive with 3 targets and
                // a second with 2 is refused.
                if (p == 0) targets = n;
                else if (n != targets)
                    return fail(ppath + ".targets: " + std::to_string(n) + " targets, the mesh's first primitive has " +
                                std::to_string(targets));
                if (span.positionAccessor >= 0 && !positionForm(span.positionAccessor, false)) return false;
                info.spans.push_back(span);
            }
            // Comes after the loop because it needs the number of targets that the primitives
            // agreed on.
            if (!targetNames(mesh, targets, m, info)) return false;
            source.meshes.push_back(std::move(info));
            return true;
        });
    }

    // Points: where each primitive's points start, sharing those of an earlier
    // primitive of the same POSITION and targets; within a budget.
    bool points(uint64_t fileSize) {
        // The bytes decoded for points and targets, an accessor without a view
        // at its full size, against what a file of this size can describe.
        const uint64_t budget = 16 * fileSize + (uint64_t(64) << 20);
        // points numbers the points through the whole document, not per mesh, so firstPoint is
        // unique across meshes except where primitives share.
        uint64_t decoded = 0, points = 0;
        for (std::size_t m = 0; m < source.meshes.size(); ++m) {
            GltfMesh &info = source.meshes[m];
            for (GltfSpan &span : info.spans) {
                // The pointer difference is this primitive's index in its mesh, so the search
                // covers earlier primitives only. It relies on info.spans not being resized during
                // the loop. Requiring sameAs below 0 keeps links one step long: of three equal
                // primitives 0, 1 and 2, both 1 and 2 point at 0.
                for (std::size_t k = 0; k < std::size_t(&span - info.spans.data()); ++k)
                    if (span.positionAccessor >= 0 && info.spans[k].positionAccessor == span.positionAccessor &&
                        info.spans[k].targetAccessors == span.targetAccessors && info.spans[k].sameAs < 0) {
                        span.sameAs = int(k);
                        break;
                    }
                // The owner comes earlier in the list, so its firstPoint and count are already
                // final. Shared points add nothing to the budget or to the running total.
                if (span.sameAs >= 0) {
                    span.firstPoint = info.spans[std::size_t(span.sameAs)].firstPoint;
                    span.count = info.spans[std::size_t(span.sameAs)].count;
                    continue;
                }
                span.firstPoint = uint32_t(points);
                if (span.positionAccessor < 0) continue;
                const uint64_t n = span.vertices;
                std::size_t held = 1;
                // Adds 1 for each target that has positions, on top of the 1 for the primitive's
                // own points.
                for (int t : span.targetAccessors) held += t >= 0;
                // Three 4-byte floats per point and set: 1000 vertices with two targets that move
                // positions come to 1000 * 12 * 3 = 36000 bytes.
                decoded += n * 12 * held;
                if (decoded > budget)
                    return fail("accessors[" + std::to_string(span.positionAccessor) + "].count: mesh " +
                                std::to_string(m) + " would decode to more data than a file of " +
                                std::to_string(fileSize) + " bytes can describe");
                // Keeps the running total within 32 bits, so the casts to uint32_t for firstPoint
                // and count lose nothing.
                if (points + n > 0xFFFFFFF0u) return fail("too many vertices");
                span.count = uint32_t(n);
                points += n;
            }
        }
        return true;
    }

    // A POSITION (`target`: a morph target's) accessor: a VEC3 of a form the
    // file may hold (floats, or integers under KHR_mesh_quantization).
    bool positionForm(int accessor, bool target) {
        // The caller passes an index that accessorIndex() has already checked. An empty refusal
        // text means that the form is accepted; whether integer forms are allowed depends on
        // source.quantization, which BuildGltfModel sets before the reader runs.
        const GltfAccessor &a = source.accessors[std::size_t(accessor)];
        const std::string path = at("accessors", std::size_t(accessor));
        if (a.type != "VEC3") return fail(path + ".type: a POSITION is a VEC3, not " + a.type);
        const std::string why = PositionFormRefusal(target, a.componentType, a.normalized, source.quantization);
        return why.empty() ? true : fail(path + ": " + why);
    }

    // Declared byteLength of each buffer, filled by buffers() and read by views() and meshopt().
    // No entry exceeds INT64_MAX, so the casts to int64_t there cannot turn negative. Fallback
    // buffers have an entry too, although they hold no bytes.
    std::vector<uint64_t> bufferLengths;
};

} // namespace

namespace {

// Which accessors own their dense bytes: one sweep over every byte range of
// the chunk (views, accessors' parts, images' views) sorted by where they
// begin, in O(n log n). An accessor's own dense range and its own view are
// the only ranges that may meet its bytes.
std::vector<uint8_t> OwnersOfTheirBytes(const GltfSource &source) {
    // The buffer an accessor is rewritten in: the one new bytes go to.
    const int buffer = source.growthBuffer();
    // A half-open range of bytes in the growth buffer. The two tags say who may overlook the range
    // when asking about its own bytes; a range with both at -1 counts against everyone.
    struct Interval {
        uint64_t begin, end;
        int view = -1;     // a view's range: that view
        int accessor = -1; // an accessor's dense range: that accessor
    };
    std::vector<Interval> all;
    for (std::size_t v = 0; v < source.views.size(); ++v) {
        const GltfView &view = source.views[v];
        if (view.buffer == buffer) all.push_back({view.offset, view.offset + view.length, int(v), -1});
        // The compressed bytes of a meshopt view are bytes of their buffer too.
        if (view.compressed && view.compressedRange.buffer == buffer)
            all.push_back({view.compressedRange.begin, view.compressedRange.end, -1, -1});
    }
    // Entered a second time without the view tag. An accessor overlooks its own view, so an image
    // stored in that same view would otherwise go unnoticed.
    for (int view : source.imageViews) // an image's bytes, whatever view holds them
        if (view >= 0 && source.views[std::size_t(view)].buffer == buffer)
            all.push_back({source.views[std::size_t(view)].offset,
                           source.views[std::size_t(view)].offset + source.views[std::size_t(view)].length, -1, -1});
    for (std::size_t k = 0; k < source.accessors.size(); ++k) {
        const GltfAccessor &a = source.accessors[k];
        const std::vector<GltfRange> ranges = AccessorRanges(source, int(k));
        // Only the dense range carries the accessor's number, and it comes first when there is a
        // view. Without a view, entry 0 is the sparse indices, hence the second test.
        for (std::size_t r = 0; r < ranges.size(); ++r)
            if (ranges[r].buffer == buffer)
                all.push_back({ranges[r].begin, ranges[r].end, -1, r == 0 && a.view >= 0 ? int(k) : -1});
    }
    std::sort(all.begin(), all.end(), [](const Interval &x, const Interval &y) { return x.begin < y.begin; });
    // Per prefix of the sorted ranges, the three that end last (two may be the asker's own).
    std::vector<std::array<int, 3>> last(all.size());
    // Indices into all, ordered by falling end, with -1 for an empty place. At most two of them
    // can be overlooked by an asker, its dense range and its view, so three places are sure to
    // include the foreign range that ends last, if there is one.
    std::array<int, 3> top = {-1, -1, -1};
    for (std::size_t i = 0; i < all.size(); ++i) {
        int carry = int(i);
        // Inserts range i and hands the displaced one down to the next place. With ends of 90, 70
        // and 50 held, a range ending at 80 leaves 90, 80 and 70, and the 50 drops out.
        for (int &slot : top) {
            if (carry < 0) break;
            if (slot < 0 || all[std::size_t(carry)].end > all[std::size_t(slot)].end) std::swap(slot, carry);
        }
        last[i] = top;
    }
    std::vector<uint8_t> owns(source.accessors.size(), 0);
    for (std::size_t k = 0; k < source.accessors.size(); ++k) {
        const GltfAccessor &a = source.accessors[k];
        // Only float data in a plain view is rewritten in place: quantised and
        // compressed data get new bytes.
        if (a.view < 0 || a.sparse || !a.isFloatVec3() || source.views[std::size_t(a.view)].buffer != buffer ||
            source.views[std::size_t(a.view)].compressed)
            continue;
        // Entry 0 is the dense range because accessors without a view were skipped just above.
        const GltfRange own = AccessorRanges(source, int(k))[0];
        // The ranges that begin before this one ends: a prefix of the sorted list.
        const std::size_t before = std::size_t(
            std::lower_bound(all.begin(), all.end(), own.end, [](const Interval &x, uint64_t e) { return x.begin < e; }) -
            all.begin());
        bool alone = true;
        // Ranges beginning at or after own.end cannot overlap, so looking at the prefix before
        // that point is enough.
        for (int i : before ? last[before - 1] : std::array<int, 3>{-1, -1, -1}) {
            if (i < 0) continue;
            const Interval &x = all[std::size_t(i)];
            if (x.accessor == int(k) || x.view == a.view) continue;
            // Every range in the prefix begins before this one ends, so it overlaps exactly when
            // it ends after this one begins. For an own range of 100 to 160, one ending at 100 is
            // harmless and one ending at 104 is not. Two interleaved accessors overlap each other
            // this way, so neither owns its bytes.
            alone = alone && x.end <= own.begin;
        }
        owns[k] = alone;
    }
    return owns;
}

} // namespace

// Rebuilds the model from source.json and the buffer bytes already loaded. On false, error names
// the first fault and the lists may be partly filled, so they should not be used.
bool BuildGltfModel(GltfSource &source, std::string &error) {
    ModelReader r{source, error, {}};
    source.views.clear();
    source.accessors.clear();
    source.meshes.clear();
    source.nodes.clear();
    source.imageViews.clear();
    // What the file describes: the document and every buffer it holds.
    uint64_t fileSize = source.file.size();
    // This total is the yardstick for the budgets in decodeViews() and points(), so a file with
    // large external buffers may decode to correspondingly more.
    for (const std::vector<uint8_t> &data : source.bufferData) fileSize += data.size();
    source.fallback.clear();
    source.quantization = false;
    // A name in either list turns quantization on. An absent list reads as null, over which the
    // loop makes no rounds.
    for (const char *list : {"extensionsUsed", "extensionsRequired"})
        for (const GltfJson &name : Member(source.json, list))
            source.quantization = source.quantization || (name.is_string() && name.get<std::string>() == "KHR_mesh_quantization");
    // The order is fixed by what each step indexes: views need buffers, decoding needs views,
    // accessors and images need views, meshes need accessors, nodes need the number of meshes, and
    // the animations need nodes and meshes. The chain stops at the first step that fails.
    if (!r.buffers() || !r.views() || !r.decodeViews(fileSize) || !r.accessors() || !r.images() || !r.meshes() ||
        !r.nodes(source.meshes.size()) || !r.otherUses() || !r.points(fileSize))
        return false;
    // Runs after the whole model has passed, because it indexes views, accessors and image views
    // without checking them again.
    source.ownsBytes = OwnersOfTheirBytes(source);
    return true;
}

// Offsets are counted from the start of the buffer, not of the view. The dense range comes first
// when there is one, then the sparse indices and the sparse values; OwnersOfTheirBytes depends on
// that order. An accessor with neither a view nor a sparse part gives an empty list.
std::vector<GltfRange> AccessorRanges(const GltfSource &source, int accessor) {
    std::vector<GltfRange> ranges;
    const GltfAccessor &a = source.accessors[std::size_t(accessor)];
    auto add = [&](int view, uint64_t offset, uint64_t length) {
        const GltfView &v = source.views[std::size_t(view)];
        ranges.push_back({v.buffer, v.offset + offset, v.offset + offset + length});
    };
    if (a.view >= 0) {
        const GltfView &v = source.views[std::size_t(a.view)];
        // The same extent that accessors() checked: full strides up to the last element, then that
        // element alone. The bytes of interleaved neighbours in between are therefore part of the
        // range.
        add(a.view, a.offset, (v.stride ? v.stride : a.elementSize) * (a.count - 1) + a.elementSize);
    }
    if (a.sparse) {
        add(a.parts.indicesView, a.parts.indicesOffset, a.parts.count * a.parts.indexSize);
        add(a.parts.valuesView, a.parts.valuesOffset, a.parts.count * a.elementSize);
    }
    return ranges;
}

// Works on the bare JSON, before there is a model, and lists what has to be loaded. The entries
// keep the order of the file's buffers, the same index by which buffers() later looks for the
// loaded bytes.
bool GltfBufferSources(const GltfJson &json, std::vector<BufferSource> &out, std::string &error) {
    out.clear();
    const GltfJson &buffers = Member(json, "buffers");
    // An absent member is no error: null has a size of 0, so the result is an empty list.
    if (!buffers.is_null() && !buffers.is_array()) {
        error = "buffers is not an array";
        return false;
    }
    for (std::size_t i = 0; i < buffers.size(); ++i) {
        const GltfJson &b = buffers[i], &uri = Member(b, "uri"), &length = Member(b, "byteLength");
        const std::string path = "buffers[" + std::to_string(i) + "]";
        // Accepts a length stored as unsigned, or as signed and not negative; a missing,
        // fractional or negative one is refused. This makes the conversion to uint64_t below
        // exact.
        if (!b.is_object() || (!uri.is_null() && !uri.is_string()) ||
            !(length.is_number_unsigned() || (length.is_number_integer() && length.get<int64_t>() >= 0))) {
            // Picks the text by the first test that failed: the element itself, then its uri, then
            // its length.
            error = path + (b.is_object() ? (uri.is_null() || uri.is_string() ? ".byteLength is not a whole number"
                                                                               : ".uri is not a text")
                                          : " is not an object");
            return false;
        }
        // A buffer without a uri, such as the binary chunk of a .glb, is listed with an empty
        // text, so the list still has one entry per buffer.
        out.push_back({uri.is_string() ? uri.get<std::string>() : std::string(), length.get<uint64_t>()});
    }
    return true;
}

} // namespace host
