/* Vertex map types and the identifiers that the host hands out. */
#ifndef PLATFORM_MAP_TYPES_H
#define PLATFORM_MAP_TYPES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define MAP_TYPE_CODE(a, b, c, d) \
    ((uint32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

#define MAP_TYPE_MORF 0x4D4F5246u /* 'MORF': relative morph, a displacement per point */
#define MAP_TYPE_SPOT 0x53504F54u /* 'SPOT': absolute morph, a position per point */

#define MORPH_DIMENSION 3 /* morph values are three floats */

/* A point of the mesh: opaque, handed out by the scans of a mesh edit and
 * valid for that edit and with the mesh view of the same run.
 * Given: opaque and pointer-sized, handed out by the scans, valid for one
 * edit and with the view of the same run.
 * Chosen: that it is never null, and what the value is (this project's host:
 * the edit's sequence number in the high 32 bits, the point's index + 1 in
 * the low). */
typedef struct HostPoint *PointId;

/* A vertex map as found by a mesh view or selected in a mesh edit: opaque.
 * Given: the view's null for a missing map. Chosen: the edit's null for a
 * map selected for reading that does not exist. */
typedef struct HostMap *MapHandle;

#ifdef __cplusplus
}
#endif

#endif
