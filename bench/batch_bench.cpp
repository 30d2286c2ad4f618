// morphhost on a batch of many small objects in one `run --output-dir`:
// the whole run (targets checked, every object read, run and written), in
// one process and in worker processes (-j N, the second argument), and
// the target check alone (the same batch stopped by an unknown command, which
// is found only after every target was checked and the module loaded). Both
// are reported per object: a flat figure from size to size is linear growth.
// The program runs the morphhost built beside it, as a user would.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/samples.h"

namespace {

namespace fs = std::filesystem;

// A folder of `count` small objects (one layer of 4 points, one 'MORF' map)
// and the morphhost arguments naming them; made once per size.
struct Batch {
    fs::path folder;
    std::vector<std::string> inputs;
};

const Batch &BatchOf(int count) {
    static std::vector<std::pair<int, Batch>> made;
    for (const auto &entry : made)
        if (entry.first == count) return entry.second;
    Batch batch;
    batch.folder = fs::temp_directory_path() / ("morphhost-batch-bench-" + std::to_string(count));
    fs::remove_all(batch.folder);
    fs::create_directories(batch.folder / "in");
    const std::vector<uint8_t> bytes = host::BuildSpreadObject(1, 4, 1, 4);
    for (int i = 0; i < count; ++i) {
        const std::string name = "in/o" + std::to_string(i) + ".lwo";
        std::string error;
        if (!host::WriteFileAtomically((batch.folder / name).string(), bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        batch.inputs.push_back(name);
    }
    made.push_back({count, batch});
    return made.back().second;
}

// Runs morphhost in `folder` with its output and messages dropped; its exit status.
int RunMorphhost(const fs::path &folder, const std::vector<std::string> &args) {
    static const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "morphhost").string();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0 || chdir(folder.c_str()) != 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(127);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Measure(benchmark::State &state, const std::string &command, int expected) {
    const int count = int(state.range(0));
    const Batch &batch = BatchOf(count);
    std::vector<std::string> args = {"run", command};
    args.insert(args.end(), batch.inputs.begin(), batch.inputs.end());
    args.insert(args.end(), {"--panel", "set map \"m0\"; set digit 2; accept", "--output-dir", "out", "-j",
                             std::to_string(state.range(1))});
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(batch.folder / "out");
        state.ResumeTiming();
        const int status = RunMorphhost(batch.folder, args);
        if (status != expected) state.SkipWithError(("morphhost ended with " + std::to_string(status)).c_str());
    }
    state.counters["us_per_object"] =
        benchmark::Counter(double(count) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// RozezEredaDaror rounds the map of each object to one decimal.
void BM_BatchRun(benchmark::State &state) { Measure(state, "RozezEredaDaror", 0); }
void BM_BatchTargetCheck(benchmark::State &state) { Measure(state, "NoSuchCommand", 3); }

// Arguments: objects, -j.
BENCHMARK(BM_BatchRun)
    ->ArgNames({"objects", "jobs"})
    ->Args({1000, 1})
    ->Args({1000, 8})
    ->Args({4000, 1})
    ->Args({10000, 1})
    ->Args({10000, 8})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();
BENCHMARK(BM_BatchTargetCheck)
    ->ArgNames({"objects", "jobs"})
    ->Args({1000, 1})
    ->Args({4000, 1})
    ->Args({20000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
