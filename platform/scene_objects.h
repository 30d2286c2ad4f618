/* The objects of the scene, their vertex maps and a read-only mesh view.
 * The layouts of the records here are this project's. */
#ifndef PLATFORM_SCENE_OBJECTS_H
#define PLATFORM_SCENE_OBJECTS_H

#include <stdint.h>

#include "map_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_SCENE_OBJECTS "Scene Objects 4"

/* A read-only view of an object's mesh. */
/* Given: the base position (three floats), findMap's null for a missing map,
 * mapValue's nonzero when the point holds a value, and a release that a view
 * may lack (called only when offered). Chosen: `priv`;
 * that a view shows the object as the kept edits leave it, not an open
 * edit's writes (the commands read every value of a point before they write
 * any of it, so they hold on a host whose view shows such writes at once). */
typedef struct MeshView MeshView;
struct MeshView {
    void *priv; /* the host's own state */
    /* Releases the view. May be null: then the view needs no release. */
    void (*release)(MeshView *view);
    /* Base position of a point. */
    void (*basePosition)(MeshView *view, PointId point, float position[3]);
    /* The map of `type` named `name`, or null when there is none. */
    MapHandle (*findMap)(MeshView *view, uint32_t type, const char *name);
    /* The point's value in a found map into `value`; nonzero when the point has
     * one. The arguments in the order of the detailed operation table (point,
     * room for three floats, the map's handle); other lists name them in no
     * order. */
    int (*mapValue)(MeshView *view, PointId point, float *value, MapHandle map);
};

/* Given: the seven queries and their answers (a null file name when there is
 * none, a reference name that may be null, a null view when the host gives
 * none). Chosen: mapName's null for an index of no map; what object 0 and
 * layer 0 denote (this project's host: the current object, all its points),
 * and that map counts and names are the current object's. */
typedef struct SceneObjectsService {
    int (*objectCount)(void);
    /* File name of object `index`, or null when it has none. */
    const char *(*fileName)(int index);
    /* Reference name of object `index`, or null. */
    const char *(*referenceName)(int index);
    /* Pivot of a layer of an object. */
    void (*pivot)(int object, int layer, float pivot[3]);
    /* Number of vertex maps of `type` (chosen: of the current object). */
    int (*mapCount)(uint32_t type);
    /* Name of map `index` of `type`, in the host's order (chosen: of the
     * current object), or null (chosen). */
    const char *(*mapName)(uint32_t type, int index);
    /* [inside an activation] A mesh view of an object and layer, or null. */
    MeshView *(*meshView)(int object, int layer);
} SceneObjectsService;

#ifdef __cplusplus
}
#endif

#endif
