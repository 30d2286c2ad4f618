// The data of the view page, made from the host's object model for objects
// of either format (see page.h), and the page around it.
#include "tools/morphhost/view/page.h"

#include <array>
#include <cmath>
#include <cstring>

#include "host/gltf/gltf_source.h"
#include "host/object_file.h"
#include "host/triangles.h"
#include "platform/map_types.h"
#include "tools/morphhost/compare.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/io/report.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// The page's text as it is made, passed on to the sink a megabyte at a time,
// so that a large object's arrays are never held whole as text.
class PageWriter {
public:
    explicit PageWriter(host::ByteSink &sink) : sink_(sink) { buffer_.reserve(kChunk + 64); }
    // Text of the page's own making (markup, small JSON members): as it is.
    void put(const std::string &text) {
        buffer_ += text;
        spill();
    }
    // Base64 (RFC 4648, with padding) of little-endian words: begin, words, end.
    void word(uint32_t w) {
        for (int i = 0; i < 4; ++i) byte(uint8_t(w >> (8 * i)));
    }
    void word(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        word(w);
    }
    void endBase64() {
        if (held_ == 1) {
            buffer_ += kDigits[bits_ >> 2];
            buffer_ += kDigits[(bits_ & 3) << 4];
            buffer_ += "==";
        } else if (held_ == 2) {
            buffer_ += kDigits[bits_ >> 10];
            buffer_ += kDigits[(bits_ >> 4) & 63];
            buffer_ += kDigits[(bits_ & 15) << 2];
            buffer_ += '=';
        }
        held_ = 0;
        bits_ = 0;
        spill();
    }
    // Passes on what is left; false when the sink failed (now or before).
    bool finish() {
        if (ok_ && !buffer_.empty()) ok_ = sink_.append(reinterpret_cast<const uint8_t *>(buffer_.data()), buffer_.size());
        buffer_.clear();
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    static constexpr std::size_t kChunk = std::size_t(1) << 20;
    static constexpr const char *kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    void byte(uint8_t b) {
        bits_ = (bits_ << 8) | b;
        if (++held_ == 3) {
            buffer_ += kDigits[(bits_ >> 18) & 63];
            buffer_ += kDigits[(bits_ >> 12) & 63];
            buffer_ += kDigits[(bits_ >> 6) & 63];
            buffer_ += kDigits[bits_ & 63];
            held_ = 0;
            bits_ = 0;
            if (buffer_.size() >= kChunk) spill();
        }
    }
    void spill() {
        if (buffer_.size() < kChunk) return;
        if (ok_) ok_ = sink_.append(reinterpret_cast<const uint8_t *>(buffer_.data()), buffer_.size());
        buffer_.clear();
    }
    host::ByteSink &sink_;
    std::string buffer_;
    uint32_t bits_ = 0;
    int held_ = 0;
    bool ok_ = true;
};

// A small JSON document's text with no "<", which could end the page's
// script block or open a comment: "<" stands only in strings, where \u003c
// reads the same.
std::string SafeJson(const Json &json) {
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string safe;
    safe.reserve(text.size());
    for (char c : text) {
        if (c == '<') safe += "\\u003c";
        else safe += c;
    }
    return safe;
}

// The members of a JSON object as text, without its braces ("a":1,"b":2),
// for an object whose large members are written after them.
std::string Members(const Json &json) {
    const std::string text = SafeJson(json);
    return text.size() > 2 ? text.substr(1, text.size() - 2) : std::string();
}

bool IsShownMorph(const host::VertexMap &map) {
    return (map.type == MAP_TYPE_MORF || map.type == MAP_TYPE_SPOT) && map.dimension == 3;
}

// What a map that is not shown is called on the page.
std::string UnshownMapText(const host::VertexMap &map) {
    const std::string name = QuotedName(map.name);
    if (map.type == MAP_TYPE_CODE('W', 'G', 'H', 'T')) return "weight map " + name;
    if (map.type == MAP_TYPE_CODE('T', 'X', 'U', 'V')) return "UV map " + name;
    if (map.type == MAP_TYPE_MORF || map.type == MAP_TYPE_SPOT)
        return host::FourCcText(map.type) + " map " + name + " of dimension " + std::to_string(map.dimension);
    return EscapedLine(host::FourCcText(map.type)) + " map " + name;
}

// The default weight of a morph map in a glTF file: that of the first mesh
// holding a target of its name, for a 'MORF' map (glTF's targets); 0 when
// none is given, for a map of another type, and for LWO2.
double DefaultWeight(const host::ObjectFile &file, const host::VertexMap &map) {
    if (file.format != host::ObjectFormat::Gltf || !file.gltf.source || map.type != MAP_TYPE_MORF) return 0;
    const std::string &name = map.name;
    const host::GltfSource &source = *file.gltf.source;
    const host::GltfJson &meshes = host::Member(source.json, "meshes");
    for (std::size_t m = 0; m < source.meshes.size() && m < meshes.size(); ++m) {
        const std::vector<std::string> &names = source.meshes[m].targetNames;
        for (std::size_t t = 0; t < names.size(); ++t) {
            if (names[t] != name) continue;
            const host::GltfJson &weights = host::Member(meshes[m], "weights");
            if (weights.is_array() && t < weights.size() && weights[t].is_number()) {
                const double w = weights[t].get<double>();
                return std::isfinite(w) ? w : 0;
            }
            return 0;
        }
    }
    return 0;
}

// Where the scene puts each glTF mesh: the world matrix of the first node of
// the file's scene that shows it (found depth first, each node once, so that
// a cycle of children ends), column-major as glTF writes matrices; none for
// a mesh that no node of the scene shows, and for an LWO2 object. A node's
// transform that is not numbers, or not finite, counts as none.
using Matrix = std::array<double, 16>;

const Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

Matrix Times(const Matrix &a, const Matrix &b) {
    Matrix c{};
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += a[std::size_t(k * 4 + row)] * b[std::size_t(col * 4 + k)];
            c[std::size_t(col * 4 + row)] = sum;
        }
    return c;
}

// The numbers of a JSON array of exactly `count` finite numbers; false otherwise.
bool Numbers(const host::GltfJson &array, std::size_t count, double *out) {
    if (!array.is_array() || array.size() != count) return false;
    for (std::size_t i = 0; i < count; ++i) {
        if (!array[i].is_number()) return false;
        out[i] = array[i].get<double>();
        if (!std::isfinite(out[i])) return false;
    }
    return true;
}

// A node's own transform: its matrix, or translation * rotation * scale.
Matrix LocalMatrix(const host::GltfJson &node) {
    Matrix m = kIdentity;
    if (Numbers(host::Member(node, "matrix"), 16, m.data())) return m;
    m = kIdentity;
    double t[3] = {0, 0, 0}, r[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    if (!Numbers(host::Member(node, "translation"), 3, t)) t[0] = t[1] = t[2] = 0;
    if (!Numbers(host::Member(node, "rotation"), 4, r)) r[0] = r[1] = r[2] = 0, r[3] = 1;
    if (!Numbers(host::Member(node, "scale"), 3, s)) s[0] = s[1] = s[2] = 1;
    const double length = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3]);
    if (length > 0)
        for (double &q : r) q /= length;
    else
        r[0] = r[1] = r[2] = 0, r[3] = 1;
    const double x = r[0], y = r[1], z = r[2], w = r[3];
    const double rotation[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w),
                                2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                                2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y)};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row) m[std::size_t(col * 4 + row)] = rotation[col * 3 + row] * s[col];
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    return m;
}

struct Placement {
    bool placed = false;
    Matrix matrix = kIdentity;
    std::size_t nodes = 0; // how many nodes of the scene show the mesh
};

std::vector<Placement> MeshPlacements(const host::ObjectFile &file, std::size_t meshCount) {
    std::vector<Placement> placements(meshCount);
    if (file.format != host::ObjectFormat::Gltf || !file.gltf.source) return placements;
    const host::GltfJson &json = file.gltf.source->json;
    const host::GltfJson &nodes = host::Member(json, "nodes");
    if (!nodes.is_array() || nodes.empty()) return placements;
    auto index = [&](const host::GltfJson &value, std::size_t size, std::size_t &out) {
        if (!value.is_number_integer()) return false;
        const long long i = value.get<long long>();
        if (i < 0 || uint64_t(i) >= size) return false;
        out = std::size_t(i);
        return true;
    };
    // The roots: those of the file's scene (or the first), else every node
    // that is no node's child.
    std::vector<std::size_t> roots;
    const host::GltfJson &scenes = host::Member(json, "scenes");
    std::size_t scene = 0;
    if (scenes.is_array() && !scenes.empty()) {
        if (!index(host::Member(json, "scene"), scenes.size(), scene)) scene = 0;
        const host::GltfJson &list = host::Member(scenes[scene], "nodes");
        std::size_t n;
        if (list.is_array())
            for (const host::GltfJson &value : list)
                if (index(value, nodes.size(), n)) roots.push_back(n);
    } else {
        std::vector<bool> child(nodes.size(), false);
        std::size_t n;
        for (const host::GltfJson &node : nodes) {
            const host::GltfJson &children = host::Member(node, "children");
            if (children.is_array())
                for (const host::GltfJson &value : children)
                    if (index(value, nodes.size(), n)) child[n] = true;
        }
        for (std::size_t i = 0; i < nodes.size(); ++i)
            if (!child[i]) roots.push_back(i);
    }
    std::vector<bool> seen(nodes.size(), false);
    std::vector<std::pair<std::size_t, Matrix>> stack;
    for (auto root = roots.rbegin(); root != roots.rend(); ++root) stack.push_back({*root, kIdentity});
    while (!stack.empty()) {
        const std::size_t n = stack.back().first;
        const Matrix parent = stack.back().second;
        stack.pop_back();
        if (seen[n]) continue;
        seen[n] = true;
        const Matrix world = Times(parent, LocalMatrix(nodes[n]));
        std::size_t mesh;
        if (index(host::Member(nodes[n], "mesh"), meshCount, mesh)) {
            Placement &p = placements[mesh];
            if (!p.placed) {
                p.placed = true;
                p.matrix = world;
            }
            ++p.nodes;
        }
        const host::GltfJson &children = host::Member(nodes[n], "children");
        std::size_t c;
        if (children.is_array())
            for (auto it = children.rbegin(); it != children.rend(); ++it)
                if (index(*it, nodes.size(), c) && !seen[c]) stack.push_back({c, world});
    }
    return placements;
}

// The displacement of `point` in a shown morph map (a relative map's value,
// an absolute map's value minus the base position), in floats as the page's
// renderer adds it; false where the point holds no value.
bool Displacement(const host::Object &object, const host::VertexMap &map, std::size_t point, float out[3]) {
    const float *value = map.valueAt(point);
    if (!value) return false;
    for (int k = 0; k < 3; ++k)
        out[k] = map.type == MAP_TYPE_SPOT ? value[k] - object.positions[point * 3 + std::size_t(k)] : value[k];
    return true;
}

// Writes one object of the page's "objects" (see page.h); false with `error`
// set when its faces cannot be read.
bool WriteObject(PageWriter &out, const PageObject &page, std::string &error) {
    const host::ObjectFile &file = FileOf(*page.object);
    const host::Object &object = ObjectOf(*page.object);
    Json head;
    PutText(head, "name", page.name);
    head["format"] = file.format == host::ObjectFormat::Gltf ? "glTF" : "LWO2";
    head["points"] = object.pointCount();
    std::vector<std::string> notes;

    // The morphs, in the object's map order, with their counts over the whole object.
    std::vector<const host::VertexMap *> morphs;
    Json morphsJson = Json::array();
    std::vector<std::string> unshown;
    for (const host::VertexMap &map : object.maps) {
        if (!IsShownMorph(map)) {
            unshown.push_back(UnshownMapText(map));
            continue;
        }
        std::size_t moves = 0;
        double largest = 0;
        map.forEachValue(0, object.pointCount(), [&](std::size_t p, const float *) {
            float d[3] = {0, 0, 0};
            if (!Displacement(object, map, p, d) || (d[0] == 0 && d[1] == 0 && d[2] == 0)) return;
            ++moves;
            const double size = std::sqrt(double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2]);
            if (!(size <= largest)) largest = size; // a NaN or infinite one stays the largest
        });
        Json entry;
        PutText(entry, "name", map.name);
        entry["type"] = host::FourCcText(map.type);
        entry["weight"] = JsonDouble(DefaultWeight(file, map));
        entry["moves"] = moves;
        entry["largest"] = JsonDouble(largest);
        morphsJson.push_back(entry);
        morphs.push_back(&map);
    }
    if (!unshown.empty()) {
        std::string line = "not shown (only morph maps are): ";
        for (std::size_t i = 0; i < unshown.size(); ++i) line += (i ? ", " : "") + unshown[i];
        notes.push_back(line);
    }

    out.put("{" + Members(head) + ",\"meshes\":[");
    const std::vector<Placement> placements = MeshPlacements(file, object.layers.size());
    std::vector<float> deltas;
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        host::LayerTriangles triangles;
        if (!host::ObjectTriangles(file, l, triangles, error)) {
            error = "cannot read the faces of " + Quoted(page.name) + ": " + error;
            return false;
        }
        const std::string label = "layer " + std::to_string(layer.number) +
                                  (layer.name.empty() ? std::string() : " " + QuotedName(layer.name));
        for (const std::string &note : triangles.notes) notes.push_back(label + ": " + note + " not shown");
        Json mesh;
        PutText(mesh, "name", layer.name);
        mesh["number"] = layer.number;
        mesh["first"] = layer.firstPoint;
        mesh["points"] = layer.pointCount;
        const Placement &placement = placements[l];
        bool finite = true;
        for (double v : placement.matrix) finite = finite && std::isfinite(v);
        if (placement.placed && finite && placement.matrix != kIdentity) {
            Json matrix = Json::array();
            for (double v : placement.matrix) matrix.push_back(JsonDouble(v));
            mesh["matrix"] = matrix;
        }
        if (placement.nodes > 1)
            notes.push_back(label + ": shown once, where the first of its " + std::to_string(placement.nodes) +
                            " nodes puts it");
        out.put(std::string(l ? "," : "") + "{" + Members(mesh) + ",\"positions\":\"");
        const std::size_t first = layer.firstPoint, end = first + layer.pointCount;
        for (std::size_t i = first * 3; i < end * 3; ++i) out.word(object.positions[i]);
        out.endBase64();
        out.put("\",\"triangles\":\"");
        for (uint32_t index : triangles.indices) out.word(index);
        out.endBase64();
        out.put("\",\"targets\":[");
        bool any = false;
        for (std::size_t m = 0; m < morphs.size(); ++m) {
            const host::VertexMap &map = *morphs[m];
            if (map.countValues(first, end) == 0) continue;
            deltas.assign(std::size_t(layer.pointCount) * 3, 0.0f);
            map.forEachValue(first, end, [&](std::size_t p, const float *) {
                Displacement(object, map, p, &deltas[(p - first) * 3]);
            });
            out.put(std::string(any ? "," : "") + "{\"morph\":" + std::to_string(m) + ",\"deltas\":\"");
            for (float d : deltas) out.word(d);
            out.endBase64();
            out.put("\"}");
            any = true;
        }
        out.put("]}");
    }
    for (const std::string &note : FileNotes(*page.object)) notes.push_back(note);
    Json tail;
    tail["morphs"] = morphsJson;
    tail["notes"] = notes;
    out.put("]," + Members(tail) + "}");
    return true;
}

// What differs between the two objects of a page (its "diff").
Json DiffJson(const std::vector<PageObject> &objects) {
    const host::Object &a = ObjectOf(*objects[0].object), &b = ObjectOf(*objects[1].object);
    const ObjectDiff diff =
        CompareObjects(*objects[0].object, objects[0].name, *objects[1].object, objects[1].name, 0);
    Json d;
    PutText(d, "summary", DiffSummary(a, b, diff));
    Json lines = Json::array();
    for (const std::string &line : DiffLines(a, b, diff)) lines.push_back(WithValidUtf8(line));
    d["lines"] = lines;
    // A map is the same map in both objects only by type and name: a 'MORF'
    // and a 'SPOT' map of one name are two morphs, each marked on its own.
    Json morphs = Json::array();
    for (const MapDiff &m : diff.maps) {
        const host::VertexMap &map = m.a ? *m.a : *m.b;
        if (!IsShownMorph(map)) continue;
        Json entry;
        PutText(entry, "name", map.name);
        entry["type"] = host::FourCcText(map.type);
        morphs.push_back(entry);
    }
    d["morphs"] = morphs;
    return d;
}

} // namespace

host::Encoder ViewPageEncoder(const std::vector<PageObject> &objects) {
    // The comparison may throw (a file's per-polygon maps that cannot be
    // read): made before anything is written.
    const std::string diff = objects.size() == 2 ? SafeJson(DiffJson(objects)) : std::string();
    return [objects, diff](host::ByteSink &sink, std::string &error) {
        const std::string page(reinterpret_cast<const char *>(kViewTemplate), kViewTemplateSize);
        const std::size_t at = page.find(kViewDataMarker);
        if (at == std::string::npos || page.find(kViewDataMarker, at + 1) != std::string::npos) {
            error = "the page template built into morphhost holds no single data marker; rebuild morphhost";
            return false;
        }
        PageWriter out(sink);
        out.put(page.substr(0, at) + "{\"version\":1,\"objects\":[");
        for (std::size_t i = 0; i < objects.size(); ++i) {
            if (i) out.put(",");
            if (!WriteObject(out, objects[i], error)) return false;
        }
        out.put("]");
        if (!diff.empty()) out.put(",\"diff\":" + diff);
        out.put("}" + page.substr(at + std::strlen(kViewDataMarker)));
        return out.finish();
    };
}

void WriteViewPage(const std::vector<PageObject> &objects, const OutputTarget &target) {
    uint64_t size = 0;
    const host::Encoder encode = ViewPageEncoder(objects);
    try {
        WriteOutput(target, [&](host::ByteSink &sink, std::string &error) {
            if (!encode(sink, error)) return false;
            size = sink.size();
            return true;
        });
    } catch (const std::bad_alloc &) {
        throw UsageError("out of memory writing " + Quoted(target.name));
    }
    if (size >= kLargePage)
        Note("warning: " + (target.kind == TargetKind::StandardOutput ? std::string("the page") : Quoted(target.name)) +
             " is " + std::to_string(size >> 20) +
             " MB: browsers may be slow to open it or refuse it (the objects are embedded in the page)");
}

} // namespace morphhost
