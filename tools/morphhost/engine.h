// The engine of morphhost: one host with the module loaded, objects read from
// and written to LWO2 files, and runs of the module's commands on them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/json.h"

namespace morphhost {

// An object read from a file, with what its writer needs to rewrite it.
struct LoadedObject;

struct LoadedObjectDeleter {
    void operator()(LoadedObject *object) const;
};
using ObjectHandle = std::unique_ptr<LoadedObject, LoadedObjectDeleter>;

// What one run of a command came to.
struct RunOutcome {
    int status = EXIT_CLEAN; // EXIT_CLEAN, EXIT_MESSAGE or EXIT_BAD_HOST
};

class Engine {
public:
    // Loads the module (the one beside the program when `modulePath` is
    // empty); throws UsageError when it cannot be loaded.
    Engine(const std::string &programPath, const std::string &modulePath, bool showPanels);
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    const std::string &modulePath() const;
    // The module's command names, in server table order.
    std::vector<std::string> commands() const;

    // Reads an object; throws UsageError naming the file.
    ObjectHandle load(const std::string &path) const;
    static const host::Object &object(const LoadedObject &loaded);

    // Runs `command` on the object with the modeller state of `state`,
    // answering its panels with `panelScript`. Message boxes go to standard
    // error as they show; the run's record goes to `report` (an object's
    // members, written into an open JSON object). Throws UsageError naming
    // the word at fault for errors found before the activation (an unknown
    // command, a state that does not resolve against the object, a panel
    // script that does not parse); nothing is written to `report` then.
    RunOutcome run(LoadedObject &loaded, const std::string &command, const StateSpec &state,
                   const std::string &panelScript, JsonWriter &report);

    // Writes the object to `path` whole or not at all; throws UsageError
    // naming `target`, the file that `path` will become (`path` itself when empty).
    void save(const LoadedObject &loaded, const std::string &path, const std::string &target = "") const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Prints a message box line to standard error: "warning: TEXT",
// "error: TEXT / SECOND", "info: TEXT".
void PrintMessageLine(const std::string &kind, const std::string &text, const std::string *second);

} // namespace morphhost
