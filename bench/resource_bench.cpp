// LWO2 files at their limits: generated objects with many layers, many small
// maps, many maps over all points, and large layers whose indices take 4
// bytes, each at four sizes doubling from one to the next, read from a file
// and encoded back (unchanged, and with every map rewritten). Time and memory
// that grow linearly with the file show as steady rates from size to size:
// bytes_per_second for time; for memory, the heap's peak during the step over
// the file's size (`peak_per_byte`), and the object's held bytes, the file's
// buffer included, over the file's size (`held_per_byte`).
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <string>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/samples.h"

// The heap's live and peak bytes: every operator new and delete of the program.
namespace {

std::atomic<long long> gLive{0}, gPeak{0};

void *Counted(void *p) {
    if (!p) return p;
    const long long now = gLive += (long long)malloc_usable_size(p);
    long long peak = gPeak.load();
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void Uncount(void *p) {
    if (!p) return;
    gLive -= (long long)malloc_usable_size(p);
    std::free(p);
}

} // namespace

void *operator new(std::size_t n) {
    if (void *p = Counted(std::malloc(n ? n : 1))) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) { return operator new(n); }
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return Counted(std::malloc(n ? n : 1)); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return Counted(std::malloc(n ? n : 1)); }
void operator delete(void *p) noexcept { Uncount(p); }
void operator delete[](void *p) noexcept { Uncount(p); }
void operator delete(void *p, std::size_t) noexcept { Uncount(p); }
void operator delete[](void *p, std::size_t) noexcept { Uncount(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { Uncount(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { Uncount(p); }

namespace {

// The shapes, with their sizes given by n.
struct Shape {
    const char *name;
    uint32_t layers, pointsPerLayer, maps, valuesPerMap;
};

// n: 1, 2, 4, 8 times the smallest size.
Shape ShapeOf(int kind, uint32_t n) {
    switch (kind) {
    case 0: return {"layers", 2500 * n, 2, 3750 * n, 1};               // 20,000 layers, 30,000 maps at n = 8
    case 1: return {"small_maps", 1, 1000, 31250 * n, 1};               // 250,000 maps at n = 8
    case 2: return {"full_maps", 1, 1000, 250 * n, 1000};               // 2,000 maps at n = 8
    default: return {"wide_indices", 1, 250000 * n, 4, 250000 * n / 4}; // 2,000,000 points at n = 8
    }
}

const std::string &FileOf(int kind, uint32_t n) {
    static std::map<std::pair<int, uint32_t>, std::string> files;
    std::string &path = files[{kind, n}];
    if (path.empty()) {
        const Shape s = ShapeOf(kind, n);
        path = (std::filesystem::temp_directory_path() /
                ("morphtools_bench_" + std::string(s.name) + "_" + std::to_string(n) + ".lwo"))
                   .string();
        const std::vector<uint8_t> bytes = host::BuildSpreadObject(s.layers, s.pointsPerLayer, s.maps, s.valuesPerMap);
        std::string error;
        if (!host::WriteFileAtomically(path, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::abort();
        }
    }
    return path;
}

void Report(benchmark::State &state, std::size_t fileBytes, long long peak, long long held) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fileBytes));
    state.counters["MB"] = double(fileBytes) / 1e6;
    state.counters["peak_per_byte"] = double(peak) / double(fileBytes);
    if (held >= 0) state.counters["held_per_byte"] = double(held) / double(fileBytes);
}

void Read(benchmark::State &state, int kind) {
    const uint32_t n = uint32_t(state.range(0));
    const std::string &path = FileOf(kind, n);
    std::size_t fileBytes = 0;
    long long peak = 0, held = 0;
    for (auto _ : state) {
        const long long before = gLive.load();
        gPeak = before;
        host::Lwo2File f;
        std::string error;
        if (!host::ReadLwo2File(path, f, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        fileBytes = f.bytes.size();
        // The file's buffer is memory of its own, outside the heap.
        peak = gPeak.load() - before + (long long)fileBytes;
        held = gLive.load() - before + (long long)fileBytes;
        state.PauseTiming();
        { host::Lwo2File gone = std::move(f); }
        state.ResumeTiming();
    }
    if (fileBytes) Report(state, fileBytes, peak, held);
}

// `rewrite`: every map marked changed, so that each is compared with its chunks.
void Encode(benchmark::State &state, int kind, bool rewrite) {
    const uint32_t n = uint32_t(state.range(0));
    host::Lwo2File f;
    std::string error;
    if (!host::ReadLwo2File(FileOf(kind, n), f, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    if (rewrite)
        for (host::VertexMap &m : f.object.maps) m.changed = true;
    long long peak = 0;
    for (auto _ : state) {
        const long long before = gLive.load();
        gPeak = before;
        std::vector<uint8_t> out;
        if (!host::EncodeLwo2(f, out, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        peak = gPeak.load() - before;
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, f.bytes.size(), peak, -1);
}

void EncodeUnchanged(benchmark::State &state, int kind) { Encode(state, kind, false); }
void EncodeEveryMapChanged(benchmark::State &state, int kind) { Encode(state, kind, true); }

// Read/layers/1 ... EncodeEveryMapChanged/wide_indices/8.
const bool registered = [] {
    const std::pair<const char *, void (*)(benchmark::State &, int)> steps[] = {
        {"Read", Read}, {"EncodeUnchanged", EncodeUnchanged}, {"EncodeEveryMapChanged", EncodeEveryMapChanged}};
    for (const auto &step : steps)
        for (int kind = 0; kind < 4; ++kind) {
            const std::string name = std::string(step.first) + "/" + ShapeOf(kind, 1).name;
            benchmark::RegisterBenchmark(name.c_str(), step.second, kind)
                ->RangeMultiplier(2)
                ->Range(1, 8)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    return true;
}();

} // namespace

BENCHMARK_MAIN();
