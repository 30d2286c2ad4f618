// The global lookup of the run in progress, kept for the helpers that have no
// other way to reach the host (the allocator, the desktop metrics).
#include "frame/run.h"

#include "frame/allocator.h"

static GlobalLookupFunc runLookup = nullptr;

void BeginModuleRun(GlobalLookupFunc global)
{
    runLookup = global;
    ModuleAllocatorNewRun();
}

void EndModuleRun(void)
{
    runLookup = nullptr;
    ModuleAllocatorNewRun();
}

GlobalLookupFunc CurrentRunLookup(void)
{
    return runLookup;
}
