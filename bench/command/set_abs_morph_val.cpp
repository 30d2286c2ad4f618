// SetAbsMorphVal: the current 'SPOT' map "Pose", offset from the base shape
// on every point, is set back to the base positions (one map). Beside it,
// its flat loop (the positions copied into the map's values where the map
// holds one) and its call floor: the fast scan's callback, the view's base
// position and the write into the map selected for writing, per point.
#include "bench/command/fixture.h"
#include "bench/command/floor.h"

namespace bench {
namespace {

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

struct FloorRun {
    MeshView *view;
    MeshEdit *edit;
};

int SetToBaseOnFloor(void *data, PointId point)
{
    FloorRun *run = static_cast<FloorRun *>(data);
    float base[3];
    run->view->basePosition(run->view, point, base);
    return run->edit->setSelectedMapValue(run->edit->state, point, nullptr, base) != 0 ? SCAN_STOP
                                                                                       : SCAN_CONTINUE;
}

void SetAbsMorphVal(benchmark::State &state)
{
    Fixture &f = SetAbsMorphValFixture();
    const std::vector<float> &base = f.object->positions;
    static FloorHost *floor = new FloorHost(f.object->positions, {&f.pristineMaps.front()});
    static std::vector<float> flatValues = f.pristineMaps.front().values;
    const std::vector<uint8_t> &present = f.pristineMaps.front().present;

    Companion flat{"flat", nullptr, [&] {
                       const float *from = base.data();
                       float *to = flatValues.data();
                       for (uint32_t i = 0; i < kPoints; ++i)
                           if (present[i])
                               std::memcpy(to + 3 * std::size_t(i), from + 3 * std::size_t(i), 3 * sizeof(float));
                       benchmark::DoNotOptimize(flatValues.data());
                       benchmark::ClobberMemory();
                   }};
    Companion onFloor{"floor", [] { floor->clearPending(); }, [] {
                          FloorRun run = {Opaque(&floor->view), Opaque(&floor->edit)};
                          FastPointScanFunc scan = SetToBaseOnFloor;
                          benchmark::DoNotOptimize(scan);
                          run.edit->fastPointScan(run.edit->state, scan, &run, EDIT_LAYERS_FOREGROUND, 1);
                      }};
    RunTimed(
        state, f, "SetAbsMorphVal", kPoints, [&] { f.h.state().setCurrentMorph(MAP_TYPE_SPOT, "Pose"); },
        [&] {
            return CheckMap(f.map(MAP_TYPE_SPOT, "Pose"), "Pose", [&](uint32_t i, float *v) {
                for (int k = 0; k < 3; ++k)
                    v[k] = base[3 * std::size_t(i) + k];
            });
        },
        {flat, onFloor});
    if (floor->map(0).written != base)
        state.SkipWithError("the floor did not write the base positions");
}

BENCHMARK(SetAbsMorphVal)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
