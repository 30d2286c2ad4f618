// Name lookups and list allocation of the module's core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/allocator.h"
#include "frame/lists.h"
#include "frame/run.h"
#include "frame_fakes.h"

namespace {

TEST(IndexOfName, FirstMatchOrZero)
{
    const char *maps[] = {"smile", "blink", "frown", "blink", nullptr};
    const char *empty[] = {nullptr};
    struct Case {
        const char *const *list;
        const char *name;
        int expected;
    } cases[] = {
        {maps, "smile", 0},  // the first entry
        {maps, "frown", 2},
        {maps, "blink", 1},  // the first of two equal entries
        {maps, "absent", 0}, // absent reads as the first entry
        {maps, "Smile", 0},  // exact comparison
        {empty, "smile", 0},
        {maps, nullptr, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexOfName(c.list, c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(MapNamesToIndices, SkipsEntryZeroAndLeavesUnfoundIndices)
{
    const char *list[] = {"-- None --", "jaw", "brow", "jaw", nullptr};
    const char *names[] = {"-- None --", "brow", nullptr, "missing", "jaw"};
    int indices[] = {7, 7, 7, 7, 7};
    MapNamesToIndices(list, 3, names, indices, 5);
    EXPECT_EQ(indices[0], 7); // entry 0 is never compared
    EXPECT_EQ(indices[1], 2);
    EXPECT_EQ(indices[2], 0); // a null name gives 0
    EXPECT_EQ(indices[3], 7); // not found: unchanged
    EXPECT_EQ(indices[4], 1); // the first of two equal entries
}

TEST(MapNamesToIndices, ComparesOnlyUpToCount)
{
    const char *list[] = {"-- None --", "a", "b", nullptr};
    const char *names[] = {"b"};
    int indices[] = {0};
    MapNamesToIndices(list, 1, names, indices, 1);
    EXPECT_EQ(indices[0], 0);
}

TEST(AllocList, NullEndedAndFreed)
{
    FakeHost host;
    BeginModuleRun(FakeHost::Lookup);
    void **list = AllocList(&FakeHost::messages, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list[3], nullptr);
    EXPECT_EQ(host.liveBlocks(), 1);
    FreeList(list);
    EXPECT_EQ(host.liveBlocks(), 0);
    EndModuleRun();
    EXPECT_TRUE(host.boxes.empty());
}

TEST(AllocList, FailureShowsErrOnlyWhenNotSilent)
{
    FakeHost host;
    host.failAllocation = 1;
    BeginModuleRun(FakeHost::Lookup);
    EXPECT_EQ(AllocList(&FakeHost::messages, 4), nullptr);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], "error: err");

    host.failAllocation = host.allocations + 1; // the next one
    EXPECT_EQ(AllocListSilent(4), nullptr);
    EXPECT_EQ(host.boxes.size(), 1u);
    EndModuleRun();
    EXPECT_EQ(host.liveBlocks(), 0);
}

TEST(Allocator, MonitorIsLookedUpOncePerRunAndForgottenAfter)
{
    FakeHost host;
    BeginModuleRun(FakeHost::Lookup);
    void *a = ModuleAlloc(8);
    void *b = ModuleAlloc(0); // a real block even for size 0
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(host.monitorLookups, 1);
    EXPECT_EQ(host.liveBlocks(), 2);
    ModuleFree(a);
    ModuleFree(b);
    ModuleFree(nullptr);
    EndModuleRun();
    EXPECT_EQ(host.liveBlocks(), 0);

    // Outside a run there is no monitor: nothing is reported or refused.
    host.failAllocation = host.allocations + 1;
    void *c = ModuleAlloc(8);
    EXPECT_NE(c, nullptr);
    ModuleFree(c);
    EXPECT_EQ(host.monitorLookups, 1);
    EXPECT_TRUE(host.live.empty());
}

TEST(Allocator, HostWithoutMonitorAllocatesPlainly)
{
    FakeHost host;
    host.offerMonitor = false;
    BeginModuleRun(FakeHost::Lookup);
    char *text = ModuleCopyTextKept("jaw");
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "jaw");
    ModuleFree(text);
    EndModuleRun();
    EXPECT_EQ(host.allocations, 0);
}

} // namespace
