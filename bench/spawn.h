// Running a program as a separate process for the benchmarks that time whole
// runs of morphhost: its time, its exit status and its peak resident memory
// (the kernel's ru_maxrss), its output thrown away. Linux only.
//
// The child is made by fork(), not posix_spawn(): a child made by vfork (as
// posix_spawn makes it) shares the benchmark's memory until it starts the
// program, and its ru_maxrss then counts the benchmark's own peak. After a
// fork it counts the benchmark's resident size at the fork at most, so a
// benchmark frees what it built before it runs the program.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct Outcome {
    double seconds = 0;
    long peakKiB = 0;
    int status = -1;
};

// Runs `program args...` with its output thrown away; its time and peak memory.
inline Outcome Spawn(const std::string &program, const std::vector<std::string> &args)
{
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        outcome.peakKiB = usage.ru_maxrss;
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return outcome;
}

// The shortest time of `runs` runs, and the largest peak; status of the last.
inline Outcome Shortest(const std::string &program, const std::vector<std::string> &args, int runs)
{
    std::vector<double> times;
    Outcome last;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
        last = Spawn(program, args);
        times.push_back(last.seconds);
        peak = std::max(peak, last.peakKiB);
    }
    last.seconds = *std::min_element(times.begin(), times.end());
    last.peakKiB = peak;
    return last;
}

} // namespace bench
