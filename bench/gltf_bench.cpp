// glTF file speed beside LWO2's: an object of 1,000,000 vertices with 8 morph
// targets as a .glb, read with every target decoded, written unchanged, and
// written with every target (and the base positions) changed; and the LWO2
// object of the same size (1,000,000 points, 8 morph maps) read and written
// the same ways, for the comparison. Then the same .glb with normals, its
// points and targets turned, written with the normals following the turn
// and with them recomputed from the triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/gltf/gltf.h"
#include "host/gltf/gltf_build.h"
#include "host/lwo2/samples.h"
#include "host/object_file.h"
#include "host/output_file.h"

namespace {

constexpr uint32_t kPoints = 1000000;
constexpr int kMorphs = 8;

// The benchmark's object file of the format (a .glb with normals when
// `normals`), written once.
const std::string &LargeFile(host::ObjectFormat format, bool normals = false) {
    static std::string paths[3];
    std::string &path = paths[normals ? 2 : format == host::ObjectFormat::Gltf];
    if (path.empty()) {
        const bool gltf = format == host::ObjectFormat::Gltf;
        path = (std::filesystem::temp_directory_path() /
                (normals ? "morphtools_bench_1m8n.glb" : gltf ? "morphtools_bench_1m8.glb" : "morphtools_bench_1m8.lwo"))
                   .string();
        std::vector<uint8_t> bytes =
            gltf ? host::BuildLargeGlb(kPoints, kMorphs, normals) : host::BuildLargeObject(kPoints, kMorphs);
        std::string error;
        if (!host::WriteFileAtomically(path, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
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

// Encodes `f` and writes it whole to `out`, timed (a new file each time, as
// morphhost writes a fresh temporary file).
void WriteEach(benchmark::State &state, const host::ObjectFile &f, const std::string &out) {
    std::string error;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        if (!host::EncodeObjectFile(f, bytes, error) ||
            !host::WriteFileAtomically(out, bytes.data(), bytes.size(), error))
            state.SkipWithError(error.c_str());
        state.PauseTiming();
        std::remove(out.c_str());
        state.ResumeTiming();
    }
}

// Encodes and writes the file whole, unchanged or with every value changed.
void Write(benchmark::State &state, host::ObjectFormat format, bool changeAll) {
    host::ObjectFile f;
    std::string error;
    if (!ReadFile(LargeFile(format), f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (changeAll) {
        host::Object &o = f.object();
        for (float &v : o.positions) v += 1.0f;
        o.layers[0].pointsMoved = true;
        for (host::VertexMap &m : o.maps) {
            m.values[0] += 1.0f;
            m.changed = true;
        }
    }
    WriteEach(state, f, LargeFile(format) + ".out");
}

// The .glb with normals, its points and every target turned by 30 degrees
// about z (as Ruzera_Vazar with the base shape turns them), written with
// `rule` for the normals.
void WriteTurned(benchmark::State &state, host::GltfNormals rule) {
    host::ObjectFile f;
    std::string error;
    if (!ReadFile(LargeFile(host::ObjectFormat::Gltf, true), f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    auto turn = [&](float *v) {
        const double x = v[0], y = v[1];
        v[0] = float(c * x - s * y);
        v[1] = float(s * x + c * y);
    };
    host::Object &o = f.object();
    for (std::size_t i = 0; i < o.positions.size(); i += 3) turn(&o.positions[i]);
    o.layers[0].pointsMoved = true;
    for (host::VertexMap &m : o.maps) {
        for (std::size_t i = 0; i < m.values.size(); i += 3) turn(&m.values[i]);
        m.changed = true;
    }
    f.gltf.normals = rule;
    WriteEach(state, f, LargeFile(host::ObjectFormat::Gltf, true) + ".out");
}

void GltfRead(benchmark::State &state) { Read(state, host::ObjectFormat::Gltf); }
void GltfWriteTurnedNormalsFollow(benchmark::State &state) { WriteTurned(state, host::GltfNormals::Follow); }
void GltfWriteTurnedNormalsRecompute(benchmark::State &state) { WriteTurned(state, host::GltfNormals::Recompute); }
void GltfWriteUnchanged(benchmark::State &state) { Write(state, host::ObjectFormat::Gltf, false); }
void GltfWriteAllChanged(benchmark::State &state) { Write(state, host::ObjectFormat::Gltf, true); }
void Lwo2Read(benchmark::State &state) { Read(state, host::ObjectFormat::Lwo2); }
void Lwo2WriteUnchanged(benchmark::State &state) { Write(state, host::ObjectFormat::Lwo2, false); }
void Lwo2WriteAllChanged(benchmark::State &state) { Write(state, host::ObjectFormat::Lwo2, true); }

BENCHMARK(GltfRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteAllChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2Read)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2WriteUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Lwo2WriteAllChanged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteTurnedNormalsFollow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(GltfWriteTurnedNormalsRecompute)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
