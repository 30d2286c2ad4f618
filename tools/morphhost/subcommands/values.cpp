// `morphhost values`: the chosen points' index, layer, base position and
// value in one map, as CSV or JSON, every number in the shortest form that
// reads back as the same float.
#include <cmath>
#include <cstdio>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/map_names.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// Output gathered and written in large pieces.
class Output {
public:
    void add(const std::string &text) {
        buffer_ += text;
        if (buffer_.size() > (1u << 16)) flush();
    }
    void flush() {
        std::fwrite(buffer_.data(), 1, buffer_.size(), stdout);
        buffer_.clear();
    }
    // Writes the rest; throws UsageError when not everything could be written.
    void finish() {
        flush();
        FinishStandardOutput();
    }

private:
    std::string buffer_;
};

std::string CsvText(float value) { return FloatText(value); }

// "[x,y,z]" of floats as JSON numbers; a NaN or an infinity, which JSON has
// no number for, as the string "nan", "inf" or "-inf", told apart from each
// other and from a missing value (null).
std::string FloatsText(const float *values, int count) {
    std::string text = "[";
    for (int k = 0; k < count; ++k) {
        const float value = values[k];
        text += k == 0 ? "" : ",";
        text += std::isnan(value) ? "\"nan\"" : std::isinf(value) ? (value > 0 ? "\"inf\"" : "\"-inf\"")
                                                                  : JsonFloatText(value);
    }
    return text + "]";
}

std::string Dumped(const Json &json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

} // namespace

int ShowValues(const ValuesOptions &options) {
    if (options.format != "csv" && options.format != "json")
        throw UsageError("format '" + EscapedLine(options.format) + "' is not csv or json");
    ObjectHandle loaded = LoadObject(options.input);
    const host::Object &object = ObjectOf(*loaded);
    const host::VertexMap &map = object.maps[ResolveMapName(object, options.map, "map", {})];
    const std::vector<uint32_t> layers = ResolveLayers(object, options.layers);
    const std::vector<uint32_t> points = ResolveSelection(object, layers, options.select);
    const int dimension = map.dimension > 0 ? map.dimension : 0;

    Output out;
    if (options.format == "csv") {
        std::string header = "point,layer,x,y,z";
        for (int k = 0; k < dimension; ++k) header += dimension == 1 ? ",value" : ",value" + std::to_string(k + 1);
        out.add(header + "\n");
        for (uint32_t p : points) {
            const float *base = &object.positions[std::size_t(p) * 3];
            std::string line = std::to_string(p) + "," + std::to_string(object.layers[object.pointLayer[p]].number);
            for (int k = 0; k < 3; ++k) line += "," + CsvText(base[k]);
            const float *value = map.valueAt(p);
            for (int k = 0; k < dimension; ++k) line += "," + (value ? CsvText(value[k]) : std::string());
            out.add(line + "\n");
        }
        out.finish();
        return EXIT_CLEAN;
    }
    Json head;
    PutText(head, "object", IsStandardInput(options.input) ? "<stdin>" : options.input);
    Json mapJson;
    mapJson["type"] = WithValidUtf8(host::FourCcText(map.type));
    PutText(mapJson, "name", map.name);
    mapJson["dimension"] = map.dimension;
    head["map"] = mapJson;
    head["layers"] = Json::array();
    for (uint32_t l : layers) head["layers"].push_back(object.layers[l].number);
    PutText(head, "select", options.select);
    // The head, then the points one a line, streamed so that a large object
    // needs no document of all its points in memory.
    std::string text = Dumped(head);
    text.pop_back(); // the closing brace
    out.add(text + ",\"points\":[");
    bool first = true;
    for (uint32_t p : points) {
        std::string line = first ? "\n" : ",\n";
        line += "{\"point\":" + std::to_string(p) +
                ",\"layer\":" + std::to_string(object.layers[object.pointLayer[p]].number) + ",\"base\":";
        line += FloatsText(&object.positions[std::size_t(p) * 3], 3) + ",\"value\":";
        const float *value = map.valueAt(p);
        line += value ? FloatsText(value, dimension) : std::string("null");
        out.add(line + "}");
        first = false;
    }
    out.add("\n]}\n");
    out.finish();
    return EXIT_CLEAN;
}

} // namespace morphhost
