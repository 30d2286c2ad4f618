// The scene, the modeller state and the records of a run: what a test sets up before a run and reads after it.
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host/host.h"

namespace host {

// ---------------------------------------------------------------- scene, state

Object &Scene::addObject(Object object)
{
    // The object lives on the heap behind a unique_ptr, so the pointer listed in objects_ and the
    // returned reference stay valid when either container grows.
    owned_.push_back(std::make_unique<Object>(std::move(object)));
    objects_.push_back(owned_.back().get());
    return *owned_.back();
}

// Stores only the address and leaves ownership with the caller, so the object must outlive its
// place in the list.
void Scene::attachObject(Object &object) { objects_.push_back(&object); }

void Scene::clear()
{
    // The list of plain pointers goes first, so it never points at freed objects; references
    // handed out by addObject end here.
    objects_.clear();
    owned_.clear();
}

// Replaces the desktop size only when every lookup and call below succeeds; otherwise, and on
// other platforms, the members keep their initial values.
ModellerState::ModellerState()
{
#ifdef _WIN32
    // The module asks Windows for the desktop directly; the host agrees with
    // it. user32 is reached at run time so the host library needs no import of it.
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (user32) {
        using DesktopFunc = HWND(WINAPI *)(void);
        using RectFunc = BOOL(WINAPI *)(HWND, LPRECT);
        DesktopFunc desktop =
            reinterpret_cast<DesktopFunc>(reinterpret_cast<void *>(GetProcAddress(user32, "GetDesktopWindow")));
        RectFunc clientRect =
            reinterpret_cast<RectFunc>(reinterpret_cast<void *>(GetProcAddress(user32, "GetClientRect")));
        RECT rect;
        // The order matters: both pointers are tested before either is called, and rect is
        // uninitialised until the call succeeds.
        if (desktop && clientRect && clientRect(desktop(), &rect)) {
            desktopWidth = rect.right - rect.left;
            desktopHeight = rect.bottom - rect.top;
        }
        // Balances LoadLibraryA; desktop and clientRect must not be called after this.
        FreeLibrary(user32);
    }
#endif
}

void ModellerState::setCurrentMorph(uint32_t type, const std::string &name)
{
    currentMorphType = type;
    currentMorphName = name;
}

void ModellerState::clearCurrentMorph()
{
    currentMorphType = 0;
    currentMorphName.clear();
}

// Sized by the point count at the time of the call, so points added later have no entry.
void ModellerState::selectAll(const Object &object) { selected.assign(object.pointCount(), 1); }

// Leaves no entries at all rather than zeros, so code that indexes by point must check the size
// first.
void ModellerState::selectNone() { selected.clear(); }

// Replaces the earlier selection. With 4 points, the list {1, 1, 9} gives 0, 1, 0, 0: duplicates
// are harmless and numbers past the end are skipped.
void ModellerState::selectPoints(const Object &object, const std::vector<uint32_t> &points)
{
    selected.assign(object.pointCount(), 0);
    for (uint32_t point : points)
        if (point < selected.size())
            selected[point] = 1;
}

// ---------------------------------------------------------------- records

const char *MessageKindName(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Info: return "info";
    case MessageKind::Error: return "error";
    case MessageKind::Warning: return "warning";
    }
    // Reached only by a value outside the cases above.
    return "?";
}

// The pointers lead into messages, so they hold only while this record lives and that container is
// not changed.
std::vector<const MessageRecord *> RunRecord::messagesOf(MessageKind kind) const
{
    std::vector<const MessageRecord *> found;
    for (const MessageRecord &message : messages)
        if (message.kind == kind)
            found.push_back(&message);
    return found;
}

// Compares the whole text exactly and ignores any second text.
bool RunRecord::hasMessage(MessageKind kind, const std::string &text) const
{
    for (const MessageRecord &message : messages)
        if (message.kind == kind && message.text == text)
            return true;
    return false;
}

// An error with texts A and B becomes the line "error: A / B"; hasSecond decides, so an empty
// second text still gets its slash.
std::string RunRecord::messageText() const
{
    std::string text;
    for (const MessageRecord &message : messages) {
        text += MessageKindName(message.kind);
        text += ": " + message.text;
        if (message.hasSecond)
            text += " / " + message.second;
        text += "\n";
    }
    return text;
}

// Searching backwards from position 0 can match only at the start, which makes this a prefix test.
bool IsLostWriteFault(const std::string &fault) { return fault.rfind(LOST_WRITE_FAULT, 0) == 0; }

std::string RunRecord::faultText() const
{
    std::string text;
    for (const std::string &fault : faults)
        text += fault + "\n";
    return text;
}

namespace {

// Which of two roads were taken: none, the first, the second or both.
template <typename Kind> Kind Taken(uint64_t first, uint64_t second, Kind none, Kind one, Kind other, Kind both)
{
    // Only zero or nonzero counts: 3 and 0 give one, 0 and 2 give other, 3 and 2 give both.
    return first ? (second ? both : one) : (second ? other : none);
}

} // namespace

const char *ScanKindName(ScanKind kind)
{
    switch (kind) {
    case ScanKind::None: return "none";
    case ScanKind::PointRecords: return "point records";
    case ScanKind::Fast: return "fast";
    case ScanKind::Both: return "both";
    }
    return "?";
}

const char *WriteStyleName(WriteStyle style)
{
    switch (style) {
    case WriteStyle::None: return "none";
    case WriteStyle::ByName: return "by name";
    case WriteStyle::BySelection: return "by selection";
    case WriteStyle::Both: return "both";
    }
    return "?";
}

const char *PositionLookupName(PositionLookup kind)
{
    switch (kind) {
    case PositionLookup::None: return "none";
    case PositionLookup::InfoRecord: return "information record";
    case PositionLookup::PositionQuery: return "position query";
    case PositionLookup::Both: return "both";
    }
    return "?";
}

ScanKind EditRoads::scan() const
{
    // All four results share one type, so swapping them would still compile; their order must
    // follow that of the two counts.
    return Taken(static_cast<uint64_t>(pointScans), static_cast<uint64_t>(fastScans), ScanKind::None,
                 ScanKind::PointRecords, ScanKind::Fast, ScanKind::Both);
}

WriteStyle EditRoads::write() const
{
    return Taken(writesByName, writesBySelection, WriteStyle::None, WriteStyle::ByName, WriteStyle::BySelection,
                 WriteStyle::Both);
}

PositionLookup EditRoads::position() const
{
    return Taken(infoRecords, positionQueries, PositionLookup::None, PositionLookup::InfoRecord,
                 PositionLookup::PositionQuery, PositionLookup::Both);
}

std::string EditRoads::text() const
{
    // Fast scans and writes by name alone read "scan fast, write by name, position none".
    return std::string("scan ") + ScanKindName(scan()) + ", write " + WriteStyleName(write()) + ", position " +
           PositionLookupName(position());
}

bool RunRecord::lookedUp(const std::string &service) const
{
    for (const LookupRecord &lookup : lookups)
        if (lookup.name == service)
            return true;
    return false;
}

} // namespace host
