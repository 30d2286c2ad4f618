// A minimal host for the frame's pure routines: a global lookup offering the
// message service, the allocation monitor, the product word and the desktop
// metrics, recording what the module does with them. One at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/plugin.h"

struct FakeHost {
    std::vector<std::string> boxes;  // "error: TEXT" / "warning: TEXT" / "info: TEXT"
    std::map<void *, bool> live;     // blocks allocated and not released, with their kept flag
    int allocations = 0;             // allocations the monitor allowed or refused, counted from 1
    int failAllocation = 0;          // this allocation is refused (0: none)
    int monitorLookups = 0;
    bool offerMonitor = true;
    uintptr_t productWord = PRODUCT_INFO_WORD(2000, 11);
    bool offerDesktop = false;
    int desktopWidth = 0, desktopHeight = 0;

    FakeHost() { current = this; }
    ~FakeHost() { current = nullptr; }
    int liveBlocks() const { return static_cast<int>(live.size()); }

    static FakeHost *current;
    static const MessageService messages;
    static void *Lookup(const char *name, int useCode);
};
