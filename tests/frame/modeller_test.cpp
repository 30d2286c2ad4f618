// Where panels open.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "frame/modeller.h"
#include "frame/run.h"
#include "frame_fakes.h"

namespace {

#ifndef _WIN32
// Off Windows the desktop size is the host's.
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
#else
// The DLL centres on the client rectangle of the Windows desktop window,
// whatever size a host would tell.
TEST(CentrePanelPosition, CentresOnTheDesktopWindow)
{
    RECT rect;
    ASSERT_TRUE(GetClientRect(GetDesktopWindow(), &rect));
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    FakeHost host;
    host.offerDesktop = true;
    host.desktopWidth = width + 101;
    host.desktopHeight = height + 77;
    BeginModuleRun(FakeHost::Lookup);
    int x = 12345, y = 12345;
    CentrePanelPosition(&x, &y);
    EndModuleRun();
    EXPECT_EQ(x, (width - 320) >> 1);
    EXPECT_EQ(y, (height - 250) >> 1);
}
#endif

} // namespace
