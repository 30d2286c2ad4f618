// Inside the host: the state of a run shared by the services (host.cpp,
// services.cpp, context.cpp) and the mesh edits and views (edit/). Not part
// of the host's API.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/host.h"

namespace host {

struct EditState;
struct ViewState;

// What an edit holds back until it ends: a value (or position) per point, not
// cleared since only entries marked are read, and a mark per point. The values
// are a vector of the same kind as a map's, so that a kept edit can hand the
// buffer to the map instead of copying it (and take the map's old storage
// back as a spare buffer).
struct PendingBuffer {
    std::vector<float> values;   // dimension floats per object point while in use
    std::vector<uint8_t> marks;  // 1 where a value was put; empty while the buffer is not in use
};

// Host builds that offer the newer services: the fast point scan and point
// positions above 997; map writing by selection, map removal and undo groups
// above 1447. An older host has no such operation, so a module that calls one
// there has ignored the build gate: a host fault, and the call does nothing.
constexpr uint32_t LAST_BUILD_WITHOUT_FAST_SCANS = 997;
constexpr uint32_t LAST_BUILD_WITHOUT_MAP_WRITES = 1447;

struct Host::Impl {
    explicit Impl(Host &owner);
    ~Impl();

    Host &host;
    bool running = false;
    int order = 0;      // event counter of the run (records' order fields)
    int editBegins = 0; // beginEdit calls of the run
    int fallibleCalls = 0;          // fallible calls of the run, all kinds (FallibleCall)
    int fallibleCallsOfKind[5] = {}; // ... and per kind

    CommandContext context{};
    MessageService messages{};
    StateQueryService stateQuery{};
    SceneObjectsService sceneObjects{};
    AllocationMonitor monitor{};
    DesktopMetrics desktop{};

    // Edits and views of the run. Ended edits and released views stay here
    // until the run ends, so that a late use is detected, not a use-after-free.
    std::vector<std::unique_ptr<EditState>> edits;
    EditState *openEdit = nullptr;
    std::vector<std::unique_ptr<ViewState>> views;
    bool undoOpen = false;
    // The command codes the lookup gave out in the run: executing another is a fault.
    std::set<int> givenCommandCodes;

    // Pending buffers of ended edits, and the storage of maps that kept edits
    // replaced or removed, kept for the next edits so that an edit on a large
    // object does not ask the system for fresh memory each time.
    std::vector<PendingBuffer> spareBuffers;

    // Changes whenever a kept edit adds or removes maps (map pointers move).
    uint64_t mapGeneration = 0;

    std::string layerListText; // storage of the state query's layer list

    // The module's blocks of this run not yet released, with their sizes
    // (kept blocks are known process-wide instead, see services.cpp).
    std::unordered_map<void *, std::size_t> blocks;
    uint64_t runAllocations = 0;

    Object emptyObject; // what edits and views see when there is no current object

    RunRecord &record() { return host.record_; }
    int nextOrder() { return ++order; }
    void fault(const std::string &text);
    Object &editObject();
};

// host/host.cpp
// The host of the run in progress (between beginRun and finishRun), through
// which the services, plain C functions without a context argument, reach it.
extern Host::Impl *currentImpl;
// Per layer index of `object`: 1 when the layer is one of `state`'s foreground layers.
std::vector<uint8_t> ForegroundLayerMarks(const ModellerState &state, const Object &object);
// The fault of a call that host build `build` does not offer (offered above `lastWithout`).
std::string NotOfferedFault(const std::string &operation, uint32_t build, uint32_t lastWithout);

// host/services.cpp: fills `impl`'s service records with the services'
// functions; the global lookup that hands them out; forgets the map names
// handed out in the run (at its beginning and end).
void FillServices(Host::Impl &impl);
void *GlobalLookup(const char *serviceName, int useCode);
void ForgetRunNames();

// host/context.cpp: fills `impl.context` with the command context's operations.
void FillCommandContext(Host::Impl &impl);

// host/edit/edit_state.cpp
MeshEdit *BeginMeshEdit(Host::Impl &impl, int selectionCode);
// Ends (discarding) every edit left open, reporting each as a host fault.
void CloseOpenEdits(Host::Impl &impl);
// Adds the open edit's map writes to the run's fallible-call counters (before
// another fallible call is counted), and plans which of its next writes the
// fault plan refuses (after one was).
void CountOpenEditWrites(Host::Impl &impl);
void PlanOpenEditRefusal(Host::Impl &impl);
// Forgets the run's edits and views.
void ForgetEditsAndViews(Host::Impl &impl);

// host/edit/mesh_view.cpp
MeshView *TakeMeshView(Host::Impl &impl, int object, int layer);

} // namespace host
