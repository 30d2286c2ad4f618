// Beginning the run's mesh edits, counting their writes against the fault plan, and the faults of misuse.
#include <algorithm>
#include <cstdint>
#include <string>

#include "host/edit/edit_helpers.h"
#include "host/edit/edit_state.h"
#include "host/service_guard.h"

namespace host {
namespace edits {

// Faults only on the first late use, since `reported` belongs to the caller and stays set, but
// answers false each time so that a check can return the result directly. `what` has to bring the
// opening parenthesis that the text closes here.
HOST_COLD bool ReportLateUse(Host::Impl &impl, bool &reported, const char *what, const char *operation)
{
    if (!reported) {
        reported = true;
        impl.fault(std::string(what) + operation + ")");
    }
    return false;
}

HOST_COLD bool ReportNotOffered(EditState *edit, uint32_t lastWithout, NewerOperation bit,
                                const char *operation)
{
    // One bit per operation, so an edit faults once for each operation its build does not offer,
    // however often it is called.
    if (!(edit->unofferedReported & bit)) {
        edit->unofferedReported |= bit;
        edit->impl->fault(NotOfferedFault(std::string("mesh edit ") + operation, edit->build, lastWithout));
    }
    return false;
}

HOST_COLD void ReportBadArgument(Host::Impl &impl, const char *operation, const char *what, int value)
{
    impl.fault(std::string("mesh edit ") + operation + " given " + what + " " + std::to_string(value));
}

HOST_COLD void ReportInvalidPoint(Host::Impl &impl, const char *user)
{
    impl.fault(std::string("invalid point identifier given to ") + user);
}

// Answers 1, the failure result of the write operations, so that callers can return it directly.
// Each lost write is counted, but only the first of each operation in an edit is put into words.
// An `index` of SIZE_MAX means that no point is concerned, as when a selection fails.
HOST_COLD int LostWrite(EditState *edit, WriteOperation operation, std::size_t index, const std::string &why)
{
    // Indexed by the bit position of the operation, so the order has to follow the WriteOperation
    // bits.
    static const char *const names[] = {"movePoint", "setMapValue", "selectMapForWrite", "setSelectedMapValue"};
    ++edit->roads.lostWrites;
    if (edit->lostReported & operation)
        return 1;
    edit->lostReported |= operation;
    unsigned bit = 0;
    // Ends only if `operation` is exactly one bit: 4 stops at bit 2, which names
    // selectMapForWrite.
    while ((1u << bit) != operation)
        ++bit;
    std::string text = std::string(LOST_WRITE_FAULT) + names[bit];
    if (index != SIZE_MAX)
        text += " of point " + std::to_string(index);
    edit->impl->fault(text + ": " + why);
    return 1;
}

HOST_COLD std::string MapText(uint32_t type, const char *name)
{
    std::string text = "'";
    // The four bytes of the type as characters, highest first: 0x41424344 gives 'ABCD'.
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((type >> shift) & 0xFFu);
    // A null name becomes empty quotes, because a refused write is described before its name is
    // checked.
    return text + "' \"" + (name ? name : "") + "\"";
}

HOST_COLD void CopyManyFloats(float *to, const float *from, std::size_t dim)
{
    std::memcpy(to, from, dim * sizeof(float));
}

namespace {

// Adds the edit's writes up to the `writes`-th, not yet counted, to the run's
// fallible-call counters.
void CountWrites(EditState *edit, uint64_t writes)
{
    Host::Impl &impl = *edit->impl;
    // Only the difference is added, so counting twice does no harm: with 10 writes of which 7 are
    // counted, 3 are added, and then none. `writes` must not be below mapWritesCounted, or the
    // unsigned subtraction wraps.
    const uint64_t uncounted = writes - edit->mapWritesCounted;
    impl.fallibleCallsOfKind[static_cast<int>(FallibleCall::MapWrite)] += static_cast<int>(uncounted);
    impl.fallibleCalls += static_cast<int>(uncounted);
    edit->mapWritesCounted = writes;
}

// With every write counted: the value of mapWrites at the next write that the
// fault plan refuses (its n-th map write, or its n-th fallible call of any kind).
void PlanRefusal(EditState *edit)
{
    const Host::Impl &impl = *edit->impl;
    const FaultPlan &plan = impl.host.faults();
    const int ofKind = impl.fallibleCallsOfKind[static_cast<int>(FallibleCall::MapWrite)];
    // UINT64_MAX stands for no refusal ahead; a plan number already reached leaves it so. With
    // refuseMapWrite 5 and 2 map writes counted, an edit at mapWrites 2 gets 5, its third write
    // from now. When both plan numbers lie ahead, the nearer one wins.
    edit->nextRefusal = UINT64_MAX;
    if (plan.refuseMapWrite > ofKind)
        edit->nextRefusal = edit->mapWrites + static_cast<uint64_t>(plan.refuseMapWrite - ofKind);
    if (plan.failFallibleCall > impl.fallibleCalls)
        edit->nextRefusal = std::min(edit->nextRefusal,
                                     edit->mapWrites + static_cast<uint64_t>(plan.failFallibleCall - impl.fallibleCalls));
    // A limit of 0 fails the index test of the short ways for every point, so each write goes the
    // checked way, where a refusal can be noticed.
    edit->writablePoints = edit->nextRefusal == UINT64_MAX ? edit->points : 0;
}

} // namespace

void FinishRecord(EditState *edit, EditRecord &record)
{
    // The run's counters must take in the last writes before the edit ends, as the next edit plans
    // its refusal from them.
    CountWrites(edit, edit->mapWrites);
    record.roads = edit->roads;
    record.roads.writesByName = edit->mapWrites - edit->roads.writesBySelection;
}

HOST_COLD bool RefuseMapWrite(EditState *edit)
{
    // The writes before this one (which MapWriteRefused counted already), then
    // this one as the run's fallible call it is.
    --edit->mapWrites;
    CountWrites(edit, edit->mapWrites);
    // Asked only once the earlier writes are in the counters, so that this write is judged by its
    // true place in the run.
    const bool refused = edit->impl->host.fallibleCallFails(FallibleCall::MapWrite);
    // Restores the count lowered above and marks this write as counted without CountWrites, which
    // would add it a second time. Entered at mapWrites 5, the function counts up to 4 and leaves
    // both values at 5.
    edit->mapWritesCounted = ++edit->mapWrites;
    // The counters have moved, so the next refusal and the short ways' limit are worked out
    // afresh.
    PlanRefusal(edit);
    if (refused)
        ++edit->roads.refusedWrites;
    return refused;
}

} // namespace edits

using namespace edits;

// Defined here, where the edit and view records are complete.
Host::Impl::Impl(Host &owner) : host(owner) {}
Host::Impl::~Impl() = default;

// Gives null when the edit is refused; otherwise the result lies inside an EditState that
// impl.edits owns until ForgetEditsAndViews. Each call leaves an EditRecord, refused or not. An
// unknown selection code is reported but does not stop the edit.
MeshEdit *BeginMeshEdit(Host::Impl &impl, int selectionCode)
{
    RunRecord &record = impl.record();
    // The commands begin their edits on the user's selection or as listings.
    if (selectionCode != EDIT_SELECT_USER && selectionCode != EDIT_SELECT_LISTING)
        ReportBadArgument(impl, "begin", "selection code", selectionCode);
    EditRecord entry;
    entry.selectionCode = selectionCode;
    entry.beginOrder = impl.nextOrder();
    // Raised before any refusal, so refused begins use up a number too: refuseEdit 2 refuses the
    // second call, and the third call's identifiers are built from 3.
    ++impl.editBegins;
    const FaultPlan &plan = impl.host.faults();
    if (plan.refuseAllEdits || plan.refuseEdit == impl.editBegins) {
        entry.refused = true;
        record.edits.push_back(entry);
        return nullptr;
    }
    if (impl.openEdit) {
        impl.fault("mesh edit begun while another is open (refused)");
        entry.refused = true;
        record.edits.push_back(entry);
        return nullptr;
    }
    record.edits.push_back(entry);

    auto state = std::make_unique<EditState>();
    EditState *edit = state.get();
    edit->impl = &impl;
    edit->object = &impl.editObject();
    edit->points = edit->object->pointCount();
    edit->idBase = IdBase(static_cast<uint64_t>(impl.editBegins));
    // An index, since a later push_back may move the records and leave a pointer dangling.
    edit->recordIndex = record.edits.size() - 1;
    edit->selectionCode = selectionCode;
    edit->listingFirst = selectionCode == EDIT_SELECT_LISTING && !impl.host.behaviour().listingInObjectOrder;
    edit->build = impl.host.state().build;
    edit->foregroundLayer = ForegroundLayerMarks(impl.host.state(), *edit->object);
    MeshEdit &mesh = edit->edit;
    mesh.state = edit;
    mesh.done = Guarded<EditDone>;
    mesh.pointCount = GuardedNoAllocation<EditPointCount>;
    mesh.pointScan = Guarded<EditPointScan>;
    mesh.fastPointScan = Guarded<EditFastPointScan>;
    mesh.pointInfo = GuardedNoAllocation<EditPointInfo>;
    mesh.pointPosition = GuardedNoAllocation<EditPointPosition>;
    mesh.movePoint = Guarded<EditMovePoint>;
    mesh.setMapValue = Guarded<EditSetMapValue>;
    mesh.selectMapForRead = Guarded<EditSelectMapForRead>;
    mesh.readMapValue = GuardedNoAllocation<EditReadMapValue>;
    mesh.selectMapForWrite = Guarded<EditSelectMapForWrite>;
    mesh.setSelectedMapValue = Guarded<EditSetSelectedMapValue>;
    mesh.removeSelectedMap = Guarded<EditRemoveSelectedMap>;
    // Has to follow the assignments above, as it replaces the five write entries among them.
    if (plan.garbageWriteResults)
        AnswerWritesWithGarbage(mesh);
    impl.openEdit = edit;
    // Moving the unique_ptr leaves the EditState where it is, so `edit`, mesh.state and the
    // pointers into its own `named` entries stay good.
    impl.edits.push_back(std::move(state));
    // Needs `points` and impl set. Until it runs, writablePoints is 0 and no map write can go the
    // short way.
    PlanRefusal(edit);
    return &edit->edit;
}

// Brings the run's counters up to date while an edit still holds uncounted writes; does nothing
// when none is open.
void CountOpenEditWrites(Host::Impl &impl)
{
    if (impl.openEdit)
        CountWrites(impl.openEdit, impl.openEdit->mapWrites);
}

// For use after the run's counters have changed outside the edit, which makes its nextRefusal
// stale. The open edit's writes must be counted first, as PlanRefusal measures from mapWrites.
void PlanOpenEditRefusal(Host::Impl &impl)
{
    if (impl.openEdit)
        PlanRefusal(impl.openEdit);
}

void CloseOpenEdits(Host::Impl &impl)
{
    for (auto &edit : impl.edits) {
        if (edit->ended)
            continue;
        impl.fault("mesh edit still open when the activation returned (discarded)");
        // Done before the pending buffers are released, so a discarded edit still leaves its
        // counts in the record.
        FinishRecord(edit.get(), impl.record().edits[edit->recordIndex]);
        // The state itself stays in impl.edits, so the module's MeshEdit still points at a live
        // record marked as ended.
        edit->ended = true;
        ReleasePending(edit.get());
    }
    impl.openEdit = nullptr;
}

void ForgetEditsAndViews(Host::Impl &impl)
{
    // The views' read counts live only in their states, so they are added up before these are
    // destroyed. Afterwards each MeshEdit and MeshView handed out dangles.
    for (const auto &view : impl.views)
        impl.record().viewPositions += view->positionReads;
    impl.edits.clear();
    impl.views.clear();
    impl.openEdit = nullptr;
}

} // namespace host
