// LWO2 file speed: an object of 1,000,000 points with 4 morph maps, read with
// every map decoded, written unchanged and written with every chunk rewritten
// (over the previous output, and to a new file);
// and an independent reader's import of the same file for comparison.
#include <benchmark/benchmark.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/samples.h"

namespace {

constexpr uint32_t kPoints = 1000000;
constexpr int kMorphs = 4;

const std::string &LargeFile() {
    static const std::string path = [] {
        const std::string p = (std::filesystem::temp_directory_path() / "morphtools_bench_1m.lwo").string();
        std::vector<uint8_t> bytes = host::BuildLargeObject(kPoints, kMorphs);
        std::string error;
        if (!host::WriteFileAtomically(p, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
        return p;
    }();
    return path;
}

void Read(benchmark::State &state) {
    const std::string &path = LargeFile();
    for (auto _ : state) {
        host::Lwo2File f;
        std::string error;
        if (!host::ReadLwo2File(path, f, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(f.object.maps.data());
        state.counters["MB"] = double(f.bytes.size()) / 1e6;
        state.counters["maps"] = double(f.object.maps.size());
    }
}

// `replace`: each write replaces the previous one's file, whose blocks the
// file system frees (and may discard) within the rename; otherwise the file
// is removed between writes, untimed, as morphhost writes to a fresh
// temporary file and replaces the target later.
void Write(benchmark::State &state, bool rewriteAll, bool replace) {
    host::Lwo2File f;
    std::string error;
    if (!host::ReadLwo2File(LargeFile(), f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (rewriteAll) {
        // Every point moved and every map changed: PNTS and all VMAPs re-encoded.
        for (float &v : f.object.positions) v += 1.0f;
        f.object.layers[0].pointsMoved = true;
        for (host::VertexMap &m : f.object.maps) {
            m.values[0] += 1.0f;
            m.changed = true;
        }
    }
    const std::string out = LargeFile() + ".out";
    for (auto _ : state) {
        if (!replace) {
            state.PauseTiming();
            std::remove(out.c_str());
            state.ResumeTiming();
        }
        if (!host::WriteLwo2File(f, out, error)) state.SkipWithError(error.c_str());
    }
    std::remove(out.c_str());
}

void WriteUnchanged(benchmark::State &state) { Write(state, false, true); }
void WriteAllRewritten(benchmark::State &state) { Write(state, true, true); }
void WriteUnchangedToNewFile(benchmark::State &state) { Write(state, false, false); }
void WriteAllRewrittenToNewFile(benchmark::State &state) { Write(state, true, false); }

void AssimpImport(benchmark::State &state) {
    const std::string &path = LargeFile();
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene *scene = importer.ReadFile(path, 0);
        if (!scene) state.SkipWithError(importer.GetErrorString());
        benchmark::DoNotOptimize(scene);
    }
}

BENCHMARK(Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteAllRewritten)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteUnchangedToNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WriteAllRewrittenToNewFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(AssimpImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
