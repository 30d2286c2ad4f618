// What every command benchmark of bench_command shares: the built module file
// loaded as the modeller loads it, one object of 1,000,000 points in one layer,
// every point selected, and whole activations timed (services, scans, per-point
// reads and writes, the edits' pending buffers and their commit), as a user's
// run costs. Each command family has its own file beside this one.
//
// The counter ns_per_point is the time of one activation divided by the points.
// Each iteration starts from the same object and modeller state (restored
// outside the timed region) and is checked afterwards, also outside it: the
// activation's result, no host fault, no script error, the values written as
// the host counted them, and every value of every written map.
//
// Beside each command run its flat loop (the same arithmetic over flat arrays
// of the same values, no host) and its call floor (floor.h): once after every
// iteration of the command, under the same conditions. The machine is shared
// (virtual processors on busy cores): the same process, instructions and
// memory give a run twice the time on one core as on another, or in one
// minute as in the next, and the command and its floor move together. Ratios
// of figures taken at different times (the flat loop's after all of the
// command's iterations, as this program once took them) measured the load as
// much as the command; those of one iteration's loops do not. The counters
// ratio_to_flat and ratio_to_floor are of medians over the same iterations.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"

namespace bench {

inline constexpr uint32_t kPoints = 1000000;

// A grid of kPoints points in one layer (number 1), no polygons.
inline host::Object GridObject()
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
    std::string expectedMessages; // the run's message lines ("info: X\n"), for commands that report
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
        if (record.messageText() != expectedMessages)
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

inline void ReportPerPoint(benchmark::State &state)
{
    state.SetItemsProcessed(int64_t(state.iterations()) * kPoints);
    state.counters["ns_per_point"] = benchmark::Counter(
        double(kPoints), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A loop timed beside a command (see above): `prepare` puts its data back
// outside the timing, `run` is timed; `name` names its counters.
struct Companion {
    std::string name; // "flat" or "floor"
    std::function<void()> prepare;
    std::function<void()> run;
    std::vector<double> seconds; // one per iteration of the command

    Companion(std::string loopName, std::function<void()> put, std::function<void()> loop)
        : name(std::move(loopName)), prepare(std::move(put)), run(std::move(loop))
    {
    }
};

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// Out of line, so that an instruction count can be taken of it alone
// (valgrind --tool=callgrind --toggle-collect='bench::SecondsOf*').
__attribute__((noinline)) inline double SecondsOf(const std::function<void()> &run)
{
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs `command` once per iteration from the restored state; `check` says
// what is wrong with the result, or nothing. After each iteration, outside
// the timing, each companion runs once; at the end the counters give the
// command's median per point (median_ns_per_point), each companion's
// (NAME_ns_per_point) and the ratios of the medians (ratio_to_NAME), all per
// `units` (points, or points times maps).
template <typename Prepare, typename Check>
void RunTimed(benchmark::State &state, Fixture &f, const char *command, uint64_t valuesWritten,
              Prepare prepare, Check check, std::vector<Companion> companions = {},
              double units = double(kPoints))
{
    if (!f.module) {
        state.SkipWithError(f.error.c_str());
        return;
    }
    std::vector<double> commandSeconds;
    for (auto _ : state) {
        state.PauseTiming();
        f.restore();
        prepare();
        f.h.panels().clearRecords();
        f.h.panels().setScript(f.script);
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        const int result = f.h.run(*f.module, command);
        const auto end = std::chrono::steady_clock::now();

        state.PauseTiming();
        commandSeconds.push_back(std::chrono::duration<double>(end - start).count());
        std::string wrong = f.checkRun(result, valuesWritten);
        if (wrong.empty())
            wrong = check();
        for (Companion &companion : companions) {
            if (companion.prepare)
                companion.prepare();
            companion.seconds.push_back(SecondsOf(companion.run));
        }
        state.ResumeTiming();
        if (!wrong.empty()) {
            state.SkipWithError(wrong.c_str());
            break;
        }
    }
    ReportPerPoint(state);
    const double median = Median(commandSeconds);
    state.counters["median_ns_per_point"] = median * 1e9 / units;
    for (const Companion &companion : companions) {
        const double loop = Median(companion.seconds);
        state.counters[companion.name + "_ns_per_point"] = loop * 1e9 / units;
        state.counters["ratio_to_" + companion.name] = loop > 0 ? median / loop : 0.0;
    }
}

} // namespace bench
