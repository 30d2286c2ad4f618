// morphhost's subcommands, each returning the program's exit status, and
// their options (their help pages are in text/help_texts.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/morphhost/cli.h"

namespace morphhost {

// What `info`, `values` and `diff` are asked to show.
struct InfoOptions {
    std::vector<std::string> inputs;
    std::optional<std::vector<int>> layers; // --layers; unset: no selection is shown
    std::optional<std::string> select;      // --select; unset: no selection is shown
    bool json = false;                      // --json
};

struct ValuesOptions {
    std::string input;
    std::string map;                  // NAME or TYPE:NAME
    std::vector<int> layers;          // --layers; empty: every layer
    std::string select = "all";       // --select
    std::string format = "csv";       // csv or json
};

struct DiffOptions {
    std::string a, b;
    double tolerance = 0; // a move or change at or below it counts as none
    bool json = false;
};

// `view OBJECT [OBJECT2] -o PAGE`.
struct ViewOptions {
    std::vector<std::string> inputs;
    std::string output; // -o PAGE
};

// `map add|rename|delete|copy OBJECT ...`: the step and its words, then the
// output options `run` has.
struct MapOptions {
    std::vector<std::string> step; // "add", "MORF", "Left" ...
    std::string input;
    std::string output;            // -o FILE
    std::string outputDir;         // --output-dir DIR
    bool strict = false;           // --strict: a warning of morphhost's about the object fails it, not written
};

// The module's commands: short name, server name and a line on each;
// `namesOnly`: the server names alone, one a line.
int ListCommands(const std::string &module, bool namesOnly);
// Layers, points, vertex maps, bounds and the selection of each object;
// status 3 when one could not be read (the others are still shown).
int ShowInfo(const InfoOptions &options);
// The chosen points' base positions and values in one map.
int ShowValues(const ValuesOptions &options);
// What differs between two objects: 0 nothing, 1 something, 3 an error.
int ShowDiff(const DiffOptions &options);
// Writes the page of one object, or of a before and an after.
int ShowView(const ViewOptions &options);
// Adds, renames, deletes or copies a morph map and writes the object as `run` writes.
int EditMaps(const MapOptions &options);
// A run of one command on one object or a batch: each object is run and
// written on its own; the status is the worst of the objects'.
int RunCommand(const RunOptions &options);
// The project's version and the module's path and command count.
int ShowVersion(const std::string &module);
// `help TOPIC`: run, session, panel, exit, info, values, diff, map, select,
// or a command of the module. `usage` is the program's general help, shown
// for no topic.
int ShowHelp(const std::string &topic, const std::string &module, const std::string &usage);
// The names of help topics, for suggestions.
std::vector<std::string> HelpTopics();

} // namespace morphhost
