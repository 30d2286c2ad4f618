// Worker processes of `morphhost run -j N`: each object of a batch runs in a
// process of morphhost itself (a fresh load of the module), at most N at a
// time, with its standard output and error held in files and passed on in
// the batch's object order, so that what a batch shows, writes and reports
// is the same as with -j 1.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morphhost {

// What one worker came to.
struct WorkerResult {
    int status = 3;         // the worker's exit status (3 when it did not end normally)
    std::string ended;      // "" when it exited; else how it ended ("ended by signal 11")
    std::string reportPart; // the JSON of its object's report entry ("" when it wrote none)
};

// Runs `count` workers, at most `jobs` at a time: worker i is morphhost with
// `args` (the arguments of the run, without -j) followed by
// "--worker-object i --worker-report FILE". Their output is passed on whole,
// worker by worker in order, as soon as every earlier one has been passed on.
// Throws UsageError when a worker cannot be started.
std::vector<WorkerResult> RunWorkers(const std::vector<std::string> &args, std::size_t count, int jobs);

} // namespace morphhost
