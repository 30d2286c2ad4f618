// The engine of morphhost: one host with the module loaded, and runs of the
// module's commands on objects read from LWO2 and glTF files (io/objects.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/objects.h"
#include "tools/morphhost/io/report.h"

namespace morphhost {

// What one run of a command came to.
struct RunOutcome {
    int status = EXIT_CLEAN; // EXIT_CLEAN, EXIT_MESSAGE or EXIT_BAD_HOST
    // What --strict fails an object for, "" when the run was clean: a
    // warning or error box, a value clamped, a key left unused, an action
    // the panel did not use.
    std::string unclean;
    uint64_t pointsMoved = 0;
    uint64_t valuesWritten = 0;
    // The run's foreground layers, for -v: "layers 1 "Head" (12 points), 2 "Hand" (8 points)".
    std::string foreground;
};

// With -v: "SUBJECT: layers 1 "Head" (12 points): 120 points moved, 240
// values written, 0.02 s" on standard error, escaped to one line.
void NoteSummary(const std::string &subject, const RunOutcome &outcome, double seconds);

class Engine {
public:
    // Loads the module (the one beside the program when `modulePath` is
    // empty); throws UsageError when it cannot be loaded.
    Engine(const std::string &modulePath, const PanelViewOptions &view, const host::FaultPlan &faults);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    const std::string &modulePath() const;
    // Loads the module afresh, so that no remembered setting of an earlier
    // run carries into the next (the objects of a batch stand on their own).
    void reloadModule();
    // The module's command names, in server table order.
    std::vector<std::string> commands() const;
    // The server name of a command given by its short or its server name;
    // throws UsageError for a name that is neither, with the nearest names.
    std::string resolveCommand(const std::string &command) const;

    // Message lines of the runs that follow start with "LABEL: " (the object
    // of a batch); empty for none.
    void setLabel(const std::string &label);

    // Runs `command` (a short or a server name) on the object with the modeller state of `state`,
    // answering its panels with `panelScript`. Message boxes go to standard
    // error as they show; the run's record goes into `report`. Throws
    // UsageError naming the word at fault for errors found before the
    // activation (a state that does not resolve against the object, a panel
    // script that does not parse) and for a panel script refused by the panel
    // or a module that broke the host's contract; `report` then holds what was
    // recorded.
    RunOutcome run(LoadedObject &loaded, const std::string &command, const StateSpec &state,
                   const std::string &panelScript, Json &report);

private:
    // Shows the run's held message lines, in the order the module showed them.
    void showHeldMessages();
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace morphhost
