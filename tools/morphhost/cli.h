// morphhost's command line: the options of `run`, the modeller state they set,
// selection specs, and the errors that end a run with status 3.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/faults.h"
#include "host/object.h"
#include "tools/morphhost/selection.h"

namespace morphhost {

// Exit statuses of the program.
enum ExitStatus {
    EXIT_CLEAN = 0,      // the command ran and showed no warning or error
    EXIT_MESSAGE = 1,    // it showed a warning or an error
    EXIT_BAD_HOST = 2,   // the activation returned 2
    EXIT_UNUSABLE = 3    // a usage, module, script or file error; the object was not written
};

// A usage, module, script or file error: the object (or the run) ends with status 3.
// `after`: lines to show after the error's own (the messages of a run whose
// panel script failed, held so that the script's error is read first).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
    std::vector<std::string> after;
    // The same error with `prefix` (where it happened) before its text.
    UsageError prefixed(const std::string &prefix) const {
        UsageError error(prefix + what());
        error.after = after;
        return error;
    }
};

// Selection modes as the options name them, in the modeller's order.
enum class SelectionMode { Point = 0, Polygon = 1, Edge = 2 };

// The modeller state that `run` options and session lines set up before an
// activation. Selection and current morph are kept as written: they are
// resolved against the object when the command runs.
// A layer list of `--layers all`: every layer of the object, in file order.
constexpr int kAllLayers = -1;

struct StateSpec {
    std::vector<int> layers;          // layer numbers; empty or {kAllLayers}: every layer
    std::string select = "all";       // a selection spec
    std::optional<std::string> currentMorph; // map name; none when unset
    SelectionMode selectionMode = SelectionMode::Point;
    // --space world: glTF meshes placed by a node are worked on in world
    // space (the centre, the axis and the rounding in the scene's units).
    bool worldSpace = false;
    std::optional<uint32_t> build;    // host build number; newest when unset
    std::optional<uint32_t> major;    // product major version; newest when unset
};

// What `run` and `session` show of the panels besides running them.
struct PanelViewOptions {
    bool showPanels = false;   // print each panel as it opens and closes
    std::string imageFolder;   // --panel-image: SVG pictures of each panel
    bool allControls = false;  // --all: hidden controls drawn dashed
};

// What a glTF writer does with normals and tangents where positions moved
// (--normals): keep them as read, make them follow the move by its exact rule
// (the default), or recompute them from the moved triangles.
enum class NormalsOption { Keep, Follow, Recompute };
NormalsOption ParseNormals(const std::string &word);

struct RunOptions {
    std::string command;
    std::vector<std::string> inputs;
    std::string output;     // -o FILE
    std::string outputDir;  // --output-dir DIR
    bool formatGlb = false; // --format glb: glTF objects written as one .glb whatever their form
    std::string module;     // --module FILE; empty: beside morphhost, else ../lib/morphtools/
    StateSpec state;
    std::string panelScript; // --panel and --panel-file texts, in order, joined by "; "
    PanelViewOptions view;
    host::FaultPlan faults; // what the host withholds, refuses or fails in each run
    std::string report;     // --report FILE
    std::string viewPage;   // --view PAGE: the page of the input against the output
    bool strict = false;    // --strict: an object whose run was not clean fails, unwritten
    NormalsOption normals = NormalsOption::Follow; // --normals
    int jobs = 1;           // -j N: worker processes for the objects of a batch
    // A worker process of -j N: the 0-based place in the batch of the first
    // object it is given (the others follow it), the batch's size, and the
    // file that takes its part of the report; -1 when not a worker.
    int workerObject = -1;
    int workerCount = 0;
    std::string workerReport;
    // The run's options as given, for its workers: without the command, the
    // objects, -j, --report and the panel options and files (the panel
    // script goes to them as one --panel).
    std::vector<std::string> workerOptions;
    // How many words follow "--": objects whose names may start with -.
    std::size_t literalWords = 0;
    bool panelFromStandardInput = false; // --panel-file -
};

struct SessionOptions {
    std::string script;
    std::string module;
    PanelViewOptions view;
    host::FaultPlan faults; // what the host withholds, refuses or fails in each run
    std::string report;
    bool strict = false;    // --strict: saves only when every step ran clean
};

int ParseInteger(const std::string &word, const std::string &what, long minimum, long maximum);
// A finite decimal number ("0.5", "-1e-3"); throws UsageError "WHAT 'WORD' is not a number".
double ParseNumber(const std::string &word, const std::string &what);
// A host build number and a product major version, as the options and
// session lines give them.
uint32_t ParseBuild(const std::string &word);
uint32_t ParseMajor(const std::string &word);
std::vector<int> ParseLayerList(const std::string &word);
SelectionMode ParseSelectionMode(const std::string &word);
// "local" or "world": whether --space world was given.
bool ParseSpace(const std::string &word);
const char *SelectionModeName(SelectionMode mode);
// Indices into layers of the foreground layers named by `layers` (every
// layer when empty or {kAllLayers}; a number that several layers carry names
// each of them, in file order); throws UsageError naming an unknown layer
// number.
std::vector<uint32_t> ResolveLayers(const host::Object &object, const std::vector<int> &layers);

// The current morph map of `name`: its type ('MORF' or 'SPOT') from the
// object's map of that name. "TYPE:NAME" picks one of two maps sharing a name.
struct CurrentMorph {
    std::string name;
    uint32_t type = 0;
};
CurrentMorph ResolveCurrentMorph(const host::Object &object, const std::string &name);

// The module path of --module: a name without a folder is a file in the
// working folder, never a name for the system's library search.
std::string ModulePathOption(const std::string &path);

} // namespace morphhost
