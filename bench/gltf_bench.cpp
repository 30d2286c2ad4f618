// glTF file speed beside LWO2's: an object of 1,000,000 vertices with 8 morph
// targets as a .glb, read with every target decoded, written unchanged, and
// written with every target (and the base positions) changed; and the LWO2
// object of the same size (1,000,000 points, 8 morph maps) read and written
// the same ways, for the comparison.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/gltf/gltf_build.h"
#include "host/lwo2/samples.h"
#include "host/object_file.h"
#include "host/output_file.h"

namespace {

constexpr uint32_t kPoints = 1000000;
constexpr int kMorphs = 8;

// The benchmark's object file of the format, written once.
const std::string &LargeFile(host::ObjectFormat format) {
    // The comparison picks the slot, 0 for LWO2 and 1 for glTF. An empty slot means the file is
    // not written yet, so later benchmarks of the same format reuse the first one's file.
    static std::string paths[2];
    std::string &path = paths[format == host::ObjectFormat::Gltf];
    if (path.empty()) {
        const bool gltf = format == host::ObjectFormat::Gltf;
        path = (std::filesystem::temp_directory_path() / (gltf ? "morphtools_bench_1m8.glb" : "morphtools_bench_1m8.lwo"))
                   .string();
        std::vector<uint8_t> bytes = gltf ? host::BuildLargeGlb(kPoints, kMorphs) : host::BuildLargeObject(kPoints, kMorphs);
        std::string error;
        if (!host::WriteFileAtomically(path, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            // Without its input no benchmark of this format can run, so the process ends here.
            std::abort();
        }
    }
    return path;
}

// The caller gets false with `error` set when the file cannot be opened; otherwise the reader's
// own result.
bool ReadFile(const std::string &path, host::ObjectFile &out, std::string &error) {
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = "cannot open " + path;
        return false;
    }
    // The last four characters decide, case included. The length test comes first because on a
    // shorter path the unsigned `size() - 4` would wrap and `compare` would throw. "a.glb" has 5
    // characters, so the comparison starts at 1.
    const host::ObjectFormat format = path.size() > 4 && path.compare(path.size() - 4, 4, ".glb") == 0
                                          ? host::ObjectFormat::Gltf
                                          : host::ObjectFormat::Lwo2;
    // The result is kept so that the stream is closed after a failed read too.
    const bool ok = host::ReadObjectStream(f, path, format, out, error);
    std::fclose(f);
    return ok;
}

void Read(benchmark::State &state, host::ObjectFormat format) {
    // Fetched before the loop, so building the file on first use is not timed.
    const std::string &path = LargeFile(format);
    for (auto _ : state) {
        // Declared inside the loop: each iteration decodes into an empty object, and freeing it
        // counts in the time.
        host::ObjectFile f;
        std::string error;
        if (!ReadFile(path, f, error)) state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(f.object().maps.data());
        // Millions of bytes on disk, not of decoded data.
        state.counters["MB"] = double(std::filesystem::file_size(path)) / 1e6;
        state.counters["maps"] = double(f.object().maps.size());
    }
}

// Encodes and writes the file whole (a new file each time, as morphhost
// writes a fresh temporary file).
void Write(benchmark::State &state, host::ObjectFormat format, bool changeAll) {
    // Read once, untimed; every iteration encodes this same object.
    host::ObjectFile f;
    std::string error;
    if (!ReadFile(LargeFile(format), f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (changeAll) {
        host::Object &o = f.object();
        for (float &v : o.positions) v += 1.0f;
        // The values are edited directly, so the flags for moved points and changed maps are set
        // by hand.
        o.layers[0].pointsMoved = true;
        for (host::VertexMap &m : o.maps) {
            m.values[0] += 1.0f;
            m.changed = true;
        }
    }
    // A separate name keeps the shared input intact for the benchmarks that follow.
    const std::string out = LargeFile(format) + ".out";
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        // A failed encode short-circuits, so nothing is written from it.
        if (!host::EncodeObjectFile(f, bytes, error) ||
            !host::WriteFileAtomically(out, bytes.data(), bytes.size(), error))
            state.SkipWithError(error.c_str());
        // Removal is untimed, and it also leaves no output behind after the last iteration.
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
}

void GltfRead(benchmark::State &state) { Read(state, host::ObjectFormat::Gltf); }
void GltfWriteUnchanged(benchmark::State &state) { Write(state, host::ObjectFormat::Gltf, false); }
void GltfWriteAllChanged(benchmark::State &state) { Write(state, host::ObjectFormat::Gltf, true); }
void Lwo2Read(benchmark::State &state) { Read(state, host::ObjectFormat::Lwo2); }
void Lwo2WriteUnchanged(benchmark::State &state) { Write(state, host::ObjectFormat::Lwo2, false); }
void Lwo2WriteAllChanged(benchmark::State &state) { Write(state, host::ObjectFormat::Lwo2, true); }

// Wall-clock time, since CPU time would leave out waiting for the disk.
BENCHMARK(GltfRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteAllChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2WriteUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2WriteAllChanged)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
