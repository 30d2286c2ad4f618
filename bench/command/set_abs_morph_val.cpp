// SetAbsMorphVal: the current 'SPOT' map "Pose", offset from the base shape
// on every point, is set back to the base positions (one map).
#include "bench/command/fixture.h"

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

BENCHMARK(SetAbsMorphVal)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
