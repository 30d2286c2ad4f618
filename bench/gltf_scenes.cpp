// bench_gltf_scenes: whole runs of `morphhost` on .glb files, as processes,
// for the memory they take beside the file's size: a mesh of 1,000,000
// vertices with 8 morph targets over every vertex (about 132 MB) read by
// `info`, and read, changed by one command and written; and scenes of 1,000,
// 2,000 and 4,000 meshes of 100 vertices, each mesh with a morph target of
// its own, read by `info` and by a run that rounds one target and writes the
// scene. Each figure is the shortest time and the largest resident peak
// (ru_maxrss) of `--runs N` runs (3 by default), after one untimed run.
//
//   bench_gltf_scenes [--runs N]
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "host/gltf/gltf_build.h"
#include "host/output_file.h"

namespace {

// K meshes of a 10 x 10 grid each, each with its own target "T<k>" moving every vertex.
std::vector<uint8_t> BuildScene(int meshes)
{
    host::GlbSpec spec;
    for (int k = 0; k < meshes; ++k) {
        host::GlbMeshSpec mesh;
        mesh.name = "M" + std::to_string(k);
        host::GlbPrimitiveSpec p;
        host::GlbTargetSpec t;
        for (int i = 0; i < 100; ++i) {
            p.positions.insert(p.positions.end(), {float(i % 10) * 0.1f, float(i / 10) * 0.1f, float(k)});
            t.values.insert(t.values.end(), {0.0f, 0.001f * float(i + 1), 0.0f});
        }
        p.targets.push_back(std::move(t));
        mesh.primitives.push_back(std::move(p));
        mesh.targetNames = {"T" + std::to_string(k)};
        spec.meshes.push_back(std::move(mesh));
    }
    return host::BuildGlb(spec);
}

bool Write(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::string error;
    if (host::WriteFileAtomically(path, bytes.data(), bytes.size(), error))
        return true;
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
}

struct Measured {
    bench::Outcome outcome;
    double ratio = 0; // peak over the file's size
};

Measured Measure(const std::string &morphhost, const std::vector<std::string> &args, double fileBytes, int runs)
{
    bench::Spawn(morphhost, args); // the file into the page cache, the programs into memory
    Measured m;
    m.outcome = bench::Shortest(morphhost, args, runs);
    m.ratio = double(m.outcome.peakKiB) * 1024.0 / fileBytes;
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 3;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else {
            std::fprintf(stderr, "usage: bench_gltf_scenes [--runs N]\n");
            return 3;
        }
    }
    // morphhost and its module are built beside this program.
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string morphhost = (here / "morphhost").string();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morphtools_bench_scenes_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string output = (folder / "out.glb").string();
    int worst = 0;
    // Measures one run on a file of `size` bytes and prints its line.
    auto report = [&](const char *what, const std::vector<std::string> &args, double size) {
        const Measured m = Measure(morphhost, args, size, runs);
        std::printf("  %-58s %8.3f s %9.1f MB %6.2fx the file%s\n", what, m.outcome.seconds,
                    double(m.outcome.peakKiB) / 1024.0, m.ratio, m.outcome.status == 0 ? "" : "  (exit status not 0)");
        if (m.outcome.status != 0)
            worst = 1;
    };

    {
        const std::string large = (folder / "large.glb").string();
        double size = 0;
        {
            // Freed before the runs: a child's peak counts what this process holds when it starts it.
            const std::vector<uint8_t> bytes = host::BuildLargeGlb(1000000, 8);
            size = double(bytes.size());
            if (!Write(large, bytes))
                return 3;
        }
        malloc_trim(0);
        std::printf("one mesh of 1,000,000 vertices, 8 targets over every vertex: %.1f MB\n", size / 1e6);
        report("info", {"info", large}, size);
        report("run MorphModAnyAxis (Morph1's Y mirrored) -o out.glb",
               {"run", "MorphModAnyAxis", large, "--select", "all", "--panel",
                "set map \"Morph1\"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept",
                "-o", output},
               size);
        report("run RozezEredaDaror (all 8 targets at digit 3) -o out.glb",
               {"run", "RozezEredaDaror", large, "--panel", "set all on; set digit 3; accept", "-o", output}, size);
        std::filesystem::remove(large);
    }
    for (int meshes : {1000, 2000, 4000}) {
        const std::string scene = (folder / "scene.glb").string();
        double size = 0;
        {
            const std::vector<uint8_t> bytes = BuildScene(meshes);
            size = double(bytes.size());
            if (!Write(scene, bytes))
                return 3;
        }
        malloc_trim(0);
        std::printf("%d meshes of 100 vertices, a target each: %.2f MB\n", meshes, size / 1e6);
        report("info", {"info", scene}, size);
        report("run RozezEredaDaror (T0 at digit 2) -o out.glb",
               {"run", "RozezEredaDaror", scene, "--panel", "set map \"T0\"; set digit 2; accept", "-o", output}, size);
    }
    std::filesystem::remove_all(folder);
    return worst;
}
