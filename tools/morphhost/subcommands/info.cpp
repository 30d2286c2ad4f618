// `morphhost info`: what each object holds, layer by layer (points, bounding
// box and centre, the values each map holds there), its vertex maps, and the
// bounding box and centre of a selection; as text or, with --json, as JSON.
#include <algorithm>
#include <cstdio>

#include "host/gltf/gltf.h"
#include "host/lwo2/lwo2.h"
#include "host/object_file.h"
#include "platform/map_types.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/files.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// The values `map` holds in each layer.
std::vector<std::size_t> ValuesPerLayer(const host::Object &object, const host::VertexMap &map) {
    std::vector<std::size_t> counts(object.layers.size(), 0);
    // The callback gets a point's index in the whole object, and pointLayer turns it into a layer
    // index, so one pass over the map fills every layer's count. A layer without values keeps its
    // 0.
    map.forEachValue(0, object.pointCount(), [&](std::size_t p, const float *) { ++counts[object.pointLayer[p]]; });
    return counts;
}

// Per layer, the maps holding values there (index into object.maps, in map
// order) with their counts: as large as the pairs that hold values, not as
// the layers times the maps (a scene of many meshes with a target each).
std::vector<std::vector<std::pair<std::size_t, std::size_t>>> MapsPerLayer(const host::Object &object) {
    std::vector<std::vector<std::pair<std::size_t, std::size_t>>> perLayer(object.layers.size());
    for (std::size_t m = 0; m < object.maps.size(); ++m)
        object.maps[m].forEachValue(0, object.pointCount(), [&](std::size_t p, const float *) {
            auto &here = perLayer[object.pointLayer[p]];
            // Maps are visited in order, so an entry for map m can only be the last one in a
            // layer's list. If map 0 has two values in layer 0 and one in layer 1, and map 1 has
            // one in layer 1, the lists become {(0, 2)} and {(0, 1), (1, 1)}.
            if (here.empty() || here.back().first != m) here.emplace_back(m, 0);
            ++here.back().second;
        });
    return perLayer;
}

std::string PointText(const float v[3]) { return FloatText(v[0]) + "," + FloatText(v[1]) + "," + FloatText(v[2]); }

void PrintBounds(const char *indent, const Bounds &bounds) {
    // Without points there is no box to show, so min and max are not looked at. BoundsJson makes
    // the same test and gives null.
    if (bounds.points == 0) {
        std::printf("%sbounds: none (no points)\n", indent);
        return;
    }
    // The corners are floats and the centre is worked out in double, which is why they go through
    // different text functions here and different JSON functions in BoundsJson.
    double centre[3];
    bounds.centre(centre);
    std::printf("%sbounds: %s .. %s\n", indent, PointText(bounds.min).c_str(), PointText(bounds.max).c_str());
    std::printf("%scentre: %s\n", indent, VectorText(centre).c_str());
}

Json BoundsJson(const Bounds &bounds) {
    if (bounds.points == 0) return nullptr;
    double centre[3];
    bounds.centre(centre);
    Json json;
    json["min"] = Json::array();
    json["max"] = Json::array();
    json["centre"] = Json::array();
    for (int k = 0; k < 3; ++k) {
        json["min"].push_back(JsonFloat(bounds.min[k]));
        json["max"].push_back(JsonFloat(bounds.max[k]));
        json["centre"].push_back(JsonDouble(centre[k]));
    }
    return json;
}

// The selection of --layers and --select, resolved against the object.
struct Selection {
    // The layers' own numbers, as shown to the user, not their indices in object.layers.
    std::vector<int> layerNumbers;
    std::string spec;
    // Also holds the size of the selection: bounds.points is what gets printed as its number of
    // points.
    Bounds bounds;
};

// Either option may be absent: no --select means "all", and no --layers passes an empty list,
// which ResolveLayers interprets. The layer numbers are taken from its answer, so the output names
// the layers really used. A UsageError from resolving is left to ShowInfo.
Selection SelectionOf(const host::Object &object, const InfoOptions &options) {
    Selection s;
    std::vector<uint32_t> layers = ResolveLayers(object, options.layers ? *options.layers : std::vector<int>());
    s.spec = options.select ? *options.select : "all";
    s.bounds = BoundsOf(object, ResolveSelection(object, layers, s.spec));
    for (uint32_t l : layers) s.layerNumbers.push_back(object.layers[l].number);
    return s;
}

void PrintInfo(const std::string &name, const host::Object &object, const std::optional<Selection> &selection) {
    std::printf("object: %s\n", EscapedLine(name).c_str());
    std::printf("points: %zu\n", object.pointCount());
    std::printf("layers: %zu\n", object.layers.size());
    // Built once for all layers. A layer lists only the maps with values in it, so a map that
    // holds none at all appears just in the "vertex maps" list further down.
    const auto perLayer = MapsPerLayer(object);
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        std::printf("  layer %d %s: %u points\n", layer.number, QuotedName(layer.name).c_str(), layer.pointCount);
        PrintBounds("    ", LayerBounds(object, l));
        // held.first is an index into object.maps and held.second the number of values in this
        // layer.
        for (const auto &held : perLayer[l])
            std::printf("    %s %s: %zu values\n", EscapedLine(host::FourCcText(object.maps[held.first].type)).c_str(),
                        QuotedName(object.maps[held.first].name).c_str(), held.second);
    }
    std::printf("vertex maps: %zu\n", object.maps.size());
    for (const host::VertexMap &map : object.maps) {
        std::size_t values = map.countValues(0, object.pointCount());
        std::printf("  %s %s: dimension %d, %zu values\n", EscapedLine(host::FourCcText(map.type)).c_str(),
                    QuotedName(map.name).c_str(), map.dimension, values);
    }
    if (selection) {
        std::string layers;
        for (int number : selection->layerNumbers) layers += (layers.empty() ? "" : ",") + std::to_string(number);
        std::printf("selection: %zu points (layers %s, select %s)\n", selection->bounds.points, layers.c_str(),
                    EscapedLine(selection->spec).c_str());
        PrintBounds("  ", selection->bounds);
    }
}

// Serves a primitive's own attributes and those of each of its targets, so both have the same
// shape in the output.
Json AttributesJson(const std::vector<host::AttributeDescription> &attributes) {
    Json list = Json::array();
    for (const host::AttributeDescription &a : attributes) {
        Json entry;
        PutText(entry, "name", a.name);
        PutText(entry, "type", a.type);
        entry["componentType"] = a.componentType;
        entry["normalized"] = a.normalized;
        entry["count"] = a.count;
        list.push_back(entry);
    }
    return list;
}

// The glTF side of an object: per mesh its primitives and their attributes,
// its targets (name, index, default weight, attributes, values held on the
// mesh), the nodes that use it (and the weights of their own), and whether
// an animation drives its weights.
Json GltfJson(const host::FileDescription &file, const host::Object &object) {
    Json meshes = Json::array();
    // The index m does double duty: mesh m is taken to be layer m of the object, both for the
    // layer number and for counting values below.
    for (std::size_t m = 0; m < file.meshes.size(); ++m) {
        const host::MeshDescription &mesh = file.meshes[m];
        Json entry;
        entry["index"] = m;
        PutText(entry, "name", mesh.name);
        entry["layer"] = m < object.layers.size() ? Json(object.layers[m].number) : Json(nullptr);
        entry["primitives"] = Json::array();
        for (std::size_t p = 0; p < mesh.primitives.size(); ++p) {
            const host::PrimitiveDescription &primitive = mesh.primitives[p];
            Json prim;
            prim["index"] = p;
            prim["mode"] = primitive.mode;
            prim["indexed"] = primitive.indexed;
            // A negative index means the primitive shares no other's points and becomes null,
            // since 0 is a valid primitive.
            prim["sharesPointsOf"] = primitive.sharesPointsOf < 0 ? Json(nullptr) : Json(primitive.sharesPointsOf);
            prim["attributes"] = AttributesJson(primitive.attributes);
            prim["targets"] = Json::array();
            // One inner array per target, by position only; the names are in the mesh's "targets"
            // below.
            for (const auto &target : primitive.targets) prim["targets"].push_back(AttributesJson(target));
            entry["primitives"].push_back(prim);
        }
        entry["targets"] = Json::array();
        for (std::size_t t = 0; t < mesh.targets.size(); ++t) {
            const host::TargetDescription &target = mesh.targets[t];
            Json json;
            json["index"] = t;
            PutText(json, "name", target.name);
            json["named"] = target.named;
            json["weight"] = JsonDouble(target.weight);
            json["attributes"] = Json::array();
            for (const std::string &a : target.attributes) json["attributes"].push_back(WithValidUtf8(a));
            // The map is looked up by type and name over the whole object, so meshes with targets
            // of the same name find the same one. That is why the count has to be limited to this
            // mesh's points.
            const host::VertexMap *map = object.findMap(MAP_TYPE_MORF, target.name);
            // The range is half open: firstPoint 8 with 4 points counts from 8 up to but not
            // including 12. The cast has the sum done in size_t. A target without a map, or a mesh
            // without a layer, reports 0.
            json["values"] = map && m < object.layers.size()
                                 ? map->countValues(object.layers[m].firstPoint,
                                                    std::size_t(object.layers[m].firstPoint) + object.layers[m].pointCount)
                                 : 0;
            entry["targets"].push_back(json);
        }
        entry["nodes"] = mesh.nodes;
        // Per node of `nodes`: the weights it has of its own (they override
        // the targets' default weights), null for none.
        entry["nodeWeights"] = Json::array();
        for (const std::vector<double> &own : mesh.nodeWeights) {
            Json weights = Json::array();
            for (double w : own) weights.push_back(JsonDouble(w));
            // The null keeps a node's place, so entry i still belongs to node i of "nodes": a
            // first node without weights and a second with 0.5 give [null, [0.5]].
            entry["nodeWeights"].push_back(own.empty() ? Json(nullptr) : weights);
        }
        entry["weightsAnimated"] = mesh.weightsAnimated;
        meshes.push_back(entry);
    }
    Json json;
    json["meshes"] = meshes;
    return json;
}

Json InfoJson(const std::string &name, const host::Object &object, const std::optional<Selection> &selection) {
    Json json;
    PutText(json, "object", name);
    json["points"] = object.pointCount();
    json["layers"] = Json::array();
    // Indexed by map and then by layer, the other way round from MapsPerLayer. The JSON gives
    // every map in every layer, zeros included, so the full table is needed here.
    std::vector<std::vector<std::size_t>> perLayer;
    for (const host::VertexMap &map : object.maps) perLayer.push_back(ValuesPerLayer(object, map));
    for (std::size_t l = 0; l < object.layers.size(); ++l) {
        const host::Layer &layer = object.layers[l];
        Json entry;
        entry["number"] = layer.number;
        PutText(entry, "name", layer.name);
        // A negative parent means none; null keeps it apart from parent 0.
        entry["parent"] = layer.parent < 0 ? Json(nullptr) : Json(layer.parent);
        entry["pivot"] = {JsonFloat(layer.pivot[0]), JsonFloat(layer.pivot[1]), JsonFloat(layer.pivot[2])};
        entry["points"] = layer.pointCount;
        entry["bounds"] = BoundsJson(LayerBounds(object, l));
        entry["maps"] = Json::array();
        for (std::size_t m = 0; m < object.maps.size(); ++m) {
            Json map;
            map["type"] = WithValidUtf8(host::FourCcText(object.maps[m].type));
            PutText(map, "name", object.maps[m].name);
            map["values"] = perLayer[m][l];
            entry["maps"].push_back(map);
        }
        json["layers"].push_back(entry);
    }
    json["maps"] = Json::array();
    for (const host::VertexMap &map : object.maps) {
        Json entry;
        entry["type"] = WithValidUtf8(host::FourCcText(map.type));
        PutText(entry, "name", map.name);
        entry["dimension"] = map.dimension;
        entry["values"] = map.countValues(0, object.pointCount());
        json["maps"].push_back(entry);
    }
    // The key is present either way, so a reader can tell "no selection asked for" (null) from a
    // selection of 0 points, whose bounds alone are null.
    if (selection) {
        Json s;
        s["layers"] = selection->layerNumbers;
        PutText(s, "select", selection->spec);
        s["points"] = selection->bounds.points;
        s["bounds"] = BoundsJson(selection->bounds);
        json["selection"] = s;
    } else {
        json["selection"] = nullptr;
    }
    return json;
}

} // namespace

// An object that cannot be used is noted and the next one is still shown. Only a UsageError is
// handled that way; another exception leaves the function, and with --json nothing has been
// written to standard output by then.
int ShowInfo(const InfoOptions &options) {
    const std::vector<std::string> &paths = options.inputs;
    // Checked ahead of the loop and outside its try, so this error ends the whole run and does not
    // count against a single object.
    if (std::count_if(paths.begin(), paths.end(), IsStandardInput) > 1)
        throw UsageError("standard input is named as more than one object");
    // One of the two options is enough; SelectionOf fills in for the other.
    const bool selecting = options.layers || options.select;
    // Only ever moves from clean to unusable, so a later object that loads does not hide an
    // earlier failure.
    int status = EXIT_CLEAN;
    bool first = true;
    // An array even for a single object, with one entry per path in the order given, failures
    // included.
    Json all = Json::array();
    for (const std::string &path : paths) {
        const std::string name = IsStandardInput(path) ? "<stdin>" : path;
        try {
            // The references below are bound to what this handle holds, so it has to stay in scope
            // until the object has been printed.
            ObjectHandle loaded = LoadObject(path);
            const host::Object &object = ObjectOf(*loaded);
            std::optional<Selection> selection;
            // Errors about layers or the selection do not come from loading a path, so the
            // object's name is put in front here. The rethrown error is caught by the outer
            // handler, while errors from LoadObject reach it unchanged.
            try {
                if (selecting) selection = SelectionOf(object, options);
            } catch (const UsageError &error) {
                throw error.prefixed(EscapedLine(name) + ": ");
            }
            if (options.json) {
                Json json = InfoJson(name, object, selection);
                json["gltf"] = GltfOf(*loaded) ? GltfJson(host::DescribeObjectFile(FileOf(*loaded)), object)
                                               : Json(nullptr);
                // Comes after everything that can fail for this object, so one that throws has not
                // been added yet and gets just the error entry below.
                all.push_back(json);
                continue;
            }
            // The blank line separates objects already shown. A first object that fails to load
            // leaves `first` set, so the output does not begin with an empty line.
            if (!first) std::printf("\n");
            first = false;
            PrintInfo(name, object, selection);
            if (const host::GltfFile *gltf = GltfOf(*loaded))
                for (const std::string &line : host::GltfInfoLines(*gltf)) std::printf("%s\n", EscapedLine(line).c_str());
        } catch (const UsageError &error) {
            Note(error.what());
            status = EXIT_UNUSABLE;
            // The failure goes into the array as well as into the note, so a reader of the JSON
            // sees which object is lacking and why.
            if (options.json) {
                Json failed;
                PutText(failed, "object", name);
                PutText(failed, "error", error.what());
                all.push_back(failed);
            }
        }
    }
    // Written once at the end, because the entries form a single array.
    if (options.json) std::fputs(ReportText(all).c_str(), stdout);
    FinishStandardOutput();
    return status;
}

} // namespace morphhost
