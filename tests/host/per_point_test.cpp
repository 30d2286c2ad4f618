// The host's per-point services allocate nothing: once an edit has made its
// pending buffers (at the first write of each map), moving points, writing and
// reading map values, scanning and reading through the mesh view cost no
// allocation however many points a command visits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

// Allocations made by the whole program while counting is on.
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

} // namespace

void *operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    if (void *block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

namespace {

constexpr uint32_t POINTS = 300;

struct Counter {
    long before = allocations;
    Counter() { counting = true; }
    long made()
    {
        counting = false;
        return allocations - before;
    }
};

int CountScan(void *data, PointId) { return ++*static_cast<int *>(data), SCAN_CONTINUE; }
int CountRecords(void *data, const PointRecord *) { return ++*static_cast<int *>(data), SCAN_CONTINUE; }

TEST(PerPointServices, AllocateNothingPerPoint)
{
    host::Host h;
    // The identifier of point `index` in the edit begun last.
    const auto Id = [&h](uint32_t index) { return support::LastEditPointId(h.record(), index); };
    support::ObjectBuilder builder;
    builder.layer(1);
    for (uint32_t i = 0; i < POINTS; ++i)
        builder.point(static_cast<float>(i), 0, 0);
    // Names longer than a short-string buffer, so that a temporary copy would show.
    const std::string names[3] = {"a relative morph with a long name", "another relative morph, long too",
                                  "a third relative morph of the object"};
    const std::string absolute = "an absolute morph with a long name";
    builder.morf(names[0], {{0, {1, 1, 1}}}).morf(names[1]).spot(absolute, {{1, {2, 2, 2}}});
    host::Object &object = h.scene().addObject(builder.build());
    h.state().foregroundLayers = {1};
    h.state().selectAll(object);
    h.beginRun();
    CommandContext *context = h.commandContext();
    auto *scene = static_cast<SceneObjectsService *>(h.globalLookup()(SERVICE_SCENE_OBJECTS, 0));
    ASSERT_TRUE(scene);

    for (int code : {EDIT_SELECT_USER, EDIT_SELECT_LISTING}) {
        SCOPED_TRACE(code);
        MeshEdit *edit = context->beginEdit(context->data, 0, 0, code);
        ASSERT_TRUE(edit);
        MeshView *view = scene->meshView(0, 0);
        ASSERT_TRUE(view);
        MapHandle viewed = view->findMap(view, MAP_TYPE_MORF, names[0].c_str());
        ASSERT_TRUE(viewed);
        // What an edit makes once: the pending buffers of moves and of each map
        // written, the slots of the maps selected, the listing order.
        const double moved[3] = {1, 2, 3};
        const float value[3] = {4, 5, 6};
        edit->movePoint(edit->state, Id(0), moved);
        for (const std::string &name : names)
            edit->setMapValue(edit->state, Id(0), MAP_TYPE_MORF, name.c_str(), 3, value);
        ASSERT_TRUE(edit->selectMapForWrite(edit->state, absolute.c_str(), MAP_TYPE_SPOT, 3));
        edit->setSelectedMapValue(edit->state, Id(0), nullptr, value);
        ASSERT_TRUE(edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, names[0].c_str()));
        int scanned = 0;
        edit->fastPointScan(edit->state, CountScan, &scanned, EDIT_LAYERS_FOREGROUND, 0);

        Counter counter;
        scanned = 0;
        edit->fastPointScan(edit->state, CountScan, &scanned, EDIT_LAYERS_FOREGROUND, 1);
        edit->pointScan(edit->state, CountRecords, &scanned, EDIT_LAYERS_FOREGROUND);
        int counted = edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED);
        float read[3];
        double position[3];
        for (uint32_t i = 0; i < POINTS; ++i) {
            edit->pointPosition(edit->state, Id(i), position);
            edit->pointInfo(edit->state, Id(i));
            edit->movePoint(edit->state, Id(i), position);
            for (const std::string &name : names) // map after map on each point
                edit->setMapValue(edit->state, Id(i), MAP_TYPE_MORF, name.c_str(), 3, value);
            edit->setSelectedMapValue(edit->state, Id(i), nullptr, value);
            edit->readMapValue(edit->state, Id(i), read);
            view->basePosition(view, Id(i), read);
            view->mapValue(view, Id(i), read, viewed);
        }
        EXPECT_EQ(counter.made(), 0);
        EXPECT_EQ(scanned, 2 * static_cast<int>(POINTS));
        EXPECT_EQ(counted, static_cast<int>(POINTS));
        edit->done(edit->state, EDIT_DISCARD, 0);
    }
    h.finishRun();
    EXPECT_TRUE(h.record().faults.empty()) << h.record().faultText();
}

} // namespace
