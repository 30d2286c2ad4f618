/* Allocation monitor: an optional service through which a host watches and
 * limits the module's memory. A host that does not offer it (the lookup gives
 * null) leaves every allocation to the module alone.
 * Chosen as a whole, the project's own service: the modeller's interface
 * names none such; only this project's host offers it (for its tests), so a
 * command must work the same without it. */
#ifndef PLATFORM_ALLOCATION_MONITOR_H
#define PLATFORM_ALLOCATION_MONITOR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_ALLOCATION_MONITOR "Allocation Monitor"

typedef struct AllocationMonitor {
    /* Asked before every allocation; 0 makes it fail. `kept` is nonzero for
     * memory that outlives the run (remembered values). */
    int (*allow)(size_t size, int kept);
    /* Told of every block obtained and every block released. */
    void (*allocated)(void *block, size_t size, int kept);
    void (*released)(void *block);
} AllocationMonitor;

#ifdef __cplusplus
}
#endif

#endif
