// `morphhost list` and `morphhost --version`: the module's commands, and the
// project's version with the module's path and command count.
#include <cstdio>

#include "tools/morphhost/engine.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"

namespace morphhost {

int ListCommands(const std::string &module) {
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    for (const std::string &name : engine.commands()) std::printf("%s\n", name.c_str());
    return EXIT_CLEAN;
}

int ShowVersion(const std::string &module) {
    std::printf("morphhost %s\n", MORPHTOOLS_VERSION);
    // Flushed before the module is loaded, so the version is already out if the Engine constructor
    // throws.
    std::fflush(stdout);
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    std::printf("module: %s (%zu commands)\n", EscapedLine(engine.modulePath()).c_str(), engine.commands().size());
    return EXIT_CLEAN;
}

} // namespace morphhost
