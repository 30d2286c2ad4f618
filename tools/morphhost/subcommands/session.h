// Session scripts: several runs in one load of the module, so that the
// module's remembered settings carry from one run to the next.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace morphhost {

enum class StepKind { Load, Layers, Select, CurrentMorph, SelectionMode, Build, Major, Run, Save, Map };

// One line of a script. `argument` is the rest of the line after the verb,
// trimmed; for `run`, `command` is the first word and `argument` the panel actions.
struct SessionStep {
    int line = 0;
    StepKind kind = StepKind::Load;
    std::string command;
    std::string argument;
};

// A script of more steps is refused as it is read (a session is tens of lines).
constexpr std::size_t kMostSessionSteps = 100000;

// Parses a whole script; blank lines and lines starting with '#' are skipped.
// Throws UsageError "NAME:LINE: ..." naming the word at fault.
std::vector<SessionStep> ParseSessionScript(const std::string &text, const std::string &scriptName);

struct SessionOptions;

// Runs `morphhost session SCRIPT`; returns the exit status.
int RunSession(const SessionOptions &options);

} // namespace morphhost
