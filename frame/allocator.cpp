// Every allocation of the module. When the run's host offers the allocation
// monitor, it is asked before each allocation and told of every block
// obtained and released; without it the allocator is plain malloc and free.
#include "frame/allocator.h"

#include <stdlib.h>
#include <string.h>

#include "frame/run.h"
#include "platform/allocation_monitor.h"

// The monitor of the current run, looked up at the run's first allocation.
static const AllocationMonitor *monitor = nullptr;
static bool monitorLooked = false;

void ModuleAllocatorNewRun(void)
{
    monitor = nullptr;
    monitorLooked = false;
}

static const AllocationMonitor *RunMonitor(void)
{
    if (!monitorLooked) {
        monitorLooked = true;
        GlobalLookupFunc global = CurrentRunLookup();
        monitor = global ? static_cast<const AllocationMonitor *>(
                               global(SERVICE_ALLOCATION_MONITOR, GLOBAL_USE_TRANSIENT))
                         : nullptr;
    }
    return monitor;
}

static void *Allocate(size_t size, int kept)
{
    const AllocationMonitor *watch = RunMonitor();
    if (watch && watch->allow && !watch->allow(size, kept))
        return nullptr;
    // malloc(0) may give null; every block the module asks for is real.
    void *block = malloc(size ? size : 1);
    if (block && watch && watch->allocated)
        watch->allocated(block, size, kept);
    return block;
}

void *ModuleAlloc(size_t size)
{
    return Allocate(size, 0);
}

void *ModuleAllocKept(size_t size)
{
    return Allocate(size, 1);
}

void ModuleFree(void *block)
{
    if (!block)
        return;
    const AllocationMonitor *watch = RunMonitor();
    if (watch && watch->released)
        watch->released(block);
    free(block);
}

char *ModuleCopyTextKept(const char *text)
{
    if (!text)
        return nullptr;
    size_t length = strlen(text);
    char *copy = static_cast<char *>(ModuleAllocKept(length + 1));
    if (copy)
        memcpy(copy, text, length + 1);
    return copy;
}
