// The records of the host's mesh edits and views.
//
// An edit never touches the object until it ends: moves and map writes go to
// pending buffers (taken at the first write of the edit, per map, never per
// point, from the buffers earlier edits gave back; their values are not
// cleared, since only entries marked written are ever read), map creations
// and removals are marks. On EDIT_KEEP they are applied together; on
// EDIT_DISCARD they are dropped and the object is exactly as before. Every
// read (positions, map values, map lookups) sees the object as it was when
// the edit began, never the edit's own pending writes.
//
// Point identifiers are valid for one mesh edit, and with the mesh views of
// the same run. An identifier is 64 bits: the high 32 the edit's sequence
// number in the run (its beginEdit call, counted from 1, refused ones
// included), the low 32 the object point index + 1 (objects have fewer than
// 2^32 - 1 points: a file is at most 4 GiB and a point takes 12 bytes).
// An edit accepts only its own identifiers (anything else, the null
// identifier and index + 1 alone included, is a host fault); a view accepts
// those of every edit of the run (a command lists points in one edit, writes
// in another, and reads views with the writing edit's identifiers), reading
// the low half only.
//
// A kept edit that creates a morph map makes it the current morph map (the
// last one created); one that removes the current morph map leaves none.
//
// Scan order: the foreground points (points of the foreground layers) in
// object order. For the listing edits (EDIT_SELECT_LISTING) the points are
// presented selected ones first, then the others, each group in object order
// (unless HostBehaviour::listingInObjectOrder asks for plain object order,
// as a host of the other kind has); the commands gather the selected points
// there, so that they hold on a host of either kind.
//
// The edit's operations live by what they hold: edit_state.cpp (beginning
// and ending an edit, the faults of misuse), edit_scans.cpp (the scans, the
// counts and the listing order), edit_reads.cpp (point records, positions and
// map reads), edit_writes.cpp (the write buffers: moves and map writes),
// edit_commit.cpp (what a kept edit puts into the object), mesh_view.cpp
// (the scene-objects mesh views); the checks, identifiers and copies they
// share are in edit_helpers.h.
#pragma once

#include <cstdint>

#include "host/host_impl.h"

namespace host {

// A map as an edit knows it: the object's map as at the edit's begin (or none
// when the edit creates it), with the edit's pending writes.
struct MapSlot {
    uint32_t type = 0;
    std::string name;
    int dimension = 0;
    VertexMap *existing = nullptr; // the object's map; null when the edit creates it
    bool removed = false;          // removeSelectedMap: removed on keep
    PendingBuffer pending;         // values, dimension per point, taken at the first write
};

constexpr int MAX_MAP_DIMENSION = 16;

// setMapValue names its map on every call, and commands write several maps
// point after point, in the same order on every point. The slots of the names
// used are kept by the address of the module's name text, in the order first
// used; a write tries the entry after the one found last, then that one
// again, so that it finds its slot at the first or second entry it compares
// (maps written in turn, or one map point after point), without a search by text (the
// text is still compared with the slot's name: the module may have put
// another name at that address).
constexpr std::size_t SHORT_NAME = 40; // bytes, NUL included
// What NamedSlot::writableName holds while its entry's writes take the
// checked way: an address no module passes (nor null, which a module may).
inline const char NOT_WRITABLE[1] = {};
struct NamedSlot {
    const char *name = nullptr; // the module's text as last passed
    uint32_t type = 0;
    MapSlot *slot = nullptr;
    // Once the slot's pending buffer is made and while the edit is open, for
    // a map of three floats per point: `name`, where its values and marks
    // are, and the slot's name (NOT_WRITABLE and null otherwise, which sends
    // the write the checked way).
    const char *writableName = NOT_WRITABLE;
    float *values = nullptr;
    uint8_t *marks = nullptr;
    NamedSlot *following = this; // the entry after this one, round to the first
    NamedSlot *preceding = this; // the entry before this one, round to the last
    // A copy of the slot's name, NUL included, when it fits (names that do
    // not take the checked way); compared here so that the short way keeps
    // to the registers a call may use freely.
    char text[SHORT_NAME] = {};
};
constexpr std::size_t NAMED_SLOTS = 16; // beyond that, entries are reused in turn
constexpr std::size_t MAX_VALUE_COPY = 3; // module value buffers are three floats

// Where a map's values are, for the reads of one map point after point: the
// points below `count` have a value slot and a presence mark (none when there
// is no map). Valid while the object's maps stay where they are: for an edit,
// its whole life; for a view, until a kept edit moves the maps (which makes
// the views forget them).
struct HeldValues {
    const float *values = nullptr;
    const uint8_t *present = nullptr;
    std::size_t count = 0;
    std::size_t dim = 0;
    std::size_t count3 = 0; // `count` for a map of three floats per point (the reads' short way), else 0
    const VertexMap *held = nullptr; // a map in the compact form, read through its table (count 0)
};

// A map handle that mesh views read: one a view found, or one an edit's
// selection for reading handed out (a handle of the run is good with every
// view of the run, as the modeller's are). When a kept edit moves the maps,
// the host forgets where their values were (none held), so that the next
// read finds the map again.
struct ViewMap {
    uint32_t type = 0;
    std::string name;
    HeldValues values;       // of the object's map of that type and name
    uint64_t generation = 0; // the host's map generation when `values` was found
};

struct EditState {
    MeshEdit edit{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0;       // the object's point count, which no edit changes
    uintptr_t idBase = 0;         // the identifier of point 0 (IdBase of the edit's sequence number)
    std::size_t recordIndex = 0;
    int selectionCode = 0;
    uint32_t build = 0;           // the host build when the edit began
    bool ended = false;
    bool lateUseReported = false;
    unsigned unofferedReported = 0; // operations reported as not offered by the build
    unsigned lostReported = 0;      // write operations whose lost write was reported (LostWrite)
    uint32_t garbageResults = 0;    // writes answered with garbage (FaultPlan::garbageWriteResults)

    std::vector<uint8_t> foregroundLayer; // per layer index: 1 when in the foreground
    int everyPointForeground = -1;        // 1 when every point is in a foreground layer; -1 not yet known

    PendingBuffer moves;             // positions, taken at the first move
    // Where the moves' positions and marks are once taken, while the edit is
    // open (null otherwise, which sends movePoint the checked way).
    float *movedValues = nullptr;
    uint8_t *movedMarks = nullptr;

    std::vector<std::unique_ptr<MapSlot>> slots;
    NamedSlot named[NAMED_SLOTS];    // setMapValue's slots by name address
    std::size_t namedCount = 0;      // entries in use
    NamedSlot *namedNext = named;    // the entry after the one found or made last
    std::size_t namedReuse = 0;      // the entry to reuse when all are in use
    MapSlot *readSlot = nullptr;
    HeldValues read;                 // where the values of readSlot's map are
    MapSlot *writeSlot = nullptr;
    // Once writeSlot's pending buffer is made and while the edit is open, for
    // a map of three floats per point: where its values and marks are (null
    // otherwise, which sends setSelectedMapValue the checked way).
    float *selectedValues = nullptr;
    uint8_t *selectedMarks = nullptr;
    MapSlot *lastSelected = nullptr; // what removeSelectedMap removes
    std::vector<std::unique_ptr<ViewMap>> readHandles; // what selectMapForRead gave, by map

    PointRecord info{};              // storage of pointInfo's answer

    bool countsKnown = false;
    int foregroundCount = 0;
    int selectedCount = 0;
    std::vector<uint32_t> listingOrder; // listing edits: selected first, then the others
    int scans = 0;                      // scans in progress
    bool orderBuilt = false;
    bool listingFirst = false;          // a listing edit presenting the selected points first

    // The roads taken, copied into the edit's record when it ends; the writes
    // by name are the map writes less those by selection.
    EditRoads roads;
    // Map writes are the run's fallible calls of most number: the edit counts
    // them itself and adds them to the run's counters only when it must (at
    // a write the fault plan refuses, at another fallible call, at its end).
    // While the plan refuses none of the edit's writes, a write's short way
    // costs one increment; while it does, every write takes the checked way.
    uint64_t mapWrites = 0;              // map write calls of the edit (both styles)
    uint64_t mapWritesCounted = 0;       // of which added to the run's counters
    uint64_t nextRefusal = UINT64_MAX;   // the value of mapWrites at the write to refuse
    std::size_t writablePoints = 0;      // the short ways' point limit: `points`, or 0 while a refusal is planned
};

struct ViewState {
    MeshView view{};
    Host::Impl *impl = nullptr;
    Object *object = nullptr;
    std::size_t points = 0; // the object's point count, which no edit changes
    bool released = false;
    bool lateUseReported = false;
    uint64_t positionReads = 0; // basePosition calls, added to the run's record at its end
    std::vector<std::unique_ptr<ViewMap>> maps;
};

} // namespace host
