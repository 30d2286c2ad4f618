// The outputs of a run, checked before anything runs: each target can be
// written, no two are the same file, an --output-dir output is not one of
// the inputs (an input is replaced only when named with -o), and the report
// is none of the object files. Files are told apart by FileKey (their
// folder's identity and their name as the file system compares names), in
// one hash table: the check costs a few file-system calls per object,
// however many objects there are. `run` and `map` write by the same plan.
#pragma once

#include <optional>
#include <vector>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/files.h"

namespace morphhost {

struct Plan {
    std::vector<std::optional<OutputTarget>> outputs; // per input; none without -o / --output-dir
    std::optional<OutputTarget> report;
    std::optional<OutputTarget> viewPage; // --view: the page of the one object's input against its output
    bool makeFolder = false; // --output-dir is made at the first write
};

// Throws UsageError naming the target at fault; nothing is written.
Plan PlanOutputs(const RunOptions &options);

} // namespace morphhost
