/* Null-ended pointer lists (point identifiers or map names) and name lookups. */
#ifndef FRAME_LISTS_H
#define FRAME_LISTS_H

#include "frame/host_services.h"

/* A list of n + 1 pointer slots, slot n null; null after showing the error "err". */
void **AllocList(const MessageService *messages, int n);
/* The same without a message. */
void **AllocListSilent(int n);
/* Frees a list of either; null is allowed. */
void FreeList(void **list);

/* Index of the first entry equal to name, or 0 when none is (also for an empty list). */
int IndexOfName(const char *const *list, const char *name);

/* For each of the n names, its 1-based position among list entries 1 to count;
 * a null name gives 0; a name found nowhere leaves its index as it was. */
void MapNamesToIndices(const char *const *list, int count, const char *const *names, int *indices,
                       int n);

/* All 'MORF' map names with the entry to preselect; null (after a warning
 * "Not found VMap" or the error "err") when there are none or memory fails. */
const char **ListMorphMaps(const HostServices *services, const char *rememberedName, int *count,
                           int *index);

/* Appends at out[start] the names of the maps of `type` that hold a value on at
 * least one of the first pointCount points; sets the entry after them to null
 * and returns how many were appended. */
int ListMapsOnPoints(const SceneObjectsService *sceneObjects, MeshEdit *edit,
                     const PointId *points, int pointCount, const char **out, uint32_t type,
                     int mapCount, int start);

/* Name lists are pointer lists holding texts: n + 1 slots, slot n null, or
 * null (no message) when memory fails; FreeNameList takes null too. */
const char **AllocNameListSilent(int n);
void FreeNameList(const char **list);

#endif
