// `morphhost list` and `morphhost --version`: the module's commands, and the
// project's version with the module's path and command count.
#include <cstdio>

#include "tools/morphhost/engine.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"
#include "tools/morphhost/text/wrap.h"

namespace morphhost {

// The rows are gathered in one string before printing, so that PrintHelpText gets the whole table
// at once, while the bare names of namesOnly go to stdout as they are. The module is loaded just
// to ask it for its commands, and a command without an alias is still listed, with its short name
// and brief left blank.
int ListCommands(const std::string &module, bool namesOnly) {
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    std::string text;
    for (const std::string &name : engine.commands()) {
        const CommandAlias *alias = FindCommandAlias(name);
        if (namesOnly) {
            text += name + "\n";
            continue;
        }
        char line[512];
        std::snprintf(line, sizeof line, "  %-10s %-16s %s\n", alias ? alias->shortName : "", name.c_str(),
                      alias ? alias->brief : "");
        text += line;
    }
    if (namesOnly) std::fputs(text.c_str(), stdout);
    else PrintHelpText(text);
    return EXIT_CLEAN;
}

// The version is printed and flushed before the Engine is constructed, so it is already out when
// loading the module throws.
int ShowVersion(const std::string &module) {
    std::printf("morphhost %s\n", MORPHTOOLS_VERSION);
    std::fflush(stdout);
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    std::printf("module: %s (%zu commands)\n", EscapedLine(engine.modulePath()).c_str(), engine.commands().size());
    return EXIT_CLEAN;
}

} // namespace morphhost
