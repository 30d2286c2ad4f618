/* Mesh edits: the only way a command changes the mesh. An edit ends with
 * EDIT_KEEP, which keeps its changes, or EDIT_DISCARD, which discards them.
 * The layouts of the records here are this project's (MeshEdit's field order
 * and `state`; PointRecord beyond its identifier, flags and position).
 *
 * Given: the codes below, the operations and their arguments (in the order
 * the detailed operation tables give, where they give one: selectMapForRead's
 * previous handle, type, name; elsewhere the order is ours), the build
 * gates in the tags, the callbacks' results (0 goes on; SCAN_STOP stops a
 * fast scan), pointCount's counts, readMapValue's nonzero when the point
 * holds a value, and that setMapValue creates a missing map.
 * Chosen for this project's host (the modeller's interface gives no more):
 * - that an edit sees the mesh as it was when it began and its changes take
 *   effect together at its end (reads never show the edit's own writes), and
 *   that scans visit the foreground points in object order
 *   (this project's host presents a listing edit's selected ones first, or
 *   every point in object order; the commands gather the selected points
 *   there, so they hold on either kind of host);
 * - the result types of the writes and of the selection for writing (the
 *   interface gives them none: their effect is what a caller relies on; this
 *   project's host answers nonzero for a write it did not do, and null for a
 *   map it did not select, and reports either as a host fault). The commands
 *   never read them;
 * - selectMapForRead's null for a map that does not exist (the commands pass
 *   over such a map). */
#ifndef PLATFORM_MESH_EDIT_H
#define PLATFORM_MESH_EDIT_H

#include <stdint.h>

#include "map_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define EDIT_SELECT_USER    1      /* begin code: the user's selection */
#define EDIT_SELECT_LISTING 0x8001 /* begin code: the read-only listing edits */

#define EDIT_KEEP    0 /* end code: keep the changes */
#define EDIT_DISCARD 4 /* end code: discard them */

#define EDIT_LAYERS_FOREGROUND 1 /* layer code: the foreground layers */
#define EDIT_COUNT_ALL         0 /* pointCount mode: every point */
#define EDIT_COUNT_SELECTED    1 /* pointCount mode: the selected points */

#define SCAN_CONTINUE 0 /* scan callback result: go on */
#define SCAN_STOP     4 /* fast scan callback result: stop the scan */

#define POINT_FLAG_SELECTED 1u /* bit 0 of PointRecord.flags */

/* What the older point scan hands its callback for each point. */
typedef struct PointRecord {
    PointId id;         /* the point */
    void *layer;        /* host's layer of the point */
    uint32_t flags;     /* POINT_FLAG_SELECTED when selected */
    uint32_t reserved;  /* 0 */
    double position[3]; /* position as the edit sees it */
} PointRecord;

typedef int (*PointScanFunc)(void *data, const PointRecord *point);
typedef int (*FastPointScanFunc)(void *data, PointId point);

typedef struct MeshEdit MeshEdit;
struct MeshEdit {
    void *state; /* the host's own state; passed back to every operation */

    /* [once per edit] Ends the edit with EDIT_KEEP or EDIT_DISCARD; `selectionFlags` is 0.
     * The edit must not be used afterwards. */
    void (*done)(void *state, int code, int selectionFlags);

    /* [inside an open mesh edit] Number of points of the layers of `layerCode`,
     * every one (EDIT_COUNT_ALL) or the selected ones (EDIT_COUNT_SELECTED). */
    int (*pointCount)(void *state, int layerCode, int mode);

    /* [inside an open mesh edit; builds up to 997] Calls `scan` with each point's
     * record, in object order; a result other than SCAN_CONTINUE stops the scan
     * (chosen: given is only that 0 goes on; no command returns another).
     * Returns the last result (chosen). */
    int (*pointScan)(void *state, PointScanFunc scan, void *data, int layerCode);

    /* [inside an open mesh edit; builds above 997] Calls `scan` with each point's
     * identifier, in object order, only the selected ones when `selectedOnly` is
     * nonzero; SCAN_STOP stops the scan. Returns the last result (chosen). */
    int (*fastPointScan)(void *state, FastPointScanFunc scan, void *data, int layerCode,
                         int selectedOnly);

    /* [inside an open mesh edit; builds up to 997] The record of one point, or
     * null for an identifier of no point (chosen). */
    const PointRecord *(*pointInfo)(void *state, PointId point);

    /* [inside an open mesh edit; builds above 997] The position of one point. */
    void (*pointPosition)(void *state, PointId point, double position[3]);

    /* [inside an open mesh edit] Replaces the point's base position. The result
     * is not given: never read (chosen: nonzero when not done). */
    int (*movePoint)(void *state, PointId point, const double position[3]);

    /* [inside an open mesh edit] Replaces the point's value in the map of `type`
     * named `name`, creating the map when it is missing. The result is not
     * given: never read (chosen: nonzero when not done). */
    int (*setMapValue)(void *state, PointId point, uint32_t type, const char *name,
                       int dimension, const float *value);

    /* [inside an open mesh edit] Selects a map for reading (and removal);
     * returns it, or null when it does not exist (chosen: the null).
     * `previous`: the detailed operation tables give this argument, not its
     * meaning (chosen: a handle this call gave before in the run, or null);
     * every command passes null. (The short list of the host's operations
     * names only the type and name: the tables are followed.) */
    MapHandle (*selectMapForRead)(void *state, MapHandle previous, uint32_t type, const char *name);

    /* [inside an open mesh edit] The point's value in the selected map into
     * `value`; nonzero when the point has one. */
    int (*readMapValue)(void *state, PointId point, float *value);

    /* [inside an open mesh edit; builds above 1447] Selects a map for writing
     * (chosen: creating it when missing; given is only the selection, for
     * setSelectedMapValue). The result is not given: never read (chosen: the
     * map, or null when not selected). */
    MapHandle (*selectMapForWrite)(void *state, const char *name, uint32_t type, int dimension);

    /* [inside an open mesh edit; builds above 1447] Replaces the point's value in
     * the map selected for writing; `polygon` is null. The result is not given:
     * never read (chosen, as setMapValue's). */
    int (*setSelectedMapValue)(void *state, PointId point, void *polygon, const float *value);

    /* [inside an open mesh edit; builds above 1447] Removes the map selected last
     * (chosen: when the edit is kept, as every change of an edit). The result
     * is not given: never read (chosen: nonzero when there is none). */
    int (*removeSelectedMap)(void *state);
};

#ifdef __cplusplus
}
#endif

#endif
