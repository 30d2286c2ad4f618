// Worker processes of `morphhost run -j N`: the objects of a batch run in
// processes of morphhost itself, at most N at a time, each given a run of
// consecutive objects (each object a fresh load of the module, as with -j 1),
// with their standard output and error held in files and passed on in the
// batch's object order, so that what a batch shows, writes and reports is
// the same as with -j 1.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace morphhost {

// What one worker came to.
struct WorkerResult {
    int status = 3;         // the worker's exit status (3 when it did not end normally)
    std::string ended;      // "" when it exited; else how it ended ("ended by signal 11")
    std::string reportPart; // its objects' report entries, one JSON line each, as far as it wrote them
};

// Runs `count` workers, at most `jobs` at a time: worker i is morphhost with
// the arguments `argumentsOf(i, REPORT)` (REPORT: the file that takes its
// part of the report). Their output is passed on whole, worker by worker in
// order, as soon as every earlier one has been passed on. `outputsOf(i)`:
// the files worker i writes; the temporary file of a worker that died is
// removed beside them. A worker ends when its parent does (Linux: the
// parent's death sends it SIGTERM; Windows: the workers are in a job object
// that ends them with the parent). A signal to the parent is passed on to
// the workers (signals.h); once they have ended and their files are removed,
// the parent ends by that signal. Throws UsageError when a worker cannot be
// started.
using WorkerArguments = std::function<std::vector<std::string>(std::size_t i, const std::string &reportFile)>;
std::vector<WorkerResult> RunWorkers(const WorkerArguments &argumentsOf,
                                     const std::function<std::vector<std::string>(std::size_t i)> &outputsOf,
                                     std::size_t count, int jobs);

} // namespace morphhost
