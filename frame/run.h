/* The frame's part of every activation: what the module keeps of the host
 * for the length of one run (the global lookup, for the allocator and the
 * desktop metrics). The server table wraps every driver in these calls. */
#ifndef FRAME_RUN_H
#define FRAME_RUN_H

#include "platform/plugin.h"

void BeginModuleRun(GlobalLookupFunc global);
void EndModuleRun(void);

/* The global lookup of the run in progress, or null outside a run. */
GlobalLookupFunc CurrentRunLookup(void);

#endif
