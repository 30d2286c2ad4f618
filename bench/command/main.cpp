// bench_command: whole commands through the host on the loaded module; each
// command family registers its benchmarks in its own file of this folder.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
