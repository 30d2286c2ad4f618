// Running a program as a separate process for the benchmarks that time whole
// runs of morphhost: its time, its exit status and its peak resident memory
// (the kernel's ru_maxrss), its output thrown away. Linux only.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char **environ;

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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Outcome outcome;
    pid_t pid;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        if (wait4(pid, &status, 0, &usage) == pid) {
            outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            outcome.peakKiB = usage.ru_maxrss;
            outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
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
