// The host's services, called as a module would call them, between
// beginRun and finishRun.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

using support::ObjectBuilder;
using support::Vec3;

// Drops whatever an identifier carries about its edit and keeps the point's place in the whole
// object. Two edits give different identifiers for one point, so the scans below compare these
// indices rather than the identifiers.
uint32_t Index(PointId id) { return static_cast<uint32_t>(support::PointIndexOf(id)); }

// Layer 1: points 0-3, layer 2: point 4, layer 3: point 5.
host::Object MakeObject()
{
    // Many expected values below come from this layout. "smile" holds points 0 and 2, "pose" holds
    // point 1 and "frown" holds point 3; the other points have no value there, which is different
    // from a value of zero. "frown" stands last on purpose of order: among the 'MORF' maps it is
    // number 1, although "pose" and "colour" lie between it and "smile". Changing a point or a map
    // here shifts expectations in many tests.
    return ObjectBuilder()
        .fileName("/objects/box.lwo")
        .layer(1).points({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}})
        .layer(2).pivot(1, 2, 3).point(5, 5, 5)
        .layer(3).point(-1, -1, -1)
        .morf("smile", {{0, {0.5f, 0, 0}}, {2, {0, 0.25f, 0}}})
        .spot("pose", {{1, {9, 9, 9}}})
        .map(MAP_TYPE_CODE('R', 'G', 'B', ' '), "colour", {{0, {1, 1, 1}}})
        .morf("frown", {{3, {0, 0, -1}}})
        .build();
}

// Each test starts inside an open run, with layers 1 and 3 in the foreground. Points 0-3 and 5 are
// therefore what a foreground scan sees, and of the selected points 1, 3, 4 and 5 only 1, 3 and 5
// count there. A test that needs different host behaviour sets it on `h`, and may end this run and
// begin another.
struct HostTest : ::testing::Test {
    host::Host h;
    host::Object *object = nullptr;
    CommandContext *context = nullptr;

    void SetUp() override
    {
        // The object must be in the scene before points can be selected on it. The pointer refers
        // to the scene's own object, so the tests see what a kept edit does to it without fetching
        // it again.
        object = &h.scene().addObject(MakeObject());
        h.state().foregroundLayers = {1, 3};
        h.state().selectPoints(*object, {1, 3, 4, 5}); // 4 lies in a background layer
        h.beginRun();
        // The context is taken once the run is open. Begin and the tests' direct calls go through
        // this pointer.
        context = h.commandContext();
    }
    void TearDown() override
    {
        // Many tests end the run themselves through Finish, while one stopped early by a failed
        // ASSERT leaves it open. The check covers both without ending a run twice.
        if (h.running())
            h.finishRun();
    }

    template <typename T> T *Service(const char *name)
    {
        // The lookup gives an untyped pointer and the cast is unchecked, so T has to match the
        // service's name. The result is null for a withheld service. SERVICE_PRODUCT_INFO answers
        // with a packed number instead of an address, so it must not be fetched through this
        // helper.
        return static_cast<T *>(h.globalLookup()(name, GLOBAL_USE_TRANSIENT));
    }
    // The two zeros are the buffer sizes the host expects; anything else is recorded as a fault.
    // The result is null when the host refuses the edit, for instance while another one is open or
    // when the fault plan says so, hence the ASSERT after most calls.
    MeshEdit *Begin(int code = EDIT_SELECT_USER) { return context->beginEdit(context->data, 0, 0, code); }
    // The identifier of point `index` in the edit begun last.
    PointId Id(uint32_t index) const { return support::LastEditPointId(h.record(), index); }
    // Ends the run and gives its faults.
    std::vector<std::string> Finish()
    {
        // Ending the run comes first because the host adds faults at that moment, such as an edit
        // or undo group left open, or leaked blocks. Read earlier, the list would lack them. The
        // copy returned stays the same when a later run starts a new record.
        h.finishRun();
        return h.record().faults;
    }
};

// Collects the object indices in the order fastPointScan visits them. The callback is a plain
// function pointer and so cannot capture; the list and the limit travel through its data pointer
// instead. With the default of -1 the limit never equals the list's size, and the scan runs to its
// end.
std::vector<uint32_t> FastScan(MeshEdit *edit, int selectedOnly, int stopAfter = -1)
{
    struct Scan {
        std::vector<uint32_t> seen;
        int stopAfter;
    } scan{{}, stopAfter};
    edit->fastPointScan(
        edit->state,
        [](void *data, PointId point) {
            Scan *s = static_cast<Scan *>(data);
            s->seen.push_back(Index(point));
            // The comparison comes after the point is stored, so the point that stops the scan is
            // part of the result: a limit of 2 gives two indices, not one.
            return static_cast<int>(s->seen.size()) == s->stopAfter ? SCAN_STOP : SCAN_CONTINUE;
        },
        &scan, EDIT_LAYERS_FOREGROUND, selectedOnly);
    return scan.seen;
}

// The counterpart of FastScan for pointScan, whose callback gets a record with flags rather than a
// bare identifier. This scan takes no selected-only argument, so the flags in the result are what
// tells selected points from the others.
std::vector<std::pair<uint32_t, uint32_t>> SlowScan(MeshEdit *edit, int stopAfter = -1)
{
    struct Scan {
        std::vector<std::pair<uint32_t, uint32_t>> seen; // index, flags
        int stopAfter;
    } scan{{}, stopAfter};
    edit->pointScan(
        edit->state,
        [](void *data, const PointRecord *point) {
            Scan *s = static_cast<Scan *>(data);
            s->seen.emplace_back(Index(point->id), point->flags);
            // Here a plain nonzero result ends the scan. As in FastScan, the stopping point has
            // been stored already.
            return static_cast<int>(s->seen.size()) == s->stopAfter ? 1 : 0;
        },
        &scan, EDIT_LAYERS_FOREGROUND);
    return scan.seen;
}

// The edit does one of each kind of change: a move, a value in an existing map, a value that would
// create a map, and a removal. A discard has to drop them together, so the object is compared as a
// whole with a copy taken before the edit began.
TEST_F(HostTest, DiscardedEditLeavesTheObjectExactlyAsItWas)
{
    const host::Object before = *object;
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    const double moved[3] = {7, 8, 9};
    const float value[3] = {1, 2, 3};
    EXPECT_EQ(edit->movePoint(edit->state, Id(0), moved), 0);
    EXPECT_EQ(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 3, value), 0);
    EXPECT_EQ(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "new", 3, value), 0);
    // The map to remove is the one selected for reading, so this selection has to succeed before
    // removeSelectedMap means anything.
    ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "frown"));
    EXPECT_EQ(edit->removeSelectedMap(edit->state), 0);
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(support::SameObject(*object, before));
    EXPECT_TRUE(Finish().empty());
    // The counters tell what reached the object, not what was asked for. The calls above were
    // accepted with 0, yet count as nothing once the edit is discarded.
    EXPECT_EQ(h.record().pointsMoved, 0u);
    EXPECT_EQ(h.record().valuesWritten, 0u);
}

TEST_F(HostTest, AWriteNamingNoMapIsLostAndReported)
{
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    const float value[3] = {1, 2, 3};
    // Of type 0 too, as the edit's first write, before any map name is known.
    EXPECT_NE(edit->setMapValue(edit->state, Id(1), 0, nullptr, 3, value), 0);
    EXPECT_NE(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, nullptr, 3, value), 0);
    edit->done(edit->state, EDIT_KEEP, 0);
    // Reported once per edit and operation, every one counted.
    EXPECT_EQ(Finish(), std::vector<std::string>{"write lost: setMapValue of point 1: no map name given"});
    // Both calls failed within one edit, so the fault list has a single text, that of the first
    // call, while this counter still shows 2.
    EXPECT_EQ(h.record().edits[0].roads.lostWrites, 2u);
    EXPECT_EQ(h.record().valuesWritten, 0u);
}

// Each way a write is refused or lost is a fault naming the operation, the
// point and why: the module cannot see it.
TEST_F(HostTest, EveryWriteRefusedOrLostIsAFaultNamingIt)
{
    const float value[3] = {1, 2, 3};
    const double position[3] = {1, 2, 3};
    // The act must be a lambda without captures, since it is a plain function pointer; what it
    // needs comes in as arguments. The plan may be null, meaning that the host is left to refuse
    // the call by its own rules. The fault is compared in full, so a change of the host's wording
    // shows up here.
    struct Case {
        void (*act)(MeshEdit *, PointId, const float *, const double *);
        std::function<void(host::FaultPlan &)> plan;
        const char *fault;
    } cases[] = {
        {[](MeshEdit *e, PointId p, const float *v, const double *) {
             e->setMapValue(e->state, p, MAP_TYPE_MORF, "smile", 3, v);
         },
         [](host::FaultPlan &f) { f.refuseMapWrite = 1; },
         "write lost: setMapValue of point 2: refused by the fault plan, in 'MORF' \"smile\""},
        {[](MeshEdit *e, PointId p, const float *v, const double *) {
             // "smile" exists with dimension 3, so a dimension of 2 contradicts it and the write
             // is dropped rather than cut short.
             e->setMapValue(e->state, p, MAP_TYPE_MORF, "smile", 2, v);
         },
         nullptr, "write lost: setMapValue of point 2: dimension 2 given for 'MORF' \"smile\" of dimension 3"},
        {[](MeshEdit *e, PointId p, const float *, const double *) {
             e->setMapValue(e->state, p, MAP_TYPE_MORF, "smile", 3, nullptr);
         },
         nullptr, "write lost: setMapValue of point 2: no value given, for 'MORF' \"smile\""},
        {[](MeshEdit *e, PointId p, const float *v, const double *) {
             // No map of this name exists, so there is no dimension to contradict. What is tested
             // is the range for a new map: 1 to 16, with 40 outside it.
             e->setMapValue(e->state, p, MAP_TYPE_SPOT, "new", 40, v);
         },
         nullptr, "write lost: setMapValue of point 2: dimension 40 given for the new map 'SPOT' \"new\" (1 to 16)"},
        {[](MeshEdit *e, PointId p, const float *v, const double *) {
             // The arguments run name, type, dimension here, while setMapValue takes type, name,
             // dimension. The selection itself is not counted as a map write, so a plan refusing
             // the first map write hits the setSelectedMapValue that follows.
             e->selectMapForWrite(e->state, "smile", MAP_TYPE_MORF, 3);
             e->setSelectedMapValue(e->state, p, nullptr, v);
         },
         [](host::FaultPlan &f) { f.refuseMapWrite = 1; }, "write lost: setSelectedMapValue of point 2: refused by the fault plan"},
        {[](MeshEdit *e, PointId p, const float *v, const double *) { e->setSelectedMapValue(e->state, p, nullptr, v); },
         nullptr, "write lost: setSelectedMapValue of point 2: no map selected for writing"},
        {[](MeshEdit *e, PointId, const float *, const double *) {
             // The act stops at the selection. A value written after it would be lost as well and
             // raise the lost count above the 1 expected below. No point is involved yet, so the
             // fault's text names none.
             e->selectMapForWrite(e->state, "smile", MAP_TYPE_MORF, 3);
         },
         [](host::FaultPlan &f) { f.noWriteSelection = 1; },
         "write lost: selectMapForWrite: refused by the fault plan, for 'MORF' \"smile\""},
        {[](MeshEdit *e, PointId p, const float *, const double *) { e->movePoint(e->state, p, nullptr); }, nullptr,
         "write lost: movePoint of point 2: no position given"},
    };
    // The first case uses the run opened by SetUp. Finish closes it, so the later cases each begin
    // their own, with a new record; that is why edits[0] is the case's own edit each time.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        if (!h.running())
            h.beginRun();
        // Clearing comes before the case's plan, otherwise a refusal planned for an earlier case
        // could strike this one and add a second fault.
        h.faults().clear();
        if (c.plan)
            c.plan(h.faults());
        MeshEdit *edit = Begin();
        ASSERT_TRUE(edit);
        c.act(edit, Id(2), value, position);
        // The edit is kept, so the zero counts below show that the write was really lost and not
        // merely discarded with the edit.
        edit->done(edit->state, EDIT_KEEP, 0);
        EXPECT_EQ(Finish(), std::vector<std::string>{c.fault});
        EXPECT_EQ(h.record().edits[0].roads.lostWrites, 1u);
        EXPECT_EQ(h.record().valuesWritten, 0u);
        EXPECT_EQ(h.record().pointsMoved, 0u);
    }
}

// The fault plan's garbage results: every write answers nonzero (the
// selection for writing null) and still does its work.
TEST_F(HostTest, GarbageWriteResultsStillWrite)
{
    // The run of SetUp is closed first so that the plan is already in force when the new run
    // begins.
    h.finishRun();
    h.faults().garbageWriteResults = true;
    h.beginRun();
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    const float a[3] = {1, 2, 3};
    const double moved[3] = {7, 8, 9};
    EXPECT_NE(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 3, a), 0);
    // The answer is null although the selection worked: the next call writes into "made", and its
    // value is found in the object after the keep. A caller that took null for a failure would
    // give up a selection that stands.
    EXPECT_FALSE(edit->selectMapForWrite(edit->state, "made", MAP_TYPE_SPOT, 3));
    EXPECT_NE(edit->setSelectedMapValue(edit->state, Id(3), nullptr, a), 0);
    EXPECT_NE(edit->movePoint(edit->state, Id(0), moved), 0);
    edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "frown");
    EXPECT_NE(edit->removeSelectedMap(edit->state), 0);
    edit->done(edit->state, EDIT_KEEP, 0);
    // Misleading answers are not lost writes. Nothing is recorded as a fault, and the checks that
    // follow look at the object alone.
    EXPECT_TRUE(Finish().empty());
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 1, {1, 2, 3}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_SPOT, "made", 3, {1, 2, 3}));
    EXPECT_TRUE(support::PositionIs(*object, 0, {7, 8, 9}));
    EXPECT_FALSE(object->findMap(MAP_TYPE_MORF, "frown"));
}

TEST_F(HostTest, KeptEditAppliesMovesValuesNewAndRemovedMapsTogether)
{
    // "frown" is made the current morph because this edit removes it. The check of
    // currentMorphName further down depends on this starting point.
    h.state().setCurrentMorph(MAP_TYPE_MORF, "frown");
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    // Positions are given as doubles and stored as floats. The values are chosen so that rounding
    // matters: 0.1 has to come back as 0.1f, and 1e10 as 1e10f.
    const double moved[3] = {0.1, -2.5, 1e10};
    const float a[3] = {1, 2, 3}, b[3] = {-4, 5, 6};
    EXPECT_EQ(edit->movePoint(edit->state, Id(5), moved), 0);
    EXPECT_EQ(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 3, a), 0);
    EXPECT_NE(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 2, a), 0); // wrong dimension: lost
    EXPECT_TRUE(edit->selectMapForWrite(edit->state, "made", MAP_TYPE_SPOT, 3));
    EXPECT_EQ(edit->setSelectedMapValue(edit->state, Id(3), nullptr, b), 0);
    ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "frown"));
    EXPECT_EQ(edit->removeSelectedMap(edit->state), 0);
    // Nothing shows before the end.
    EXPECT_TRUE(support::PositionIs(*object, 5, {-1, -1, -1}));
    EXPECT_FALSE(object->findMap(MAP_TYPE_SPOT, "made"));
    ASSERT_TRUE(object->findMap(MAP_TYPE_MORF, "frown"));
    edit->done(edit->state, EDIT_KEEP, 0);

    EXPECT_TRUE(support::PositionIs(*object, 5, {0.1f, -2.5f, 1e10f}));
    // The flag is kept per layer. Point 5 is the single point of layer 3, which stands at place 2
    // in the list, so layer 1 at place 0 stays unmarked.
    EXPECT_TRUE(object->layers[2].pointsMoved);
    EXPECT_FALSE(object->layers[0].pointsMoved);
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 1, {1, 2, 3}));
    // Point 0 was not written. Its value has to survive a write to point 1 of the same map.
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 0, {0.5f, 0, 0}));
    EXPECT_TRUE(object->findMap(MAP_TYPE_MORF, "smile")->changed);
    // Only a map that received a value is marked: "pose" shares the object with the written maps
    // but was not touched.
    EXPECT_FALSE(object->findMap(MAP_TYPE_SPOT, "pose")->changed);
    ASSERT_TRUE(object->findMap(MAP_TYPE_SPOT, "made"));
    EXPECT_TRUE(object->findMap(MAP_TYPE_SPOT, "made")->changed);
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_SPOT, "made", 3, {-4, 5, 6}));
    EXPECT_TRUE(support::MapHasNoValue(*object, MAP_TYPE_SPOT, "made", 0));
    EXPECT_FALSE(object->findMap(MAP_TYPE_MORF, "frown"));
    // A new map goes behind the existing ones, so their order stays as it was apart from the
    // removed "frown".
    EXPECT_EQ(object->maps.back().name, "made");
    // The new morph map became current; removing the old current one did not leave it dangling.
    EXPECT_EQ(h.state().currentMorphName, "made");
    const std::vector<std::string> faults = Finish();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "write lost: setMapValue of point 1: dimension 2 given for 'MORF' \"smile\" of dimension 3");
    EXPECT_EQ(h.record().pointsMoved, 1u);
    // The two are point 1 of "smile" and point 3 of "made". The write with the wrong dimension and
    // the removed map are not counted.
    EXPECT_EQ(h.record().valuesWritten, 2u);
}

TEST_F(HostTest, AnEditShowsOnlyItsOwnWritesAfterEarlierEditsOnTheSameHost)
{
    // The first edit writes and moves everywhere, then is discarded; the
    // second writes a few values only, one map named through a buffer whose
    // text changes between two writes.
    const float a[3] = {9, 9, 9}, b[3] = {1, 2, 3}, c[3] = {4, 5, 6};
    const double far[3] = {50, 50, 50}, moved[3] = {2, 2, 2};
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    // The loop covers background point 4 too. Writes go by identifier, and the foreground setting,
    // which limits the scans, does not limit them; the empty fault list at the end confirms it.
    for (uint32_t i = 0; i < object->pointCount(); ++i) {
        edit->movePoint(edit->state, Id(i), far);
        edit->setMapValue(edit->state, Id(i), MAP_TYPE_MORF, "smile", 3, a);
        edit->setMapValue(edit->state, Id(i), MAP_TYPE_MORF, "frown", 3, a);
    }
    edit->done(edit->state, EDIT_DISCARD, 0);

    edit = Begin();
    ASSERT_TRUE(edit);
    // The buffer's address stays the same while its text goes from "smile" to "frown". A host that
    // recognised a map by the name's address instead of its text would put the second value into
    // "smile". Eight characters hold either name and its end.
    char name[8];
    std::strcpy(name, "smile");
    EXPECT_EQ(edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, name, 3, b), 0);
    std::strcpy(name, "frown");
    EXPECT_EQ(edit->setMapValue(edit->state, Id(0), MAP_TYPE_MORF, name, 3, c), 0);
    EXPECT_EQ(edit->setMapValue(edit->state, Id(3), MAP_TYPE_MORF, "made", 3, b), 0);
    EXPECT_EQ(edit->movePoint(edit->state, Id(2), moved), 0);
    edit->done(edit->state, EDIT_KEEP, 0);

    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 0, {0.5f, 0, 0}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 1, {1, 2, 3}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "smile", 2, {0, 0.25f, 0}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "frown", 0, {4, 5, 6}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "frown", 3, {0, 0, -1}));
    EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_MORF, "made", 3, {1, 2, 3}));
    // The discarded edit wrote nines to these points and the kept one did not. A value here would
    // mean that leftovers of the first edit had come through.
    for (uint32_t i : {3u, 4u, 5u})
        EXPECT_TRUE(support::MapHasNoValue(*object, MAP_TYPE_MORF, "smile", i));
    for (uint32_t i : {1u, 2u, 4u, 5u})
        EXPECT_TRUE(support::MapHasNoValue(*object, MAP_TYPE_MORF, "frown", i));
    const host::VertexMap *made = object->findMap(MAP_TYPE_MORF, "made");
    ASSERT_TRUE(made);
    for (uint32_t i = 0; i < object->pointCount(); ++i) {
        EXPECT_EQ(made->present[i] != 0, i == 3) << i;
        // Being marked absent is not enough: the numbers behind an absent value must be zero as
        // well. Leftovers of 9, 9, 9 would add up to 27.
        if (i != 3) {
            EXPECT_EQ(made->values[3 * i] + made->values[3 * i + 1] + made->values[3 * i + 2], 0.0f) << i;
        }
    }
    EXPECT_TRUE(support::PositionIs(*object, 2, {2, 2, 2}));
    EXPECT_TRUE(support::PositionIs(*object, 1, {1, 0, 0}));
    EXPECT_TRUE(support::PositionIs(*object, 5, {-1, -1, -1}));
    EXPECT_TRUE(Finish().empty());
    EXPECT_EQ(h.record().pointsMoved, 1u);
    // One value each in "smile", "frown" and "made". The twelve map writes of the discarded edit
    // are not in the count, although it covers the whole run.
    EXPECT_EQ(h.record().valuesWritten, 3u);
}

// The identifiers an edit's fast scan hands out, by object point index.
std::vector<PointId> ScannedIds(MeshEdit *edit, std::size_t points)
{
    // Starts with null for each point, so a point the scan does not visit keeps null. For the
    // object of these tests that is point 4, which lies in a background layer.
    std::vector<PointId> ids(points, nullptr);
    edit->fastPointScan(
        edit->state,
        [](void *data, PointId point) {
            std::vector<PointId> &by = *static_cast<std::vector<PointId> *>(data);
            // The scan decides which indices arrive, and the vector was sized by the caller. The
            // check keeps an index beyond that size from writing past the end.
            if (support::PointIndexOf(point) < by.size())
                by[support::PointIndexOf(point)] = point;
            return SCAN_CONTINUE;
        },
        &ids, EDIT_LAYERS_FOREGROUND, 0);
    return ids;
}

TEST_F(HostTest, AnEditRefusesAnotherEditsIdentifiersWhichTheViewsOfTheRunRead)
{
    // This edit serves only to obtain identifiers that are out of date by the time the second edit
    // begins. Both lists are filled by the same scan, so entry 2 names the same point in each,
    // with a different identifier.
    MeshEdit *listing = Begin(EDIT_SELECT_LISTING);
    ASSERT_TRUE(listing);
    const std::vector<PointId> old = ScannedIds(listing, object->pointCount());
    listing->done(listing->state, EDIT_DISCARD, 0);
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    const std::vector<PointId> ids = ScannedIds(edit, object->pointCount());
    ASSERT_TRUE(old[2] && ids[2]);
    EXPECT_NE(old[2], ids[2]);

    // Each operation first with the edit's own identifier (which also readies
    // its short way), then with one it did not give.
    const float value[3] = {1, 2, 3};
    const double to[3] = {4, 5, 6};
    double position[3];
    float read[3];
    // Both selections are needed before the table runs: readMapValue reads through the first and
    // setSelectedMapValue writes through the second. Without them those calls would fail for
    // another reason than the identifier.
    ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "smile"));
    ASSERT_TRUE(edit->selectMapForWrite(edit->state, "frown", MAP_TYPE_MORF, 3));
    // Brings six calls with different signatures to one shape, so that a single loop can test
    // them. What counts as refusal differs: 0 for the reading calls, and 1 for the writing ones,
    // where 0 means success.
    const struct {
        const char *operation;
        int (*call)(MeshEdit *, PointId, const float *, const double *, double *, float *);
        int refused; // what the call gives for an identifier it does not accept
    } cases[] = {
        {"pointInfo", [](MeshEdit *e, PointId p, const float *, const double *, double *, float *) {
             return e->pointInfo(e->state, p) ? 1 : 0; }, 0},
        {"pointPosition", [](MeshEdit *e, PointId p, const float *, const double *, double *at, float *) {
             // This call returns nothing, so its result is judged by the position. A refused
             // identifier yields zeros, while point 2 lies at (1, 1, 0) and so cannot be mistaken
             // for a refusal. The buffer still holds that position from the calls before, which
             // means the zeros must really be written.
             e->pointPosition(e->state, p, at);
             return at[0] == 0.0 && at[1] == 0.0 && at[2] == 0.0 ? 0 : 1; }, 0},
        {"movePoint", [](MeshEdit *e, PointId p, const float *, const double *t, double *, float *) {
             return e->movePoint(e->state, p, t); }, 1},
        {"setMapValue", [](MeshEdit *e, PointId p, const float *v, const double *, double *, float *) {
             return e->setMapValue(e->state, p, MAP_TYPE_MORF, "smile", 3, v); }, 1},
        {"setSelectedMapValue", [](MeshEdit *e, PointId p, const float *v, const double *, double *, float *) {
             return e->setSelectedMapValue(e->state, p, nullptr, v); }, 1},
        {"readMapValue", [](MeshEdit *e, PointId p, const float *, const double *, double *, float *r) {
             return e->readMapValue(e->state, p, r); }, 0},
    };
    std::vector<std::string> expected;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        EXPECT_NE(c.call(edit, ids[2], value, to, position, read), c.refused);
        EXPECT_NE(c.call(edit, ids[2], value, to, position, read), c.refused);
        // The previous edit's identifier, index + 1 alone and null.
        for (PointId foreign : {old[2], support::EditPointId(0, 2), static_cast<PointId>(nullptr)}) {
            EXPECT_EQ(c.call(edit, foreign, value, to, position, read), c.refused);
            // Unlike lost writes, which are reported once per edit and operation, each bad
            // identifier is reported. Six operations with three identifiers give 18 faults, in the
            // order of the calls, and the list is compared as a whole at the end.
            expected.push_back(std::string("invalid point identifier given to ") + c.operation);
        }
    }
    // The views read with the identifiers of every edit of the run, the ended one's too.
    SceneObjectsService *scene = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS);
    MeshView *view = scene->meshView(0, 0);
    ASSERT_TRUE(view);
    MapHandle smile = view->findMap(view, MAP_TYPE_MORF, "smile");
    ASSERT_TRUE(smile);
    // The edit is still open and has written 1, 2, 3 to this point of "smile", yet the view has to
    // show the object's own 0.25 for the old and the new identifier alike. The buffers start at -1
    // so that a call that wrote nothing would be noticed.
    for (PointId point : {old[2], ids[2]}) {
        float base[3] = {-1, -1, -1};
        view->basePosition(view, point, base);
        EXPECT_EQ(base[0], 1.0f);
        EXPECT_EQ(base[1], 1.0f);
        float got[3] = {-1, -1, -1};
        ASSERT_NE(view->mapValue(view, point, got, smile), 0);
        EXPECT_EQ(got[1], 0.25f);
    }
    view->release(view);
    edit->done(edit->state, EDIT_DISCARD, 0);
    // Equality with the list also shows that the view's reads with the ended edit's identifier
    // added no fault.
    EXPECT_EQ(Finish(), expected);
}

// An open edit collects its changes apart from the object. Reads through the edit and reads
// through a view both go to the unchanged object, and the new values appear in the view after the
// keep.
TEST_F(HostTest, ReadsInAnEditSeeTheObjectAsAtItsBegin)
{
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    const double moved[3] = {3, 3, 3};
    const float value[3] = {7, 7, 7};
    edit->movePoint(edit->state, Id(0), moved);
    edit->setMapValue(edit->state, Id(0), MAP_TYPE_MORF, "smile", 3, value);
    edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 3, value);
    edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "fresh", 3, value);

    double position[3];
    edit->pointPosition(edit->state, Id(0), position);
    EXPECT_EQ(position[0], 0.0);
    float read[3] = {-1, -1, -1};
    ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "smile"));
    // Point 0 had 0.5 at the begin and has been given 7 since. Reading 0.5 shows that the pending
    // value is not used.
    EXPECT_NE(edit->readMapValue(edit->state, Id(0), read), 0);
    EXPECT_EQ(read[0], 0.5f);
    EXPECT_EQ(edit->readMapValue(edit->state, Id(1), read), 0); // written, but not at the begin
    // The map "fresh" exists so far only as a pending write, so it cannot be selected for reading
    // in the edit that creates it.
    EXPECT_FALSE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "fresh"));

    SceneObjectsService *scene = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS);
    MeshView *view = scene->meshView(0, 0);
    ASSERT_TRUE(view);
    MapHandle smile = view->findMap(view, MAP_TYPE_MORF, "smile");
    ASSERT_TRUE(smile);
    EXPECT_EQ(view->mapValue(view, Id(1), read, smile), 0);
    float base[3];
    view->basePosition(view, Id(0), base);
    EXPECT_EQ(base[0], 0.0f);
    edit->done(edit->state, EDIT_KEEP, 0);
    // After the keep the view shows the new values.
    EXPECT_NE(view->mapValue(view, Id(1), read, smile), 0);
    EXPECT_EQ(read[0], 7.0f);
    // Asked again, the view hands back the same map, reading the same values;
    // a map the object lacks has no handle.
    EXPECT_EQ(view->findMap(view, MAP_TYPE_MORF, "smile"), smile);
    EXPECT_NE(view->mapValue(view, Id(1), read, smile), 0);
    EXPECT_EQ(read[0], 7.0f);
    EXPECT_FALSE(view->findMap(view, MAP_TYPE_MORF, "absent"));
    view->release(view);
    EXPECT_TRUE(Finish().empty());
    EXPECT_EQ(h.record().viewsTaken, 1);
    EXPECT_EQ(h.record().viewsReleased, 1);
}

TEST_F(HostTest, AMapSelectedForReadingInAnEditIsReadThroughAView)
{
    // The transforms list maps through the edit and read their values through
    // the mesh view with the edit's handle, as the modeller allows.
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    MapHandle smile = edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "smile");
    MapHandle pose = edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_SPOT, "pose");
    ASSERT_TRUE(smile && pose);
    // Selecting the same map again gives the same handle, so a handle may be compared to recognise
    // its map.
    EXPECT_EQ(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "smile"), smile);
    MeshView *view = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS)->meshView(0, 0);
    ASSERT_TRUE(view);
    float read[3] = {-1, -1, -1};
    EXPECT_NE(view->mapValue(view, Id(2), read, smile), 0);
    EXPECT_EQ(read[1], 0.25f);
    // Zero here means that the point has no value in "smile", not that the handle was rejected:
    // the same handle has just read point 2.
    EXPECT_EQ(view->mapValue(view, Id(1), read, smile), 0);
    EXPECT_NE(view->mapValue(view, Id(1), read, pose), 0);
    EXPECT_EQ(read[0], 9.0f);
    // A kept edit that adds a map moves the maps: the handle finds its map again.
    const float value[3] = {2, 2, 2};
    edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "smile", 3, value);
    edit->setMapValue(edit->state, Id(1), MAP_TYPE_MORF, "fresh", 3, value);
    edit->done(edit->state, EDIT_KEEP, 0);
    EXPECT_NE(view->mapValue(view, Id(1), read, smile), 0);
    EXPECT_EQ(read[0], 2.0f);
    // A released view reads nothing, whoever handed out the handle.
    view->release(view);
    // The call gives 0 and leaves a fault behind. That makes it the one fault expected below, as
    // the reads before the release are all in order.
    EXPECT_EQ(view->mapValue(view, Id(1), read, smile), 0);
    const std::vector<std::string> faults = Finish();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("after its release"), std::string::npos) << faults[0];
}

// The second argument of selectMapForRead is a handle obtained before, or null. The host checks
// that it is one it gave out in this run; which edit it came from does not matter.
TEST_F(HostTest, ASelectionForReadingTakesOnlyAPreviousHandleTheHostHandedOut)
{
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    MapHandle smile = edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, "smile");
    ASSERT_TRUE(smile);
    // A handle of the run is the host's own: taken as it stands, in its
    // edit and in a later one.
    EXPECT_TRUE(edit->selectMapForRead(edit->state, smile, MAP_TYPE_SPOT, "pose"));
    edit->done(edit->state, EDIT_DISCARD, 0);
    edit = Begin();
    ASSERT_TRUE(edit);
    EXPECT_TRUE(edit->selectMapForRead(edit->state, smile, MAP_TYPE_SPOT, "pose"));
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(Finish().empty());
    // The first edit made two selections, the first with null and the second with a handle. Null
    // does not count as a previous handle, hence 2 and 1.
    EXPECT_EQ(h.record().edits.front().roads.readSelections, 2);
    EXPECT_EQ(h.record().edits.front().roads.previousHandles, 1);
    EXPECT_EQ(h.record().edits.back().roads.previousHandles, 1);

    h.beginRun();
    context = h.commandContext();
    edit = Begin();
    ASSERT_TRUE(edit);
    // The address of a local variable is a real address that the host cannot have given out as a
    // handle, which makes it a sure example of an unknown one.
    int unknown = 0;
    edit->selectMapForRead(edit->state, reinterpret_cast<MapHandle>(&unknown), MAP_TYPE_MORF, "smile");
    edit->done(edit->state, EDIT_DISCARD, 0);
    const std::vector<std::string> faults = Finish();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults[0].find("previous handle the host never handed out"), std::string::npos) << faults[0];
    // The selection is still counted, both as a selection and as one with a previous handle. The
    // fault comes on top of the counts and does not replace them.
    EXPECT_EQ(h.record().edits.back().roads.readSelections, 1);
    EXPECT_EQ(h.record().edits.back().roads.previousHandles, 1);
}

// A view is released once: a second release is a host fault, and the view
// stays released (it reads nothing).
TEST_F(HostTest, AViewReleasedTwiceIsAFault)
{
    MeshView *view = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS)->meshView(0, 0);
    ASSERT_TRUE(view);
    view->release(view);
    view->release(view);
    EXPECT_EQ(Finish(), std::vector<std::string>{"mesh view released twice"});
    EXPECT_EQ(h.record().viewsTaken, 1);
    // The second release is reported but not counted, so the numbers of views taken and released
    // still agree.
    EXPECT_EQ(h.record().viewsReleased, 1);
}

TEST_F(HostTest, AViewReadsAMapThatAKeptEditGrewToTheObject)
{
    // A map read from a file may cover only the first points; a kept write
    // beyond them grows it, and a view that read it before reads the new values.
    host::VertexMap &smile = *object->findMap(MAP_TYPE_MORF, "smile");
    // Cuts the map to points 0-2: three points with three numbers each make nine values. Points
    // 3-5 then lie beyond its end. Asking for the spare capacity to be given back makes it likely
    // that growing the map moves its storage, which is the case the view has to cope with.
    smile.values.resize(3 * 3);
    smile.values.shrink_to_fit();
    smile.present.resize(3);
    smile.present.shrink_to_fit();
    SceneObjectsService *scene = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS);
    MeshView *view = scene->meshView(0, 0);
    ASSERT_TRUE(view);
    MapHandle handle = view->findMap(view, MAP_TYPE_MORF, "smile");
    ASSERT_TRUE(handle);
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    float read[3] = {-1, -1, -1};
    EXPECT_NE(view->mapValue(view, Id(0), read, handle), 0);
    // Point 5 is past the end of the shortened map. The view has to answer that there is no value,
    // without reading beyond the storage.
    EXPECT_EQ(view->mapValue(view, Id(5), read, handle), 0);
    const float value[3] = {1, 2, 3};
    EXPECT_EQ(edit->setMapValue(edit->state, Id(5), MAP_TYPE_MORF, "smile", 3, value), 0);
    edit->done(edit->state, EDIT_KEEP, 0);
    // A point the map covered before first: its value moved with the map.
    EXPECT_NE(view->mapValue(view, Id(0), read, handle), 0);
    EXPECT_EQ(read[0], 0.5f);
    // The handle was found while the map held three points. After the keep it has to reach point
    // 5, so neither the old length nor the old address may be used.
    EXPECT_NE(view->mapValue(view, Id(5), read, handle), 0);
    EXPECT_EQ(read[2], 3.0f);
    view->release(view);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, ScansVisitForegroundPointsInObjectOrder)
{
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_ALL), 5);
    // Four points are selected, but point 4 lies in a background layer and is left out, so the
    // count is 3 and agrees with the selected-only scan below.
    EXPECT_EQ(edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED), 3);
    EXPECT_EQ(FastScan(edit, 0), (std::vector<uint32_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(FastScan(edit, 1), (std::vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(FastScan(edit, 0, 2), (std::vector<uint32_t>{0, 1})); // SCAN_STOP
    EXPECT_EQ(FastScan(edit, 1, 1), (std::vector<uint32_t>{1}));
    using Seen = std::vector<std::pair<uint32_t, uint32_t>>;
    // The second number of each pair is the flags: 1 for a selected point and 0 otherwise.
    // Limiting the scan to three keeps the same beginning and adds nothing after point 2.
    EXPECT_EQ(SlowScan(edit), (Seen{{0, 0}, {1, 1}, {2, 0}, {3, 1}, {5, 1}}));
    EXPECT_EQ(SlowScan(edit, 3), (Seen{{0, 0}, {1, 1}, {2, 0}}));
    const PointRecord *record = edit->pointInfo(edit->state, Id(3));
    ASSERT_TRUE(record);
    EXPECT_EQ(record->flags, POINT_FLAG_SELECTED);
    EXPECT_EQ(record->position[1], 1.0);
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(Finish().empty());
}

// Selected points first, or in plain object order on a host that lists them so.
TEST_F(HostTest, ListingEditPresentsSelectedPointsFirst)
{
    MeshEdit *edit = Begin(EDIT_SELECT_LISTING);
    ASSERT_TRUE(edit);
    // Within the selected group and within the rest, the object's order is kept: 1, 3, 5 and then
    // 0, 2. A caller may not take the sequence of a listing edit for ascending indices.
    EXPECT_EQ(FastScan(edit, 0), (std::vector<uint32_t>{1, 3, 5, 0, 2}));
    EXPECT_EQ(FastScan(edit, 1), (std::vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(SlowScan(edit).front().first, 1u);
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(Finish().empty());
    EXPECT_TRUE(support::EditsWere(h.record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));

    // The behaviour is changed between two runs, and the second run then lists the same selection
    // in plain order. The selection of SetUp is still in force.
    h.behaviour().listingInObjectOrder = true;
    h.beginRun();
    context = h.commandContext();
    edit = Begin(EDIT_SELECT_LISTING);
    ASSERT_TRUE(edit);
    EXPECT_EQ(FastScan(edit, 0), (std::vector<uint32_t>{0, 1, 2, 3, 5}));
    EXPECT_EQ(SlowScan(edit).front().first, 0u);
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, BrokenEditAndUndoContractsAreHostFaults)
{
    // Each act breaks one rule and nothing else, because the loop expects exactly one fault with
    // exactly this text. The acts get the fixture itself, since they need Begin, Id and the
    // context.
    struct Case {
        const char *name;
        void (*act)(HostTest &);
        const char *fault;
    };
    const Case cases[] = {
        {"ended twice",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             e->done(e->state, EDIT_KEEP, 0);
             e->done(e->state, EDIT_KEEP, 0);
         },
         "mesh edit ended twice"},
        {"used after its end",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             e->done(e->state, EDIT_KEEP, 0);
             // The edit had no changes when it was kept. The move comes too late, so besides the
             // fault the object must be unchanged, which the loop checks.
             double p[3] = {1, 1, 1};
             e->movePoint(e->state, t.Id(0), p);
         },
         "mesh edit used after its end (movePoint)"},
        {"left open", [](HostTest &t) { t.Begin(); },
         "mesh edit still open when the activation returned (discarded)"},
        {"begun inside another",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             // The inner begin gives null and leaves the outer edit usable: it can still be ended
             // in order, and no second fault arises.
             EXPECT_FALSE(t.Begin());
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit begun while another is open (refused)"},
        {"command during an edit",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             // Looking a command up is allowed while an edit is open; carrying it out is not. The
             // refusal shows as a nonzero result as well as a fault.
             int code = t.context->lookupCommand(t.context->data, "POINT_MODE");
             EXPECT_NE(t.context->execute(t.context->data, code, 0, nullptr, 1, nullptr), 0);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "host command executed while a mesh edit is open (refused)"},
        {"bad point",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             double p[3];
             // The object's points are 0-5, so 6 is the first index past the end.
             e->pointPosition(e->state, t.Id(6), p);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "invalid point identifier given to pointPosition"},
        // Arguments the commands never pass are faults, answered with nothing.
        {"layer code",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             EXPECT_EQ(e->pointCount(e->state, 2, EDIT_COUNT_ALL), 0);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit pointCount given layer code 2"},
        {"count mode",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             EXPECT_EQ(e->pointCount(e->state, EDIT_LAYERS_FOREGROUND, 3), 0);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit pointCount given count mode 3"},
        {"scan layer code",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             int visited = 0;
             e->fastPointScan(
                 e->state, [](void *data, PointId) { return ++*static_cast<int *>(data), 0; }, &visited, 0, 0);
             EXPECT_EQ(visited, 0);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit fastPointScan given layer code 0"},
        {"end flags",
         [](HostTest &t) {
             MeshEdit *e = t.Begin();
             e->done(e->state, EDIT_DISCARD, 1);
         },
         "mesh edit done given selection flags 1"},
        {"selection code",
         [](HostTest &t) {
             // An unknown selection code is reported, but the edit is still given out. It has to
             // be ended as usual, otherwise a second fault for an open edit would follow.
             MeshEdit *e = t.context->beginEdit(t.context->data, 0, 0, 2);
             ASSERT_TRUE(e);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit begin given selection code 2"},
        {"buffers",
         [](HostTest &t) {
             MeshEdit *e = t.context->beginEdit(t.context->data, 1, 0, EDIT_SELECT_USER);
             ASSERT_TRUE(e);
             e->done(e->state, EDIT_DISCARD, 0);
         },
         "mesh edit begun with buffers 1, 0 (the commands pass 0, 0)"},
        {"nested undo",
         [](HostTest &t) {
             // The inner begin is reported and opens nothing, so a single undoEnd closes the outer
             // group. A second one would count as an end without a begin.
             t.context->undoBegin(t.context->data);
             t.context->undoBegin(t.context->data);
             t.context->undoEnd(t.context->data);
         },
         "undo group begun inside another"},
        {"undo end alone", [](HostTest &t) { t.context->undoEnd(t.context->data); },
         "undo group ended without being begun"},
        {"undo left open", [](HostTest &t) { t.context->undoBegin(t.context->data); },
         "undo group still open when the activation returned"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is taken anew for each case. Even the cases ending with EDIT_KEEP must leave
        // the object equal to it, since none of their edits holds a change.
        host::Object before = *object;
        if (!h.running())
            h.beginRun();
        c.act(*this);
        std::vector<std::string> faults = Finish();
        ASSERT_EQ(faults.size(), 1u) << h.record().faultText();
        EXPECT_EQ(faults[0], c.fault);
        EXPECT_TRUE(support::SameObject(*object, before));
    }
    // A balanced undo group around an edit is sound.
    h.beginRun();
    context->undoBegin(context->data);
    MeshEdit *e = Begin();
    e->done(e->state, EDIT_KEEP, 0);
    context->undoEnd(context->data);
    EXPECT_TRUE(Finish().empty());
    ASSERT_EQ(h.record().undo.size(), 2u);
    // Undo steps and edits share one running order, so they can be compared directly: the group
    // opens before the edit begins and closes after it ends.
    EXPECT_LT(h.record().undo[0].order, h.record().edits[0].beginOrder);
    EXPECT_GT(h.record().undo[1].order, h.record().edits[0].endOrder);
}

TEST_F(HostTest, NewerServicesAreFaultsOnBuildsThatLackThem)
{
    struct Case {
        const char *name;
        void (*act)(HostTest &, MeshEdit *);
        // The loop tries this build and the one after it. With 997, build 997 has to report the
        // call and do nothing, while 998 has to accept it.
        uint32_t lastWithout; // the last build without the service
    };
    const Case cases[] = {
        {"fastPointScan",
         [](HostTest &, MeshEdit *e) {
             EXPECT_EQ(e->fastPointScan(e->state, [](void *, PointId) { return 0; }, nullptr,
                                        EDIT_LAYERS_FOREGROUND, 0),
                       0);
         },
         997},
        {"pointPosition",
         [](HostTest &t, MeshEdit *e) {
             // The position is of no interest here and is not looked at. What counts is whether
             // the call is reported.
             double p[3] = {9, 9, 9};
             e->pointPosition(e->state, t.Id(1), p);
         },
         997},
        {"selectMapForWrite",
         [](HostTest &, MeshEdit *e) { e->selectMapForWrite(e->state, "made", MAP_TYPE_MORF, 3); }, 1447},
        {"setSelectedMapValue",
         [](HostTest &t, MeshEdit *e) {
             const float v[3] = {1, 1, 1};
             // Where offered, into a selected map (else the value is lost).
             if (t.h.state().build > 1447)
                 e->selectMapForWrite(e->state, "made", MAP_TYPE_MORF, 3);
             e->setSelectedMapValue(e->state, t.Id(0), nullptr, v);
         },
         1447},
        {"removeSelectedMap",
         [](HostTest &, MeshEdit *e) {
             // Selecting for reading exists on both builds tried, so the first fault on the older
             // one names the removal and not this call.
             e->selectMapForRead(e->state, nullptr, MAP_TYPE_MORF, "smile");
             e->removeSelectedMap(e->state);
         },
         1447},
        {"undoBegin",
         [](HostTest &t, MeshEdit *) {
             t.context->undoBegin(t.context->data);
             t.context->undoEnd(t.context->data);
         },
         1447},
    };
    for (const Case &c : cases) {
        for (uint32_t build : {c.lastWithout, c.lastWithout + 1}) {
            SCOPED_TRACE(std::string(c.name) + " on build " + std::to_string(build));
            // The copy has to be taken inside the inner loop: on the newer build the acts really
            // change the object, for example by adding "made" or removing "smile", and the next
            // case starts from that state.
            const host::Object before = *object;
            if (!h.running())
                h.beginRun();
            h.state().build = build;
            MeshEdit *edit = Begin();
            ASSERT_TRUE(edit);
            c.act(*this, edit);
            c.act(*this, edit); // reported once per edit
            edit->done(edit->state, EDIT_KEEP, 0);
            std::vector<std::string> faults = Finish();
            // On the newer build the calls do their work, so the object may differ from the copy
            // and the comparison below is skipped.
            if (build > c.lastWithout) {
                EXPECT_TRUE(faults.empty()) << h.record().faultText();
                continue;
            }
            ASSERT_FALSE(faults.empty());
            // The name is compared as text, since comparing two character pointers would compare
            // addresses. The undo calls belong to the command context, so their fault lacks the
            // words "mesh edit". Only the first fault is checked because an act may make more than
            // one call that the build lacks.
            EXPECT_EQ(faults[0], std::string(c.name == std::string("undoBegin") ? "" : "mesh edit ") + c.name +
                                     " called on host build " + std::to_string(build) + " (offered above build " +
                                     std::to_string(c.lastWithout) + " only)");
            // Not offered, so it did nothing.
            EXPECT_TRUE(support::SameObject(*object, before));
        }
    }
    // The older services stay on newer builds.
    h.beginRun();
    // The build is still 1448 from the last case, and some maps have changed by now. The checks
    // therefore rely on points alone, which none of the cases altered.
    MeshEdit *edit = Begin();
    EXPECT_EQ(SlowScan(edit).size(), 5u);
    EXPECT_TRUE(edit->pointInfo(edit->state, Id(0)));
    edit->done(edit->state, EDIT_DISCARD, 0);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, ServicesAnswerAndCanBeWithheld)
{
    const char *names[] = {SERVICE_MESSAGES,  SERVICE_STATE_QUERY, SERVICE_SCENE_OBJECTS,
                           SERVICE_PRODUCT_INFO, SERVICE_PANELS,   SERVICE_XPANELS,
                           SERVICE_ALLOCATION_MONITOR, SERVICE_DESKTOP_METRICS};
    for (const char *name : names)
        EXPECT_TRUE(h.globalLookup()(name, 0)) << name;
    EXPECT_FALSE(h.globalLookup()("No Such Service", 0));
    // This one service has no structure behind it: build and major version are packed into the
    // pointer's own bits. The answer must be read as a number and never followed as an address.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h.globalLookup()(SERVICE_PRODUCT_INFO, 0)),
              PRODUCT_INFO_WORD(host::DEFAULT_HOST_BUILD, host::DEFAULT_HOST_MAJOR));
    for (const char *name : names) {
        // Clearing first means that one service is withheld at a time, so a missing answer can be
        // put down to the name being tested.
        h.faults().clear();
        h.faults().withhold(name);
        EXPECT_FALSE(h.globalLookup()(name, 0)) << name;
    }
    // The record holds lookups that failed as well as those that were answered. The last entry is
    // the last withheld service, so it is marked as unanswered.
    EXPECT_TRUE(h.record().lookedUp("No Such Service"));
    EXPECT_FALSE(h.record().lookups.back().answered);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, StateQueryAndSceneObjectsDescribeTheCurrentObject)
{
    h.state().setCurrentMorph(MAP_TYPE_SPOT, "pose");
    StateQueryService *state = Service<StateQueryService>(SERVICE_STATE_QUERY);
    SceneObjectsService *scene = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS);
    // The numbers are the layers' own, in one text separated by a space, not their places in the
    // object's list.
    EXPECT_STREQ(state->layerList(STATE_LAYERS_FOREGROUND, nullptr), "1 3");
    EXPECT_STREQ(state->object(), "/objects/box.lwo");
    EXPECT_EQ(state->mode(STATE_MODE_SELECTION), 0);
    uint32_t type = 0;
    EXPECT_STREQ(state->vmap(STATE_VMAP_MORPH, &type), "pose");
    EXPECT_EQ(type, MAP_TYPE_SPOT);

    EXPECT_EQ(scene->objectCount(), 1);
    EXPECT_STREQ(scene->fileName(0), "/objects/box.lwo");
    EXPECT_EQ(scene->referenceName(0), nullptr);
    EXPECT_EQ(scene->fileName(1), nullptr);
    float pivot[3];
    // The layer is given by its place, counted from 0. Place 1 is the layer numbered 2, whose
    // pivot is (1, 2, 3), so the third number is 3.
    scene->pivot(0, 1, pivot);
    EXPECT_EQ(pivot[2], 3.0f);
    // Maps are counted and numbered within their type. "frown" is number 1 because "smile" is the
    // only 'MORF' map before it; number 2 is past the end and gives null.
    EXPECT_EQ(scene->mapCount(MAP_TYPE_MORF), 2);
    EXPECT_STREQ(scene->mapName(MAP_TYPE_MORF, 1), "frown");
    EXPECT_EQ(scene->mapName(MAP_TYPE_MORF, 2), nullptr);

    // Names handed out stay valid when a kept edit moves the maps in memory.
    const char *name = scene->mapName(MAP_TYPE_MORF, 0);
    MeshEdit *edit = Begin();
    for (int i = 0; i < 40; ++i) {
        float v[3] = {0, 0, 0};
        // The text passed as the name exists only until this statement ends, while the map is made
        // later, when the edit is kept. The host therefore has to take a copy of it. Forty new
        // maps are enough to make a growing list move.
        edit->setMapValue(edit->state, Id(0), MAP_TYPE_MORF, ("m" + std::to_string(i)).c_str(), 3, v);
    }
    edit->done(edit->state, EDIT_KEEP, 0);
    EXPECT_STREQ(name, "smile");

    // With no current object the queries answer null or 0 instead of describing the object that is
    // still in the scene, and asking is not a fault.
    h.state().currentObject = -1;
    EXPECT_EQ(state->object(), nullptr);
    EXPECT_EQ(scene->mapCount(MAP_TYPE_MORF), 0);
    EXPECT_EQ(scene->meshView(0, 0), nullptr);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, RefusedEditsAndMeshView)
{
    // The number picks which attempt fails, counted from 1. The first and third edits therefore
    // succeed and the second gives null.
    h.faults().refuseEdit = 2;
    MeshEdit *first = Begin();
    ASSERT_TRUE(first);
    first->done(first->state, EDIT_DISCARD, 0);
    EXPECT_FALSE(Begin());
    MeshEdit *third = Begin();
    ASSERT_TRUE(third);
    third->done(third->state, EDIT_DISCARD, 0);
    h.faults().refuseAllEdits = true;
    EXPECT_FALSE(Begin());
    h.faults().refuseMeshView = true;
    EXPECT_FALSE(Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS)->meshView(0, 0));
    EXPECT_TRUE(Finish().empty());
    // Refused attempts are recorded as well. Having no end, they carry -1 where the others have
    // the code they were ended with.
    EXPECT_TRUE(support::EditsWere(h.record(), {{1, EDIT_DISCARD}, {1, -1}, {1, EDIT_DISCARD}, {1, -1}}));
}

// The module asks with allow before it obtains a block, then reports it with allocated and later
// with released. The monitor counts the requests and tells blocks apart by address, which lets it
// find those not given back when the run ends.
TEST_F(HostTest, AllocationMonitorFailsTheNthAndFindsLeaks)
{
    h.faults().failAllocation = 2;
    AllocationMonitor *monitor = Service<AllocationMonitor>(SERVICE_ALLOCATION_MONITOR);
    // These variables lend their addresses and nothing else. The sizes reported for them are made
    // up and need not fit an int.
    int block1 = 0, block2 = 0, kept = 0;
    EXPECT_TRUE(monitor->allow(8, 0));
    monitor->allocated(&block1, 8, 0);
    EXPECT_FALSE(monitor->allow(8, 0));
    EXPECT_TRUE(monitor->allow(8, 0));
    monitor->allocated(&block2, 8, 0);
    // The last argument is 1 for a block meant to outlive the run. It is left out of the leak
    // count, which therefore speaks of one block of 8 bytes: `block2`.
    EXPECT_TRUE(monitor->allow(4, 1));
    monitor->allocated(&kept, 4, 1);
    monitor->released(&block1);
    std::vector<std::string> faults = Finish();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "module left 1 block(s), 8 bytes, unreleased (leak)");
    // Requests are counted, the refused one included: four calls of allow, of which the second
    // failed.
    EXPECT_EQ(h.record().allocations, 4u);
    EXPECT_EQ(h.record().failedAllocations, 1u);

    // A kept block may be released in a later run; an unknown one may not.
    h.beginRun();
    monitor->released(&kept);
    EXPECT_TRUE(h.record().faults.empty());
    monitor->released(&kept);
    EXPECT_EQ(Finish(), std::vector<std::string>{"module released a block it did not obtain"});
}

TEST_F(HostTest, SelectionCommandsSwitchModesAndSelectInBoxes)
{
    struct Case {
        const char *command;
        std::vector<CommandArgument> arguments;
        int mode;
        std::vector<uint8_t> selected; // points 0-5 after the command
        int result;
    };
    // The braces clear the whole argument before its type and value are set. Only the pointer to
    // the text is stored, so the text must outlive the call; the string literals used here do.
    auto text = [](const char *t) {
        CommandArgument a{};
        a.type = ARGUMENT_STRING;
        a.value.text = t;
        return a;
    };
    auto vec = [](double x, double y, double z) {
        CommandArgument a{};
        a.type = ARGUMENT_VECTOR;
        a.value.vector[0] = x;
        a.value.vector[1] = y;
        a.value.vector[2] = z;
        return a;
    };
    // The selection each case starts from, one entry per point: 1, 3, 4 and 5 are selected. A
    // command that must leave the selection alone is compared with this.
    const std::vector<uint8_t> initial = {0, 1, 0, 1, 1, 1};
    // For the box from (1, 1, 0) to (-1, 0, 0), x runs from -1 to 1 and y from 0 to 1, with z at
    // 0. Points 0-3 are inside, so CLEAR takes 1 and 3 out, while point 5 at z -1 stays selected.
    // VOLEXCL acts on what lies outside instead and clears point 5 alone. The last two cases are
    // malformed: they give 1 and leave both mode and selection untouched.
    const Case cases[] = {
        {"POINT_MODE", {}, 0, initial, 0},
        {"POLY_MODE", {}, 1, initial, 0},
        {"EDGE_MODE", {}, 2, initial, 0},
        {"SEL_POLYGON", {}, 1, initial, 0},
        // The far box of the frame's mode switch deselects nothing.
        {"SEL_POINT", {text("CLEAR"), text("VOLUME"), vec(1e4, 1e4, 1e4), vec(1e4, 1e4, 1e4)}, 0, initial, 0},
        // Inside, bounds included; corners in any order; background point 4 untouched.
        {"SEL_POINT", {text("CLEAR"), text("VOLUME"), vec(1, 1, 0), vec(-1, 0, 0)}, 0, {0, 0, 0, 0, 1, 1}, 0},
        {"SEL_POINT", {text("CLEAR"), text("VOLEXCL"), vec(0, 0, 0), vec(1, 1, 0)}, 0, {0, 1, 0, 1, 1, 0}, 0},
        {"SEL_POINT", {text("SET"), text("VOLUME"), vec(0, 0, 0), vec(1, 0, 0)}, 0, {1, 1, 0, 1, 1, 1}, 0},
        {"SEL_POINT", {text("CLEAR"), text("SIDEWAYS"), vec(0, 0, 0), vec(1, 0, 0)}, 1, initial, 1},
        {"SEL_POINT", {text("CLEAR")}, 1, initial, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command) + " with " + std::to_string(c.arguments.size()) + " arguments");
        // Mode and selection are reset for each case. Starting from mode 1 makes a switch to 0
        // visible, and also shows that a failing SEL_POINT does not switch.
        h.state().selectionMode = 1;
        h.state().selectPoints(*object, {1, 3, 4, 5});
        int code = context->lookupCommand(context->data, c.command);
        ASSERT_NE(code, COMMAND_UNKNOWN);
        EXPECT_EQ(context->execute(context->data, code, static_cast<int>(c.arguments.size()),
                                   c.arguments.data(), 1, nullptr),
                  c.result);
        EXPECT_EQ(h.state().selectionMode, c.mode);
        // Brings the stored list to one entry per point, with added entries at 0, so that the
        // comparison does not depend on how long the host keeps it.
        h.state().selected.resize(6);
        EXPECT_EQ(h.state().selected, c.selected);
        const host::CommandRecord &record = h.record().commands.back();
        EXPECT_EQ(record.name, c.command);
        ASSERT_EQ(record.arguments.size(), c.arguments.size());
        if (!c.arguments.empty()) {
            EXPECT_EQ(record.arguments[0].text, c.arguments[0].value.text);
        }
    }
    EXPECT_EQ(context->lookupCommand(context->data, "SEL_EDGE"), COMMAND_UNKNOWN);
    // A code the lookup never gave out is the caller's fault.
    EXPECT_NE(context->execute(context->data, 99, 0, nullptr, 1, nullptr), 0);
    // The two malformed SEL_POINT calls above failed with a result only. The code that was never
    // given out is the one fault of the run.
    EXPECT_EQ(Finish(), std::vector<std::string>{"host command executed with code 99, which the lookup never gave out"});

    // A host that numbers its commands from 0: POINT_MODE is 0, and runs.
    h.behaviour().commandCodesFromZero = true;
    h.beginRun();
    context = h.commandContext();
    h.state().selectionMode = 1;
    // Zero is a valid code on such a host, so a caller has to compare with the unknown code, here
    // -1, and must not treat 0 as not found.
    const int code = context->lookupCommand(context->data, "POINT_MODE");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(context->execute(context->data, code, 0, nullptr, 1, nullptr), 0);
    EXPECT_EQ(h.state().selectionMode, 0);
    EXPECT_EQ(h.record().commands.back().name, "POINT_MODE");
    EXPECT_EQ(context->lookupCommand(context->data, "SEL_EDGE"), -1);
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, MessagesAreRecordedWithTheirSecondLine)
{
    MessageService *messages = Service<MessageService>(SERVICE_MESSAGES);
    std::vector<std::string> seen;
    // The handler is called as well as the record being written, so the two are checked
    // separately: the texts in the record, the number of calls here.
    h.onMessage = [&](const host::MessageRecord &m) { seen.push_back(m.text); };
    messages->warning("Not found VMap", nullptr);
    messages->error("Found irregular VMap", "srcID");
    messages->info("done", nullptr);
    // The record puts the kind in front and joins a second line with a slash. Where the second
    // line was null, nothing is added.
    EXPECT_TRUE(support::MessagesWere(h.record(), {"warning: Not found VMap",
                                                   "error: Found irregular VMap / srcID", "info: done"}));
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(Finish().empty());
}

} // namespace

namespace {

// A value per point that no map of MakeObject holds.
Vec3 Written(uint32_t i) { return {float(i) + 10, float(i) * 2, -float(i)}; }

} // namespace

TEST_F(HostTest, KeptWritesToMostOrFewPointsKeepTheOtherValuesAndViewsFollow)
{
    // Points 0 and 2 of "smile" hold values before. Whether an edit writes
    // nearly all points or a few, the points it did not write keep what they
    // held, and a view found before the keep reads the new values after it.
    const std::string longName(60, 'x'); // too long for the writes' short way
    struct Case {
        const char *what;
        std::vector<uint32_t> written;
        bool longName;
    };
    const Case cases[] = {
        {"every point", {0, 1, 2, 3, 4, 5}, false},
        {"all but one that held a value", {0, 1, 3, 4, 5}, false},
        {"all but one, long name", {0, 1, 3, 4, 5}, true},
        {"a few", {1, 2}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A host of its own for each case, so buffers or counts left by one case cannot influence
        // the next. The fixture's host takes no part in this test.
        host::Host local;
        host::Object &o = local.scene().addObject(MakeObject());
        const std::string name = c.longName ? longName : "smile";
        if (c.longName) {
            o.addMap(MAP_TYPE_MORF, longName, 3);
            host::VertexMap &m = *o.findMap(MAP_TYPE_MORF, longName);
            // Gives the long-named map the same contents as "smile". With three numbers per point,
            // place 0 is x of point 0 and place 7 is 3 * 2 + 1, that is y of point 2. A value
            // counts only if `present` is set too.
            m.values[0] = 0.5f, m.present[0] = 1;
            m.values[7] = 0.25f, m.present[2] = 1;
        }
        local.state().foregroundLayers = {1, 2, 3};
        local.beginRun();
        CommandContext *ctx = local.commandContext();
        auto *scene = static_cast<SceneObjectsService *>(local.globalLookup()(SERVICE_SCENE_OBJECTS, 0));
        MeshView *view = scene->meshView(0, 0);
        ASSERT_TRUE(view);
        MapHandle handle = view->findMap(view, MAP_TYPE_MORF, name.c_str());
        ASSERT_TRUE(handle);
        // Identifiers come from the edit begun last on the local host, so this is called after an
        // edit has begun. After the edits it still gives those of the kept one, which the view
        // accepts.
        auto id = [&local](uint32_t i) { return support::LastEditPointId(local.record(), i); };
        float read[3];

        // Written twice over: a discarded edit first, whose buffers the kept one reuses.
        for (int code : {EDIT_DISCARD, EDIT_KEEP}) {
            MeshEdit *edit = ctx->beginEdit(ctx->data, 0, 0, EDIT_SELECT_USER);
            ASSERT_TRUE(edit);
            if (code == EDIT_DISCARD) { // the view reads the map before the kept edit moves it
                ASSERT_NE(view->mapValue(view, id(2), read, handle), 0);
            }
            for (uint32_t i : c.written) {
                // The discarded edit writes 99 throughout, a number that no expected value
                // contains, so any leftover would be seen. The kept one writes values that differ
                // by point: point 3 gets 13, 6, -3.
                Vec3 v = code == EDIT_KEEP ? Written(i) : Vec3{99, 99, 99};
                const float value[3] = {v[0], v[1], v[2]};
                ASSERT_EQ(edit->setMapValue(edit->state, id(i), MAP_TYPE_MORF, name.c_str(), 3, value), 0);
            }
            edit->done(edit->state, code, 0);
        }
        for (uint32_t i = 0; i < o.pointCount(); ++i) {
            bool wrote = std::find(c.written.begin(), c.written.end(), i) != c.written.end();
            // A written point has its new value; points 0 and 2 fall back on what the map held
            // before. The other unwritten points have no value at all, and the last choice given
            // here is not used for them.
            Vec3 want = wrote ? Written(i) : i == 0 ? Vec3{0.5f, 0, 0} : Vec3{0, 0.25f, 0};
            if (wrote || i == 0 || i == 2) {
                EXPECT_TRUE(support::MapValueIs(o, MAP_TYPE_MORF, name, i, want)) << i;
                ASSERT_NE(view->mapValue(view, id(i), read, handle), 0) << i;
                EXPECT_EQ(read[0], want[0]) << i;
                EXPECT_EQ(read[2], want[2]) << i;
            } else {
                EXPECT_TRUE(support::MapHasNoValue(o, MAP_TYPE_MORF, name, i)) << i;
                EXPECT_EQ(view->mapValue(view, id(i), read, handle), 0) << i;
            }
        }
        view->release(view);
        local.finishRun();
        EXPECT_TRUE(local.record().faults.empty()) << local.record().faultText();
        // The discarded edit wrote just as many values, but only those of the kept one are
        // counted.
        EXPECT_EQ(local.record().valuesWritten, c.written.size());
    }
}

TEST_F(HostTest, MapsMadeAfterOthersWereRemovedHoldNothingTheyDidNotWrite)
{
    // A map made on every point and then removed gives its storage to the
    // next maps the host makes; they show only their own values.
    SceneObjectsService *scene = Service<SceneObjectsService>(SERVICE_SCENE_OBJECTS);
    MeshView *view = scene->meshView(0, 0);
    ASSERT_TRUE(view);
    const float nine[3] = {9, 9, 9}, one[3] = {1, 2, 3};
    MeshEdit *edit = Begin();
    ASSERT_TRUE(edit);
    for (uint32_t i = 0; i < object->pointCount(); ++i)
        edit->setMapValue(edit->state, Id(i), MAP_TYPE_SPOT, "temporary", 3, nine);
    edit->done(edit->state, EDIT_KEEP, 0);
    MapHandle temporary = view->findMap(view, MAP_TYPE_SPOT, "temporary");
    ASSERT_TRUE(temporary);

    edit = Begin();
    ASSERT_TRUE(edit);
    // The removal is done in an edit of its own, after "temporary" has really become part of the
    // object and the view has a handle to it.
    ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_SPOT, "temporary"));
    EXPECT_EQ(edit->removeSelectedMap(edit->state), 0);
    edit->done(edit->state, EDIT_KEEP, 0);
    EXPECT_FALSE(object->findMap(MAP_TYPE_SPOT, "temporary"));
    float read[3];
    EXPECT_EQ(view->mapValue(view, Id(0), read, temporary), 0); // gone, not its old storage

    // Two maps are made one after the other, in separate edits, since the removed map's storage
    // could turn up in the second as well as in the first.
    for (const char *name : {"next", "after"}) {
        edit = Begin();
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->setMapValue(edit->state, Id(4), MAP_TYPE_SPOT, name, 3, one), 0);
        edit->done(edit->state, EDIT_KEEP, 0);
        const host::VertexMap *made = object->findMap(MAP_TYPE_SPOT, name);
        ASSERT_TRUE(made);
        // A new map covers the whole object at once, even when one point is written: six points
        // give 18 numbers and six marks.
        ASSERT_EQ(made->values.size(), 3 * object->pointCount());
        ASSERT_EQ(made->present.size(), object->pointCount());
        for (uint32_t i = 0; i < object->pointCount(); ++i) {
            EXPECT_EQ(made->present[i] != 0, i == 4) << name << " " << i;
            if (i != 4) {
                // A reused buffer that was not cleared would still hold the nines of "temporary",
                // which add up to 27 for a point.
                EXPECT_EQ(made->values[3 * i] + made->values[3 * i + 1] + made->values[3 * i + 2], 0.0f);
            }
        }
        EXPECT_TRUE(support::MapValueIs(*object, MAP_TYPE_SPOT, name, 4, {1, 2, 3}));
    }
    view->release(view);
    EXPECT_TRUE(Finish().empty());
    // Six values for "temporary" and one each for "next" and "after" give 8. Removing a map does
    // not take its values out of the count.
    EXPECT_EQ(h.record().valuesWritten, object->pointCount() + 2);
}

TEST_F(HostTest, AScanWhoseCallbackEndsTheEditStops)
{
    for (int code : {EDIT_SELECT_USER, EDIT_SELECT_LISTING}) {
        SCOPED_TRACE(code);
        MeshEdit *edit = Begin(code);
        ASSERT_TRUE(edit);
        struct Scan {
            MeshEdit *edit;
            int visits;
        } scan{edit, 0};
        edit->fastPointScan(
            edit->state,
            [](void *data, PointId) {
                Scan *s = static_cast<Scan *>(data);
                // The edit is ended on the second visit, but the callback still asks to continue.
                // The scan must notice by itself that its edit is over; otherwise it would go on
                // to the remaining three of the five foreground points.
                if (++s->visits == 2)
                    s->edit->done(s->edit->state, EDIT_DISCARD, 0);
                return SCAN_CONTINUE;
            },
            &scan, EDIT_LAYERS_FOREGROUND, 0);
        EXPECT_EQ(scan.visits, 2);
    }
    EXPECT_TRUE(Finish().empty());
}

TEST_F(HostTest, ListingOrderFollowsTheSelectionAtTheScan)
{
    // The counts are taken first; the selection then changes before the
    // scan (as a command run during the edit could change it).
    struct Case {
        const char *what;
        std::vector<uint32_t> selectedAtScan;
        std::vector<uint32_t> order;
    };
    // The last case is the hard one. Of 0, 2, 4 and 5 three lie in the foreground, just as many as
    // before, so a host that compared only the counts would miss the change and list the old
    // points first. When all foreground points are selected, the order is simply the object's.
    const Case cases[] = {
        {"fewer selected", {3}, {3, 0, 1, 2, 5}},
        {"more selected", {0, 1, 2, 3, 5}, {0, 1, 2, 3, 5}},
        {"as many, others", {0, 2, 4, 5}, {0, 2, 5, 1, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        h.state().selectPoints(*object, {1, 3, 4, 5});
        MeshEdit *edit = Begin(EDIT_SELECT_LISTING);
        ASSERT_TRUE(edit);
        // Asking for the count first lets the host work out the selection early. The scan after
        // the change must not rely on that result.
        EXPECT_EQ(edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED), 3);
        h.state().selectPoints(*object, c.selectedAtScan);
        EXPECT_EQ(FastScan(edit, 0), c.order);
        edit->done(edit->state, EDIT_DISCARD, 0);
    }
    EXPECT_TRUE(Finish().empty());
}
