// Writes the fuzz target's generated seeds into the folder given: the sample
// object and small objects of each shape the reader must handle (many layers,
// many small maps, maps over every point, 4-byte indices, a grid with
// polygons and surfaces). The committed objects (examples/, tests/lwo2/fixtures/)
// are added to the corpus beside them.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_build.h"
#include "host/lwo2/samples.h"

namespace {

// A layer of three points and the start of a VMAP of dimension 3 over it;
// the caller adds the entries and ends the chunk.
void BeginThreePointMap(host::Lwo2Builder &b, const std::array<float, 9> &xyz, const char *type, const char *name) {
    const float pivot[3] = {0, 0, 0};
    b.layer(1, "L", pivot, -1);
    b.points(xyz.data(), 3);
    b.begin("VMAP");
    b.id4(type);
    b.u2(3);
    b.name(name);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_lwo2_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds = {
        {"layers", host::BuildSpreadObject(40, 2, 60, 1)},
        {"small_maps", host::BuildSpreadObject(1, 20, 200, 1)},
        {"full_maps", host::BuildSpreadObject(2, 30, 6, 30)},
        {"grid", host::BuildLargeObject(64, 2)},
    };
    {
        // Indices in their 4-byte form, which real files use past 0xFEFF
        // (a layer that large would make a seed too long to mutate well).
        host::Lwo2Builder b;
        BeginThreePointMap(b, {0, 0, 0, 1, 0, 0, 0, 1, 0}, "MORF", "wide");
        for (uint32_t i : {2u, 0u}) {
            b.u4(0xFF000000u | i);
            for (int k = 0; k < 3; ++k) b.f4(float(i + k));
        }
        b.end();
        b.pols("FACE", {{0, 1, 2}});
        seeds.push_back({"wide_indices", b.finish()});
    }
    {
        // Positions and values at the ends of the float range, which a
        // command can overflow, and bytes that are no FORM at all.
        host::Lwo2Builder b;
        BeginThreePointMap(b, {3.4e38f, -3.4e38f, 1e-45f, 0, 0, 0, 1, 0, 0}, "SPOT", "huge");
        b.vx(0);
        for (int k = 0; k < 3; ++k) b.f4(3.4e38f);
        b.end();
        seeds.push_back({"huge_values", b.finish()});
        seeds.push_back({"not_form", std::vector<uint8_t>(64, 0)});
    }
    std::string error;
    std::vector<uint8_t> sample;
    if (!host::BuildSampleObject(sample, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    seeds.push_back({"sample", sample});
    for (const auto &seed : seeds) {
        const std::string path = dir + "/seed_" + seed.first + ".lwo";
        if (!host::WriteFileAtomically(path, seed.second.data(), seed.second.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
