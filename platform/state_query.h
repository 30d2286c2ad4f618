/* The modeller's state: layers, current object, selection mode, current map.
 * The record's layout is this project's. */
#ifndef PLATFORM_STATE_QUERY_H
#define PLATFORM_STATE_QUERY_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_STATE_QUERY "LWM: State Query 3"

#define STATE_LAYERS_FOREGROUND 1 /* layer code of layerList */
#define STATE_MODE_SELECTION    0 /* argument of mode: the selection mode */
#define STATE_SELECTION_POINTS  0 /* selection mode value in point mode */
#define STATE_VMAP_MORPH        2 /* kind of vmap: the current morph map */

/* Given: the four queries, their codes and answers (an empty list when there
 * is no layer, a null map when there is no current one, 0 in point mode).
 * Chosen: the null object name when there is no current object (given is
 * only that there may be none), and that *type is 0 when there is no current
 * map. */
typedef struct StateQueryService {
    /* Layer numbers of the layers of `layerCode`, as decimal text separated by
     * blanks, empty when there are none. `objectName` is null (the current object). */
    const char *(*layerList)(int layerCode, const char *objectName);
    /* Name of the current object, or null when there is none. */
    const char *(*object)(void);
    /* With STATE_MODE_SELECTION: the selection mode, STATE_SELECTION_POINTS in point mode. */
    int (*mode)(int which);
    /* Name of the current vertex map of `kind`, or null; its type goes to *type. */
    const char *(*vmap)(int kind, uint32_t *type);
} StateQueryService;

#ifdef __cplusplus
}
#endif

#endif
