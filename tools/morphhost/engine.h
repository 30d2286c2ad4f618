// The engine of morphhost: one host with the module loaded, objects read from
// and written to LWO2 and glTF files, and runs of the module's commands on them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/files.h"
#include "tools/morphhost/report.h"

namespace host {
struct GltfFile;
struct ObjectFile;
}

namespace morphhost {

// An object read from a file, with what its writer needs to rewrite it.
struct LoadedObject;

struct LoadedObjectDeleter {
    void operator()(LoadedObject *object) const;
};
using ObjectHandle = std::unique_ptr<LoadedObject, LoadedObjectDeleter>;

// Reads an object file ("-": standard input); throws UsageError naming the
// file and what is wrong with it (the system's reason, the chunk and offset
// at fault, an LWOB or other FORM file for what it is).
ObjectHandle LoadObject(const std::string &path);
// The same from bytes in memory (a session's object saved earlier), `name`
// for messages.
ObjectHandle LoadObjectBytes(const std::string &name, std::vector<uint8_t> bytes);
const host::Object &ObjectOf(const LoadedObject &loaded);
host::Object &ObjectOf(LoadedObject &loaded);
// The glTF file the object was read from, or null for an LWO2 object.
const host::GltfFile *GltfOf(const LoadedObject &loaded);
// The object's file as read (its polygons, the glTF document).
const host::ObjectFile &FileOf(const LoadedObject &loaded);
// A copy of the object as it stands (the file's bytes are shared, not copied).
ObjectHandle CopyObject(const LoadedObject &loaded);
// What reading and writing its file told (warnings start with "warning: ").
const std::vector<std::string> &FileNotes(const LoadedObject &loaded);

// Writes the object to the target whole or not at all; throws UsageError
// naming the target ("out of memory writing 'x'" when memory runs out).
void SaveObject(const LoadedObject &loaded, const OutputTarget &target);
// What writes the object's file into a sink, in the format it was read in;
// `name` names the target in the notes it tells.
host::Encoder ObjectEncoder(const LoadedObject &loaded, const std::string &name);
// The object's file bytes; throws UsageError naming `name`.
std::vector<uint8_t> EncodeObject(const LoadedObject &loaded, const std::string &name);

// What one run of a command came to.
struct RunOutcome {
    int status = EXIT_CLEAN; // EXIT_CLEAN, EXIT_MESSAGE or EXIT_BAD_HOST
    // What --strict fails an object for, "" when the run was clean: a
    // warning or error box, a value clamped, a key left unused, an action
    // the panel did not use.
    std::string unclean;
    uint64_t pointsMoved = 0;
    uint64_t valuesWritten = 0;
};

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

// Flushes standard output; throws UsageError when what was printed there
// could not all be written (a full disk behind a redirection), so that a
// listing cut short is not taken for a whole one.
void FinishStandardOutput();

// How much goes to standard error: -q errors and warnings only, -v a
// summary line per object as well.
enum class Verbosity { Quiet, Normal, Verbose };
void SetVerbosity(Verbosity verbosity);
Verbosity CurrentVerbosity();

// With -v: "SUBJECT: 120 points moved, 240 values written, 0.02 s" on
// standard error, escaped to one line.
void NoteSummary(const std::string &subject, const RunOutcome &outcome, double seconds);

// Tells of temporary files in `folder` left by morphhost runs that were
// killed (their processes are gone); they are not touched.
void NoteLeftovers(const std::string &folder);

// "morphhost: TEXT" on standard error, escaped to one line.
void Note(const std::string &text);
// The same for a note that is no error (progress, what was not written
// because nothing was asked): left out with -q.
void Inform(const std::string &text);
// Notes the error (after `prefix`), then the lines it holds for after it.
void NoteError(const std::string &prefix, const UsageError &error);

} // namespace morphhost
