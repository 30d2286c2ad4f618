// The data of the view page, made from the host's object model for objects
// of either format (see page.h), and the page around it.
#include "tools/morphhost/view/page.h"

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

// Base64 (RFC 4648, with padding) of little-endian words.
class Base64 {
public:
    void add(uint32_t word) {
        for (int i = 0; i < 4; ++i) byte(uint8_t(word >> (8 * i)));
    }
    void add(float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        add(word);
    }
    std::string finish() {
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        if (held_ == 1) {
            text_ += digits[bits_ >> 2];
            text_ += digits[(bits_ & 3) << 4];
            text_ += "==";
        } else if (held_ == 2) {
            text_ += digits[bits_ >> 10];
            text_ += digits[(bits_ >> 4) & 63];
            text_ += digits[(bits_ & 15) << 2];
            text_ += '=';
        }
        held_ = 0;
        bits_ = 0;
        return std::move(text_);
    }
    void reserve(std::size_t bytes) { text_.reserve((bytes + 2) / 3 * 4); }

private:
    void byte(uint8_t b) {
        static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        bits_ = (bits_ << 8) | b;
        if (++held_ == 3) {
            text_ += digits[(bits_ >> 18) & 63];
            text_ += digits[(bits_ >> 12) & 63];
            text_ += digits[(bits_ >> 6) & 63];
            text_ += digits[bits_ & 63];
            held_ = 0;
            bits_ = 0;
        }
    }
    std::string text_;
    uint32_t bits_ = 0;
    int held_ = 0;
};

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

// The default weight of morph `name` in a glTF file: that of the first mesh
// holding a target of that name; 0 when none is given (and for LWO2).
double DefaultWeight(const host::ObjectFile &file, const std::string &name) {
    if (file.format != host::ObjectFormat::Gltf || !file.gltf.source) return 0;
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

Json ObjectJson(const PageObject &page) {
    const host::ObjectFile &file = FileOf(*page.object);
    const host::Object &object = ObjectOf(*page.object);
    Json json;
    PutText(json, "name", page.name);
    json["format"] = file.format == host::ObjectFormat::Gltf ? "glTF" : "LWO2";
    json["points"] = object.pointCount();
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
        entry["weight"] = JsonDouble(DefaultWeight(file, map.name));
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

    Json meshes = Json::array();
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        host::LayerTriangles triangles;
        std::string error;
        if (!host::ObjectTriangles(file, l, triangles, error))
            throw UsageError("cannot read the faces of " + Quoted(page.name) + ": " + error);
        const std::string label = "layer " + std::to_string(layer.number) +
                                  (layer.name.empty() ? std::string() : " " + QuotedName(layer.name));
        for (const std::string &note : triangles.notes) notes.push_back(label + ": " + note + " not shown");
        Json mesh;
        PutText(mesh, "name", layer.name);
        mesh["number"] = layer.number;
        mesh["first"] = layer.firstPoint;
        mesh["points"] = layer.pointCount;
        const std::size_t first = layer.firstPoint, end = first + layer.pointCount;
        Base64 positions;
        positions.reserve(std::size_t(layer.pointCount) * 12);
        for (std::size_t i = first * 3; i < end * 3; ++i) positions.add(object.positions[i]);
        mesh["positions"] = positions.finish();
        Base64 indices;
        indices.reserve(triangles.indices.size() * 4);
        for (uint32_t index : triangles.indices) indices.add(index);
        mesh["triangles"] = indices.finish();
        Json targets = Json::array();
        for (std::size_t m = 0; m < morphs.size(); ++m) {
            const host::VertexMap &map = *morphs[m];
            if (map.countValues(first, end) == 0) continue;
            std::vector<float> deltas(std::size_t(layer.pointCount) * 3, 0.0f);
            map.forEachValue(first, end, [&](std::size_t p, const float *) {
                Displacement(object, map, p, &deltas[(p - first) * 3]);
            });
            Base64 text;
            text.reserve(deltas.size() * 4);
            for (float d : deltas) text.add(d);
            Json target;
            target["morph"] = m;
            target["deltas"] = text.finish();
            targets.push_back(target);
        }
        mesh["targets"] = targets;
        meshes.push_back(mesh);
    }
    json["meshes"] = meshes;
    json["morphs"] = morphsJson;
    for (const std::string &note : FileNotes(*page.object)) notes.push_back(note);
    json["notes"] = notes;
    return json;
}

} // namespace

namespace {

// The page's data document (see page.h).
Json PageData(const std::vector<PageObject> &objects) {
    Json data;
    data["version"] = 1;
    Json list = Json::array();
    for (const PageObject &object : objects) list.push_back(ObjectJson(object));
    data["objects"] = list;
    if (objects.size() == 2) {
        const host::Object &a = ObjectOf(*objects[0].object), &b = ObjectOf(*objects[1].object);
        const ObjectDiff diff = Compare(a, b, 0);
        Json d;
        PutText(d, "summary", DiffSummary(a, b, diff));
        Json lines = Json::array();
        for (const std::string &line : DiffLines(a, b, diff)) lines.push_back(WithValidUtf8(line));
        d["lines"] = lines;
        Json names = Json::array();
        for (const MapDiff &m : diff.maps) {
            const host::VertexMap &map = m.a ? *m.a : *m.b;
            if (IsShownMorph(map)) names.push_back(WithValidUtf8(map.name));
        }
        d["morphs"] = names;
        data["diff"] = d;
    }
    return data;
}

} // namespace

std::string ViewPageText(const std::vector<PageObject> &objects) {
    const std::string page(reinterpret_cast<const char *>(kViewTemplate), kViewTemplateSize);
    const std::size_t at = page.find(kViewDataMarker);
    if (at == std::string::npos || page.find(kViewDataMarker, at + 1) != std::string::npos)
        throw UsageError("the page template built into morphhost holds no single data marker; rebuild it");
    // The data's text is made once and copied once into the page: the
    // objects' arrays are most of it.
    std::string data = PageData(objects).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string text;
    text.reserve(page.size() + data.size() + data.size() / 64);
    text.append(page, 0, at);
    // No "<" in the data, which could end the script block or open a
    // comment: "<" stands only in strings, where \u003c reads the same.
    for (std::size_t from = 0; from < data.size();) {
        const std::size_t next = data.find('<', from);
        text.append(data, from, next == std::string::npos ? std::string::npos : next - from);
        if (next == std::string::npos) break;
        text += "\\u003c";
        from = next + 1;
    }
    data = std::string();
    text.append(page, at + std::strlen(kViewDataMarker), std::string::npos);
    return text;
}

void WriteViewPage(const std::string &page, const OutputTarget &target) {
    WriteOutput(target, page);
    if (page.size() >= kLargePage)
        Note("warning: " + (target.kind == TargetKind::StandardOutput ? std::string("the page") : Quoted(target.name)) +
             " is " + std::to_string(page.size() >> 20) +
             " MB: browsers may be slow to open it or refuse it (the objects are embedded in the page)");
}

} // namespace morphhost
