// What a test or morphhost makes the host withhold, refuse or fail in a run,
// so that every failure branch of a command can be reached.
#pragma once

#include <set>
#include <string>

namespace host {

// The host calls that can fail besides beginning an edit and the module's
// allocations. Each kind has its own n-th counter in the plan, and all kinds
// together have one more (failFallibleCall), so that a sweep can fail the
// first, second, third ... fallible call of a run whatever its kind.
enum class FallibleCall {
    MapWrite,       // a point's value written in a map (by name, or into the map selected for writing):
                    // refused, the edit goes on without the value, and the run has a host fault
                    // naming the write (the module cannot see it)
    WriteSelection, // a map selected for writing: none is given (null), a host fault as well
    MeshView,       // the scene-objects mesh view: none is given (null; also with refuseMeshView)
    PanelCreate,    // a panel of either toolkit: none is made
    ControlAdd,     // a control added to a control panel: none is made
};

// Faults to inject into the next runs. Counters are per run (1 = the first of the run).
struct FaultPlan {
    std::set<std::string> withheld; // service names the global lookup answers with null
    int refuseEdit = 0;             // refuse the n-th beginEdit of a run; 0 never
    bool refuseAllEdits = false;    // refuse every beginEdit
    bool refuseMeshView = false;    // the scene-objects mesh view gives null
    int failAllocation = 0;         // the module's n-th allocation of a run fails; 0 never
    int refuseMapWrite = 0;         // the n-th map value write of a run is refused; 0 never
    int noWriteSelection = 0;       // the n-th selection of a map for writing gives none; 0 never
    bool viewWithoutRelease = false; // mesh views offer no release
    int failPanelCreate = 0;        // the n-th panel create of a run (either toolkit) gives none; 0 never
    int failControlAdd = 0;         // the n-th control add of a run gives none; 0 never
    int failFallibleCall = 0;       // the n-th fallible call of a run, of any kind above, fails; 0 never
    int failServiceMemory = 0;      // the n-th call of a run into any host service runs out of memory
                                    // inside the host (std::bad_alloc): the call fails as a host fault; 0 never
    // Not a fault: every write (movePoint, setMapValue, setSelectedMapValue,
    // removeSelectedMap) returns a nonzero value of no meaning, and
    // selectMapForWrite returns null, while each still does its work. The
    // interface gives those calls no result, so a command must do the same
    // on this host as on one that returns 0.
    bool garbageWriteResults = false;

    void withhold(const std::string &service) { withheld.insert(service); }
    void clear() { *this = FaultPlan(); }
};

} // namespace host
