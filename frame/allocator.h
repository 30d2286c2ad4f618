/* The module's one allocator. Every allocation of the module goes through
 * here, so that a host offering the allocation monitor can count, watch and
 * fail them. */
#ifndef FRAME_ALLOCATOR_H
#define FRAME_ALLOCATOR_H

#include <stddef.h>

/* A block that the run frees before it returns; null on failure. */
void *ModuleAlloc(size_t size);
/* A block that outlives the run (remembered values); null on failure. */
void *ModuleAllocKept(size_t size);
/* Frees a block of either kind; null is allowed. */
void ModuleFree(void *block);
/* A kept copy of a text, or null on failure. */
char *ModuleCopyTextKept(const char *text);

/* Forgets the allocation monitor of the previous run; the next allocation
 * looks it up again through the run's lookup. Called by BeginModuleRun and
 * EndModuleRun. */
void ModuleAllocatorNewRun(void);

#endif
