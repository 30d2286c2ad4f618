// The round trip that any .glb input must survive, shared by the glTF fuzz
// target (tests/fuzz/) and the suite that runs its past findings: bytes the
// reader refuses leave an error and an empty object; bytes it reads are
// written back as read; written with every layer and map marked changed they
// read back as the same object; and after a command of the module has run on
// every point, what is written reads back as what the command left (or the
// writer refuses it with a reason).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/object_file.h"
#include "host/panels/toolkit.h"
#include "platform/map_types.h"

namespace gltftest {

inline bool SameFloatBits(const float *a, const float *b, std::size_t n) { return std::memcmp(a, b, n * 4) == 0; }

// A glTF file cannot tell a zero displacement from none: only values with a
// non-zero component count.
inline bool NonZero(const float *v, int dimension) {
    for (int k = 0; k < dimension; ++k)
        if (v[k] != 0.0f) return true;
    return false;
}

// The first point of `map` whose non-zero value `other` does not hold to the
// bit, or "" (an `other` of null holds nothing).
inline std::string MissingValues(const host::VertexMap &map, const host::VertexMap *other, std::size_t points,
                                 const char *side) {
    std::string fault;
    map.forEachValue(0, points, [&](std::size_t p, const float *v) {
        if (!fault.empty() || !NonZero(v, map.dimension)) return;
        const float *w = other && other->dimension == map.dimension ? other->valueAt(p) : nullptr;
        if (!w || !SameFloatBits(v, w, std::size_t(map.dimension)))
            fault = "map \"" + map.name + "\" point " + std::to_string(p) + ": " + side;
    });
    return fault;
}

// The first difference between what was expected and what was read back, or
// "": the same layers (names and point ranges), positions to the bit, and the
// same non-zero map values to the bit (maps found by type and name).
inline std::string ObjectDifference(const host::Object &expected, const host::Object &back) {
    if (expected.layers.size() != back.layers.size()) return "layer count";
    for (std::size_t i = 0; i < expected.layers.size(); ++i) {
        const host::Layer &x = expected.layers[i], &y = back.layers[i];
        if (x.name != y.name || x.firstPoint != y.firstPoint || x.pointCount != y.pointCount)
            return "layer " + std::to_string(i);
    }
    if (expected.positions.size() != back.positions.size() || expected.pointCount() != back.pointCount())
        return "point count";
    for (std::size_t i = 0; i < expected.positions.size(); ++i)
        if (!SameFloatBits(&expected.positions[i], &back.positions[i], 1)) return "coordinate " + std::to_string(i);
    const std::size_t points = expected.pointCount();
    for (const host::VertexMap &map : expected.maps) {
        std::string fault = MissingValues(map, back.findMap(map.type, map.name), points, "not read back");
        if (!fault.empty()) return fault;
    }
    for (const host::VertexMap &map : back.maps) {
        std::string fault = MissingValues(map, expected.findMap(map.type, map.name), points, "read back, not written");
        if (!fault.empty()) return fault;
    }
    return "";
}

// Encodes `file` and reads the result back into `back`: "" when both went
// well, "refused" when the writer refused with a reason, else what failed.
inline std::string EncodeAndReadBack(const host::ObjectFile &file, host::ObjectFile &back) {
    std::vector<uint8_t> out;
    std::string error;
    if (!host::EncodeObjectFile(file, out, error)) return error.empty() ? "writing refused without a reason" : "refused";
    if (!host::ReadObjectBytes(std::move(out), back, error)) return "the written file does not read: " + error;
    return "";
}

// A command run by the fuzz target on every point of every layer, its panel
// answered by control index or form id; the current morph is the object's
// first relative map, which the panels preselect.
struct RoundTripCommand {
    const char *server;
    const char *script;
};

inline const std::vector<RoundTripCommand> &RoundTripCommands() {
    static const std::vector<RoundTripCommand> commands = {
        // every relative map rounded at the sixth decimal
        {"RozezEredaDaror", "set #5 1; accept"},
        // the y components mirrored (multiplied)
        {"MorphModAnyAxis", "set #1 2; set #17 -1; accept"},
        // values added, and given to points that held none (force)
        {"MorphModAnyAxis", "set #1 1; set #5 1; set #13 0.25; set #14 0.5; set #15 -1; accept"},
        // the current map and the base shape scaled
        {"Scale_Morph", "set 0x8008 2; set 0x8005 1; accept"},
        // the current map and the base shape turned about y
        {"Ruzera_Vazar", "set 0x800b 1; set 0x800a 90; set 0x8005 1; accept"},
    };
    return commands;
}

// True when every position and map value of the object is finite (morphhost
// refuses to write an object that a command gave a number that is not).
inline bool AllFinite(const host::Object &object) {
    for (float f : object.positions)
        if (!std::isfinite(f)) return false;
    bool finite = true;
    for (const host::VertexMap &map : object.maps)
        map.forEachValue(0, object.pointCount(), [&](std::size_t, const float *v) {
            for (int k = 0; k < map.dimension; ++k) finite = finite && std::isfinite(v[k]);
        });
    return finite;
}

// Runs `command` on the object, every layer in the foreground and every
// point selected; "" when it ran without a host fault.
inline std::string RunOnEveryPoint(host::Host &h, const host::LoadedModule &module, host::Object &object,
                                   const RoundTripCommand &command) {
    // The transforms find the current object by its name, as morphhost names it.
    if (object.fileName.empty()) object.fileName = "object.glb";
    h.scene().clear();
    h.scene().attachObject(object);
    host::ModellerState &state = h.state();
    state.currentObject = 0;
    state.foregroundLayers.clear();
    for (std::size_t l = 0; l < object.layers.size(); ++l) state.foregroundLayers.push_back(int(l) + 1);
    state.selectAll(object);
    state.clearCurrentMorph();
    for (const host::VertexMap &map : object.maps)
        if (map.type == MAP_TYPE_MORF) {
            state.setCurrentMorph(map.type, map.name);
            break;
        }
    h.panels().clearRecords();
    h.panels().setScript(host::ParsePanelScript(command.script));
    h.run(module, command.server);
    h.scene().clear();
    if (!h.record().faults.empty()) return std::string("host fault in ") + command.server + ": " + h.record().faultText();
    return "";
}

// "" when the bytes survive the round trip, else what went wrong. `command`
// picks one of RoundTripCommands().
inline std::string RoundTripFault(const uint8_t *data, std::size_t size, host::Host &h,
                                  const host::LoadedModule &module, std::size_t command) {
    host::ObjectFile file;
    std::string error;
    if (!host::ReadObjectBytes(std::vector<uint8_t>(data, data + size), file, error)) {
        if (error.empty()) return "refused without a message";
        if (!file.object().layers.empty() || file.object().pointCount() != 0) return "refused but not emptied";
        return "";
    }
    std::vector<uint8_t> out;
    if (!host::EncodeObjectFile(file, out, error)) return "writing what was read failed: " + error;
    if (out.size() != size || (size && std::memcmp(out.data(), data, size) != 0)) return "not written back as read";

    host::ObjectFile marked = file, back;
    for (host::Layer &layer : marked.object().layers) layer.pointsMoved = true;
    for (host::VertexMap &map : marked.object().maps) map.changed = true;
    std::string fault = EncodeAndReadBack(marked, back);
    if (fault.empty()) fault = ObjectDifference(file.object(), back.object());
    if (!fault.empty()) return "marked changed: " + fault;

    const RoundTripCommand &run = RoundTripCommands()[command % RoundTripCommands().size()];
    fault = RunOnEveryPoint(h, module, file.object(), run);
    if (!fault.empty()) return fault;
    if (!AllFinite(file.object())) return "";
    host::ObjectFile after;
    fault = EncodeAndReadBack(file, after);
    if (fault.empty()) fault = ObjectDifference(file.object(), after.object());
    if (!fault.empty() && fault != "refused") return std::string("after ") + run.server + ": " + fault;
    return "";
}

} // namespace gltftest
