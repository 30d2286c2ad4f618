/*
 * Plays the host for the frame's routines: Lookup hands out static service tables whose callbacks
 * carry no context argument, so they reach the fake through FakeHost::current. A FakeHost must
 * therefore be alive whenever one of these callbacks runs, as they do not check for null. Messages
 * are kept as text lines and allocations as map entries for a test to read.
 */
#include "frame_fakes.h"

#include <cstring>

FakeHost *FakeHost::current = nullptr;

namespace {

void Box(const char *kind, const char *text, const char *second)
{
    std::string line = std::string(kind) + ": " + text;
    if (second)
        line += std::string(" / ") + second;
    FakeHost::current->boxes.push_back(line);
}
void Info(const char *text, const char *second) { Box("info", text, second); }
void Error(const char *text, const char *second) { Box("error", text, second); }
void Warning(const char *text, const char *second) { Box("warning", text, second); }

int Allow(size_t, int)
{
    FakeHost *host = FakeHost::current;
    // The count rises before the comparison, so failAllocation 1 refuses the first request and 0
    // refuses none.
    return ++host->allocations != host->failAllocation;
}
void Allocated(void *block, size_t, int kept) { FakeHost::current->live[block] = kept != 0; }
void Released(void *block) { FakeHost::current->live.erase(block); }
const AllocationMonitor Monitor = {Allow, Allocated, Released};

void ClientSize(int *width, int *height)
{
    *width = FakeHost::current->desktopWidth;
    *height = FakeHost::current->desktopHeight;
}
const DesktopMetrics Desktop = {ClientSize};

} // namespace

const MessageService FakeHost::messages = {Info, Error, Warning};

void *FakeHost::Lookup(const char *name, int useCode)
{
    FakeHost *host = current;
    if (useCode != GLOBAL_USE_TRANSIENT || !host)
        return nullptr;
    if (std::strcmp(name, SERVICE_MESSAGES) == 0)
        return const_cast<MessageService *>(&messages);
    if (std::strcmp(name, SERVICE_ALLOCATION_MONITOR) == 0) {
        ++host->monitorLookups;
        return host->offerMonitor ? const_cast<AllocationMonitor *>(&Monitor) : nullptr;
    }
    // The word itself travels in the returned pointer; it is not an address.
    if (std::strcmp(name, SERVICE_PRODUCT_INFO) == 0)
        return reinterpret_cast<void *>(host->productWord);
    if (std::strcmp(name, SERVICE_DESKTOP_METRICS) == 0)
        return host->offerDesktop ? const_cast<DesktopMetrics *>(&Desktop) : nullptr;
    return nullptr;
}
