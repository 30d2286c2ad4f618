// Command speed through the host: the built module file loaded as the modeller
// loads it, one object of 1,000,000 points in one layer, every point selected,
// and whole activations timed (services, scans, per-point reads and writes,
// the edits' pending buffers and their commit), as a user's run costs.
//
//   SetAbsMorphVal        the current 'SPOT' map set to the base shape (one map)
//   Dedud_Aviv/absolute   base shape and 4 'SPOT' sources -> 4 'MORF' destinations (8 maps)
//   Dedud_Aviv/relative   4 'MORF' sources -> 3 'MORF' destinations (7 maps)
//
// The counter ns_per_point is the time of one activation divided by the points.
// Each iteration starts from the same object and modeller state (restored
// outside the timed region) and is checked afterwards, also outside it: the
// activation's result, no host fault, no script error, the values written as
// the host counted them, and every value of every written map.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace {

constexpr uint32_t kPoints = 1000000;

// A grid of kPoints points in one layer (number 1), no polygons.
host::Object GridObject()
{
    host::Object object;
    object.fileName = "bench.lwo";
    host::Layer layer;
    layer.number = 1;
    layer.pointCount = kPoints;
    object.layers.push_back(layer);
    object.positions.resize(std::size_t(kPoints) * 3);
    object.pointLayer.assign(kPoints, 0);
    for (uint32_t i = 0; i < kPoints; ++i) {
        object.positions[3 * std::size_t(i)] = float(i % 1000) * 0.01f;
        object.positions[3 * std::size_t(i) + 1] = float(i / 1000) * 0.01f;
        object.positions[3 * std::size_t(i) + 2] = float(i % 7) * 0.125f;
    }
    return object;
}

// A map of dimension 3 holding `value(i, xyz)` on every point i.
template <typename Fill>
void AddMap(host::Object &object, uint32_t type, const std::string &name, Fill value)
{
    host::VertexMap &map = object.addMap(type, name, 3);
    for (uint32_t i = 0; i < kPoints; ++i) {
        map.present[i] = 1;
        value(i, &map.values[3 * std::size_t(i)]);
    }
}

// One load of the module and one host with the object as its current object.
// The pristine copy of the maps is what each iteration starts from.
struct Fixture {
    std::unique_ptr<host::LoadedModule> module;
    host::Host h;
    host::Object *object = nullptr;
    std::vector<host::VertexMap> pristineMaps;
    std::vector<host::PanelAction> script;
    std::string error;

    explicit Fixture(host::Object start)
    {
        module = host::LoadModule(host::DefaultModulePath(), &error);
        object = &h.scene().addObject(std::move(start));
        pristineMaps = object->maps;
        h.state().foregroundLayers = {1};
        h.state().selectAll(*object);
    }

    // Puts every map back as it was (same sizes: no allocation but the
    // copies' own when a run added or removed a map).
    void restore()
    {
        if (object->maps.size() != pristineMaps.size()) {
            object->maps = pristineMaps;
            return;
        }
        for (std::size_t i = 0; i < pristineMaps.size(); ++i) {
            host::VertexMap &map = object->maps[i];
            map.values = pristineMaps[i].values;
            map.present = pristineMaps[i].present;
            map.changed = pristineMaps[i].changed;
        }
    }

    // Empty when the run went as it should; otherwise what went wrong.
    std::string checkRun(int result, uint64_t valuesWritten)
    {
        const host::RunRecord &record = h.record();
        if (result != ACTIVATE_OK)
            return "activation returned " + std::to_string(result) + "\n" + record.messageText();
        if (!record.faults.empty())
            return "host faults:\n" + record.faultText();
        if (!record.messages.empty())
            return "messages:\n" + record.messageText();
        if (!h.panels().scriptErrors().empty())
            return "script error: " + h.panels().scriptErrors().front();
        if (record.valuesWritten != valuesWritten)
            return "values written " + std::to_string(record.valuesWritten) + ", expected " +
                   std::to_string(valuesWritten);
        return "";
    }

    const host::VertexMap *map(uint32_t type, const char *name) const { return object->findMap(type, name); }
};

// Every point of `map` holds exactly `expected(i, xyz)`; empty, or the first
// point that does not.
template <typename Expected>
std::string CheckMap(const host::VertexMap *map, const char *name, Expected expected)
{
    if (!map)
        return std::string("map ") + name + " is gone";
    float want[3];
    for (uint32_t i = 0; i < kPoints; ++i) {
        expected(i, want);
        const float *got = &map->values[3 * std::size_t(i)];
        if (!map->present[i] || got[0] != want[0] || got[1] != want[1] || got[2] != want[2])
            return std::string("map ") + name + ": point " + std::to_string(i) + " holds the wrong value";
    }
    return "";
}

void ReportPerPoint(benchmark::State &state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    state.counters["ns_per_point"] = benchmark::Counter(
        double(kPoints), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Runs `command` once per iteration from the restored state; `check` says
// what is wrong with the result, or nothing.
template <typename Prepare, typename Check>
void RunTimed(benchmark::State &state, Fixture &f, const char *command, uint64_t valuesWritten,
              Prepare prepare, Check check)
{
    if (!f.module) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        prepare();
        f.h.panels().clearRecords();
        f.h.panels().setScript(f.script);
        state.ResumeTiming();

        const int result = f.h.run(*f.module, command);

        state.PauseTiming();
        std::string wrong = f.checkRun(result, valuesWritten);
        if (wrong.empty())
            wrong = check();
        state.ResumeTiming();
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str());
            break;
        }
    }
    ReportPerPoint(state);
}

// ---- SetAbsMorphVal: the current 'SPOT' map "Pose", offset from the base
// shape on every point, is set back to the base positions.

Fixture &SetAbsMorphValFixture()
{
    // Built once: the library calls a benchmark again for each run of iterations.
    static Fixture *f = [] {
        host::Object start = GridObject();
        const std::vector<float> &base = start.positions;
        AddMap(start, MAP_TYPE_SPOT, "Pose", [&](uint32_t i, float *v) {
            for (int k = 0; k < 3; ++k)
                v[k] = base[3 * std::size_t(i) + k] + 0.5f;
        });
        return new Fixture(std::move(start));
    }();
    return *f;
}

void SetAbsMorphVal(benchmark::State &state)
{
    Fixture &f = SetAbsMorphValFixture();
    const std::vector<float> &base = f.object->positions;
    RunTimed(
        state, f, "SetAbsMorphVal", kPoints, [&] { f.h.state().setCurrentMorph(MAP_TYPE_SPOT, "Pose"); },
        [&] {
            return CheckMap(f.map(MAP_TYPE_SPOT, "Pose"), "Pose", [&](uint32_t i, float *v) {
                for (int k = 0; k < 3; ++k)
                    v[k] = base[3 * std::size_t(i) + k];
            });
        });
}

// ---- Dedud_Aviv: a chain of shapes into relative morphs.

std::string Set(int control, const std::string &item)
{
    return "set #" + std::to_string(control) + " \"" + item + "\"; ";
}

// Panel controls in creation order.
constexpr int kBaseShapeToggle = 7;
constexpr int kRelativePopup0 = 10;
constexpr int kAbsolutePopup0 = 33;
constexpr int kDestinationPopup0 = 47;
constexpr int kSourceTab = 73;

constexpr int kMapSources = 4;
int Destinations(bool absolute) { return absolute ? 4 : 3; }

// Map source j of point i: for an absolute chain the base position moved by
// a step that grows with j; for a relative chain the step alone.
void Shape(const std::vector<float> &base, bool absolute, int j, uint32_t i, float *v)
{
    const float step[3] = {0.25f * float(j + 1), -0.5f * float(j), float((i + uint32_t(j)) % 5) * 0.125f};
    for (int k = 0; k < 3; ++k)
        v[k] = (absolute ? base[3 * std::size_t(i) + k] : 0.0f) + step[k];
}

// Absolute: the base shape then A1..A4 into D0..D3. Relative: R0..R3 into
// D0..D2. The destinations exist and are empty.
Fixture *MakeDiffFixture(bool absolute)
{
    host::Object start = GridObject();
    const std::vector<float> &base = start.positions;
    std::string script = "set #" + std::to_string(kSourceTab) + (absolute ? " 0; " : " 1; ");
    if (absolute)
        script += "set #" + std::to_string(kBaseShapeToggle) + " 1; ";
    for (int j = 0; j < kMapSources; ++j) {
        const std::string name = (absolute ? "A" : "R") + std::to_string(j + (absolute ? 1 : 0));
        AddMap(start, absolute ? MAP_TYPE_SPOT : MAP_TYPE_MORF, name,
               [&](uint32_t i, float *v) { Shape(base, absolute, j, i, v); });
        script += Set((absolute ? kAbsolutePopup0 : kRelativePopup0) + 2 * j, name);
    }
    for (int d = 0; d < Destinations(absolute); ++d) {
        start.addMap(MAP_TYPE_MORF, "D" + std::to_string(d), 3);
        script += Set(kDestinationPopup0 + 2 * d, "D" + std::to_string(d));
    }
    Fixture *f = new Fixture(std::move(start));
    f->script = host::ParsePanelScript(script + "accept");
    return f;
}

void DedudAviv(benchmark::State &state, bool absolute)
{
    static Fixture *fixtures[2] = {nullptr, nullptr};
    Fixture *&made = fixtures[absolute ? 1 : 0];
    if (!made)
        made = MakeDiffFixture(absolute);
    Fixture &f = *made;
    const std::vector<float> &base = f.object->positions;
    const int destinations = Destinations(absolute);
    // The destinations, and the one value of the temporary map with which the
    // command clears the current morph.
    const uint64_t written = uint64_t(destinations) * kPoints + 1;
    RunTimed(
        state, f, "Dedud_Aviv", written, [] {},
        [&]() -> std::string {
            for (int d = 0; d < destinations; ++d) {
                const std::string name = "D" + std::to_string(d);
                // Destination d: chain shape d+1 minus chain shape d, where
                // chain shape 0 of the absolute chain is the base shape.
                std::string wrong =
                    CheckMap(f.map(MAP_TYPE_MORF, name.c_str()), name.c_str(), [&](uint32_t i, float *v) {
                        float to[3], from[3];
                        const int fromSource = absolute ? d - 1 : d;
                        Shape(base, absolute, absolute ? d : d + 1, i, to);
                        if (fromSource >= 0)
                            Shape(base, absolute, fromSource, i, from);
                        else
                            for (int k = 0; k < 3; ++k)
                                from[k] = base[3 * std::size_t(i) + k];
                        for (int k = 0; k < 3; ++k)
                            v[k] = to[k] - from[k];
                    });
                if (!wrong.empty())
                    return wrong;
            }
            return "";
        });
}

void DedudAvivAbsolute(benchmark::State &state) { DedudAviv(state, true); }
void DedudAvivRelative(benchmark::State &state) { DedudAviv(state, false); }

BENCHMARK(SetAbsMorphVal)->Unit(benchmark::kMillisecond);
BENCHMARK(DedudAvivAbsolute)->Name("Dedud_Aviv/absolute")->Unit(benchmark::kMillisecond);
BENCHMARK(DedudAvivRelative)->Name("Dedud_Aviv/relative")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
