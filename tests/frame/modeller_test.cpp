// Where panels open.
#include <gtest/gtest.h>

#include "frame/modeller.h"
#include "frame/run.h"
#include "frame_fakes.h"

namespace {

TEST(CentrePanelPosition, HalvesTheSpareRoomRoundingDown)
{
    struct Case {
        int width, height, x, y;
    } cases[] = {
        {1920, 1080, 800, 415},
        {321, 251, 0, 0},
        {319, 249, -1, -1}, // arithmetic shift: toward minus infinity
        {100, 100, -110, -75},
    };
    for (const Case &c : cases) {
        FakeHost host;
        host.offerDesktop = true;
        host.desktopWidth = c.width;
        host.desktopHeight = c.height;
        BeginModuleRun(FakeHost::Lookup);
        int x = 12345, y = 12345;
        CentrePanelPosition(&x, &y);
        EndModuleRun();
        EXPECT_EQ(x, c.x) << c.width;
        EXPECT_EQ(y, c.y) << c.height;
    }
}

#ifndef _WIN32
TEST(CentrePanelPosition, UnknownDesktopOpensAtTheCorner)
{
    FakeHost host;
    BeginModuleRun(FakeHost::Lookup); // no desktop metrics offered
    int x = 12345, y = 12345;
    CentrePanelPosition(&x, &y);
    EndModuleRun();
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}
#endif

} // namespace
