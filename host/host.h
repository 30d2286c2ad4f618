// The replacement modeller host: the scene, the modeller state, the services a
// module's commands call, transactional mesh edits, fault injection and the
// record of each run. One Host runs one activation at a time; the services it
// hands out are plain C functions that reach the host of the run in progress.
//
// Typical use:
//     std::string error;
//     std::unique_ptr<host::LoadedModule> module = host::LoadModule(host::DefaultModulePath(), &error);
//     host::Host h;
//     host::Object &object = h.scene().addObject(...);
//     h.state().foregroundLayers = {1};
//     h.state().selectAll(object);
//     int result = h.run(*module, "SetAbsMorphVal");
//     // h.record(): messages, edits, commands, undo groups, host faults ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/faults.h"
#include "host/loader.h"
#include "host/object.h"
#include "host/panels/toolkit.h"
#include "platform/plugin.h"

namespace host {

// The objects of the scene. Object i of the scene-objects service is
// objects()[i]. Objects are either owned by the scene (addObject) or borrowed
// (attachObject: the caller keeps the object alive while the scene uses it).
class Scene {
public:
    Object &addObject(Object object = Object());
    void attachObject(Object &object);
    void clear();
    std::size_t size() const { return objects_.size(); }
    Object &object(std::size_t index) { return *objects_[index]; }
    const Object &object(std::size_t index) const { return *objects_[index]; }
    const std::vector<Object *> &objects() const { return objects_; }

private:
    std::vector<std::unique_ptr<Object>> owned_;
    std::vector<Object *> objects_;
};

// Newest behaviour at every build gate of the commands (997, 1447, 1539) and
// the newer selection-mode commands (major version 9 and later).
constexpr uint32_t DEFAULT_HOST_BUILD = 2000;
constexpr uint32_t DEFAULT_HOST_MAJOR = 11;

// What the modeller shows and what the user chose before running a command.
struct ModellerState {
    // The foreground layers by the modeller's numbers, which count a layer's
    // place among the current object's layers from 1 (the first layer is 1),
    // whatever number its file gives it (Layer::number, which may be 0,
    // repeat or leave gaps); the state query lists them in this order, and a
    // command takes a number minus 1 as the layer index of the scene objects.
    std::vector<int> foregroundLayers;
    std::vector<uint8_t> selected;     // per point of the current object; missing entries are unselected
    int selectionMode = 0;             // 0 point, 1 polygon, 2 edge
    int currentObject = 0;             // index into the scene, -1 when there is none
    std::string currentMorphName;      // the current morph map; none when empty
    uint32_t currentMorphType = 0;     // its type ('MORF' or 'SPOT')
    uint32_t build = DEFAULT_HOST_BUILD; // host build number (12 bits)
    uint32_t major = DEFAULT_HOST_MAJOR; // product major version (4 bits)
    int desktopWidth = 1920;           // desktop client size (on Windows: the real desktop's)
    int desktopHeight = 1080;

    ModellerState();

    bool hasCurrentMorph() const { return !currentMorphName.empty(); }
    void setCurrentMorph(uint32_t type, const std::string &name);
    void clearCurrentMorph();
    bool isSelected(std::size_t point) const { return point < selected.size() && selected[point]; }
    // Selects every point of `object` (every point, not only the foreground ones).
    void selectAll(const Object &object);
    void selectNone();
    // Selects exactly the given object point indices.
    void selectPoints(const Object &object, const std::vector<uint32_t> &points);
};

// The start of the host fault of a write refused or lost: the module cannot
// see it, so the run's result is not to be trusted (morphhost writes nothing).
constexpr const char LOST_WRITE_FAULT[] = "write lost: ";
bool IsLostWriteFault(const std::string &fault);

enum class MessageKind { Info, Error, Warning };
const char *MessageKindName(MessageKind kind); // "info", "error", "warning"

struct MessageRecord {
    MessageKind kind = MessageKind::Info;
    std::string text;
    bool hasSecond = false; // a second line was given (not null)
    std::string second;
    int order = 0;          // position among all recorded events of the run
};

struct CommandArgumentRecord {
    uint32_t type = 0;      // ARGUMENT_STRING, ARGUMENT_INTEGER, ARGUMENT_FLOAT, ARGUMENT_VECTOR
    std::string text;       // ARGUMENT_STRING
    int32_t integer = 0;    // ARGUMENT_INTEGER
    double number = 0;      // ARGUMENT_FLOAT
    double vector[3] = {0, 0, 0}; // ARGUMENT_VECTOR
};

struct CommandRecord {
    std::string name;       // the name the code was looked up under; empty for an unknown code
    int code = 0;
    std::vector<CommandArgumentRecord> arguments;
    int selectionCode = 0;
    int result = 0;         // what execute returned: 0 when the command ran
    int order = 0;
};

struct LookupRecord {
    std::string name;
    bool answered = false;  // the lookup gave a non-null service
};

// The roads a command took through one edit, so that a test can tell that it
// used what its host build asks for: the scan kind, the write style and the
// lookup of a point's position. Counted per call.
enum class ScanKind { None, PointRecords, Fast, Both };      // pointScan (builds up to 997), fastPointScan
enum class WriteStyle { None, ByName, BySelection, Both };   // setMapValue, setSelectedMapValue (above 1447)
enum class PositionLookup { None, InfoRecord, PositionQuery, Both }; // pointInfo (up to 997), pointPosition
const char *ScanKindName(ScanKind kind);             // "none", "point records", "fast", "both"
const char *WriteStyleName(WriteStyle style);        // "none", "by name", "by selection", "both"
const char *PositionLookupName(PositionLookup kind); // "none", "information record", "position query", "both"

struct EditRoads {
    int pointScans = 0;             // scans with the per-point record
    int fastScans = 0;              // fast scans
    int selectedOnlyScans = 0;      // ... of them over the selected points only
    uint64_t writesByName = 0;      // map writes naming their map (setMapValue), refused ones included
    int writeSelections = 0;        // maps selected for writing (selectMapForWrite), refused ones included
    uint64_t writesBySelection = 0; // writes into the map selected for writing, refused ones included
    uint64_t infoRecords = 0;       // point records asked for (pointInfo)
    uint64_t positionQueries = 0;   // point positions asked for (pointPosition)
    uint64_t refusedWrites = 0;     // map writes the fault plan refused
    uint64_t lostWrites = 0;        // writes (moves, values, write selections) refused or lost: each a host fault
    int readSelections = 0;         // maps selected for reading (selectMapForRead)
    int previousHandles = 0;        // ... of them given a previous handle (the commands give none)

    ScanKind scan() const;
    WriteStyle write() const;
    PositionLookup position() const;
    // "scan fast, write by selection, position none"
    std::string text() const;
};

struct EditRecord {
    int selectionCode = 0;  // begin code (EDIT_SELECT_USER, EDIT_SELECT_LISTING)
    bool refused = false;   // the host refused to begin it (null was returned)
    int beginOrder = 0;     // position among all recorded events of the run
    int endCount = 0;       // how often done was called (1 when sound)
    int endCode = -1;       // the code of the first done; -1 while open
    int endOrder = 0;
    EditRoads roads;        // filled when the edit ends (or is closed at the run's end)
};

enum class UndoEvent { Begin, End };
struct UndoRecord {
    UndoEvent event = UndoEvent::Begin;
    int order = 0;
};

// Everything one run did. Reset when the next run begins.
struct RunRecord {
    int result = -1;                       // the activation's result; -1 when it did not run
    std::vector<LookupRecord> lookups;     // every global lookup, in order
    std::vector<MessageRecord> messages;
    std::vector<CommandRecord> commands;   // commands executed
    std::vector<EditRecord> edits;         // mesh edits begun or refused, in order
    std::vector<UndoRecord> undo;          // undo group begins and ends
    std::vector<std::string> faults;       // host faults: the module broke the host's contract, or a
                                           // write was refused or lost (LOST_WRITE_FAULT)
    uint64_t pointsMoved = 0;              // distinct points moved by kept edits
    uint64_t valuesWritten = 0;            // map values written by kept edits (per point and map)
    int viewsTaken = 0;                    // mesh views handed out
    int viewsReleased = 0;
    uint64_t viewPositions = 0;            // base positions read through mesh views
    uint64_t allocations = 0;              // the module's allocation requests (allocation monitor)
    uint64_t failedAllocations = 0;        // of which refused by the fault plan
    uint64_t keptBlocks = 0;               // kept blocks obtained in the run
    uint64_t failedFallibleCalls = 0;      // fallible calls (FallibleCall) the fault plan made fail
    uint64_t serviceCalls = 0;             // calls of the module into the host's services
    uint64_t failedServiceCalls = 0;       // service calls that ended on an exception inside the host
                                           // (host/service_guard.h): each failed, with a host fault
    bool outOfMemory = false;              // ... of which at least one because memory ran out

    // Messages of a kind, or all with no argument.
    std::vector<const MessageRecord *> messagesOf(MessageKind kind) const;
    bool hasMessage(MessageKind kind, const std::string &text) const;
    // "warning: TEXT", "error: TEXT / SECOND", ... one per line.
    std::string messageText() const;
    std::string faultText() const;          // the faults, one per line
    bool lookedUp(const std::string &service) const;
};

// What the interface leaves to each host and this one can do either way.
struct HostBehaviour {
    // The listing edits (EDIT_SELECT_LISTING) present their points in plain
    // object order, as a host of the other kind does, rather than the
    // selected ones first.
    bool listingInObjectOrder = false;
    // The command lookup numbers the commands it knows from 0 (POINT_MODE is
    // 0), as a host may: the interface gives no code that means "unknown".
    // A name it does not know is then answered -1.
    bool commandCodesFromZero = false;
};

class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    Scene &scene() { return scene_; }
    ModellerState &state() { return state_; }
    FaultPlan &faults() { return faults_; }
    HostBehaviour &behaviour() { return behaviour_; }
    PanelToolkit &panels() { return *panels_; }
    const RunRecord &record() const { return record_; }

    // The current object, or null when there is none.
    Object *currentObject();

    // Called with every message box as it is shown.
    std::function<void(const MessageRecord &)> onMessage;

    // Runs one activation of the server named `serverName` (version 3, this
    // host's lookup and command context, null server data) and returns its
    // result; afterwards checks for host faults (edits or undo groups left
    // open, leaked blocks, panel faults, a result other than 0 or 2; during the
    // run: edits ended twice or used after their end, services called on a
    // build that does not offer them). Returns
    // -1 with a fault when the module has no such server.
    int run(const LoadedModule &module, const std::string &serverName);
    int run(const ServerInfo &server);

    // For tests of the services themselves: brackets a run without a module.
    // Between the two calls globalLookup() and commandContext() act as in an
    // activation. finishRun performs the end-of-run checks.
    void beginRun();
    void finishRun();
    bool running() const;
    GlobalLookupFunc globalLookup() const;
    CommandContext *commandContext();

    // Counts one fallible call of the run in progress and says whether the
    // fault plan makes it fail (its kind's n-th counter, or the n-th of all
    // kinds). Every service that can fail asks this once per call.
    bool fallibleCallFails(FallibleCall kind);

    // The host of the run in progress, or null.
    static Host *current();

    struct Impl; // service implementation (host/host_impl.h)

private:
    Scene scene_;
    ModellerState state_;
    FaultPlan faults_;
    HostBehaviour behaviour_;
    RunRecord record_;
    std::unique_ptr<PanelToolkit> panels_;
    std::unique_ptr<Impl> impl_;
    friend struct Impl;
};

} // namespace host
