// Dedud_Aviv: a chain of shapes into relative morphs.
//   Dedud_Aviv/absolute   base shape and 4 'SPOT' sources -> 4 'MORF' destinations (8 maps)
//   Dedud_Aviv/relative   4 'MORF' sources -> 3 'MORF' destinations (7 maps)
#include "bench/command/fixture.h"

namespace bench {
namespace {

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

BENCHMARK(DedudAvivAbsolute)->Name("Dedud_Aviv/absolute")->Unit(benchmark::kMillisecond);
BENCHMARK(DedudAvivRelative)->Name("Dedud_Aviv/relative")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace bench
