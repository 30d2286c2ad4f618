// The outputs of a run, checked before anything runs: each target can be
// written, no two are the same file, an --output-dir output is not one of
// the inputs (an input is replaced only when named with -o), and the report
// is none of the object files. `run` and `map` write by the same plan.
#pragma once

#include <optional>
#include <vector>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/files.h"

namespace morphhost {

struct Plan {
    std::vector<std::optional<OutputTarget>> outputs; // per input; none without -o / --output-dir
    std::optional<OutputTarget> report;
    bool makeFolder = false;
};

// Throws UsageError naming the target at fault; nothing is written.
Plan PlanOutputs(const RunOptions &options);

} // namespace morphhost
