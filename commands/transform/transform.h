/* Scale_Morph and Ruzera_Vazar: the morph transforms. One driver gathers what
 * both commands need into a TransformContext, lets the command's panel take
 * the user's choices and its apply operation transform the values, and keeps
 * the edit only when that succeeded. */
#ifndef COMMANDS_TRANSFORM_TRANSFORM_H
#define COMMANDS_TRANSFORM_TRANSFORM_H

#include <stdint.h>

#include "frame/host_services.h"

/* The server names, also the titles of their panels. */
#define SCALE_MORPH_SERVER_NAME  "Scale_Morph"
#define ROTATE_MORPH_SERVER_NAME "Ruzera_Vazar"

/* The centre presets of the input-assistance choice, by item index. */
enum class CentrePreset {
    Previous = 0, /* RememberedCentre as the run began */
    Pivot = 1,    /* the pivot of the current object's first foreground layer */
    StartPoint = 2, /* the first collected point; the origin when none was */
    Zero = 3,     /* the origin */
};
#define CENTRE_PRESET_COUNT 4

/* What an apply operation gives back. */
enum TransformApplyResult {
    TRANSFORM_DONE = 0,          /* every value written */
    TRANSFORM_OUT_OF_MEMORY = 1, /* reported as "err" */
    TRANSFORM_NO_MESH_VIEW = 2   /* reported as "Irregular Object" */
};

/* One run's record, owned by the driver and cleared at the start; the panel
 * writes the fields marked so, the apply operations read it. */
typedef struct TransformContext {
    const MessageService *messages;          /* "Info Messages 2" */
    const StateQueryService *stateQuery;     /* "LWM: State Query 3" */
    const SceneObjectsService *sceneObjects; /* "Scene Objects 4" */
    MeshEdit *edit;                          /* the mesh edit of this run */
    PointId *points;           /* selected foreground points, pointCount + 1, the last null */
    MapHandle *mapHandles;     /* per listed map, the handle its values are read under */
    uint32_t *mapTypes;        /* per listed map, 'MORF' or 'SPOT' */
    const char **mapNames;     /* per listed map, its name, then null: the map pop-up's items */
    const char *currentMorph;  /* the host's current morph map as the run began; null when
                                  there was none or the driver cleared it */
    double centrePresets[CENTRE_PRESET_COUNT][3]; /* by CentrePreset */
    int mapCount;              /* relativeCount + absoluteCount */
    int absoluteCount;         /* listed 'SPOT' maps, after the 'MORF' ones */
    int relativeCount;         /* listed 'MORF' maps, first in the list */
    int selectedMap;           /* panel: index into mapNames of the chosen map */
    int axis;                  /* panel (Ruzera_Vazar): 0 X, 1 Y, 2 Z */
    int applyToAll;            /* panel: 1 when every listed map is transformed */
    int transformShape;        /* panel: 1 when the base points move too */
    int pointCount;            /* entries in points */
    uint32_t hostBuild;        /* HostBuildNumber of the run */
} TransformContext;

/* A command's two operations. */
typedef struct TransformOps {
    /* Shows the panel; nonzero when accepted, 0 when cancelled or not shown. */
    int (*panel)(GlobalLookupFunc global, TransformContext *context);
    /* Transforms the values; a TransformApplyResult. */
    int (*apply)(const CommandContext *commandContext, TransformContext *context);
} TransformOps;

/* Two half-open index ranges into the map list: [relativeFirst, relativeEnd)
 * and [absoluteFirst, absoluteEnd). */
typedef struct MapRanges {
    int relativeFirst, relativeEnd;
    int absoluteFirst, absoluteEnd;
} MapRanges;

/* The centre accepted last by either command; the apply operations use it. */
extern double RememberedCentre[3];

/* Runs one transform. Returns 2 when a host service is missing or the mesh
 * edit cannot begin, otherwise 0 (also after a message or a cancelled panel). */
int RunMorphTransform(GlobalLookupFunc global, const CommandContext *context,
                      const TransformOps *ops);

/* Index of the first foreground layer (its number minus 1), or -1 when none. */
int FirstForegroundLayer(const StateQueryService *stateQuery);

/* Appends at `start` the maps of `type` (count of them in the scene) that hold
 * a value on at least one of the context's points: name, handle and type;
 * sets the name entry after them to null and returns how many were appended. */
int CollectMapsWithValues(TransformContext *context, uint32_t type, int count, int start);

/* The ranges of maps the panel's choice transforms. */
MapRanges SelectMapRanges(const TransformContext *context);

/* The base position of a point as the edit sees it, by the road of the build. */
void TransformEditPosition(const TransformContext *context, PointId point, double position[3]);

/* What the apply operations call for every point and map, fetched once per
 * run so that the loops load nothing else from the records they are given. */
typedef struct TransformAccess {
    MeshView *view;
    int (*mapValue)(MeshView *view, PointId point, float *value, MapHandle map);
    void *editState;
    int (*setMapValue)(void *state, PointId point, uint32_t type, const char *name,
                       int dimension, const float *value);
    const MapHandle *handles; /* the context's lists */
    const uint32_t *types;
    const char *const *names;
} TransformAccess;

TransformAccess TransformAccessOf(const TransformContext *context, MeshView *view);

/* The point's value in listed map j, through the view; nonzero when present. */
static inline int ReadTransformValue(const TransformAccess *access, PointId point, int j,
                                     float value[3])
{
    return access->mapValue(access->view, point, value, access->handles[j]);
}

/* Writes a point's transformed value, narrowed to floats, in listed map j. */
static inline void WriteTransformedValue(const TransformAccess *access, PointId point, int j,
                                         const double value[3])
{
    const float single[3] = {static_cast<float>(value[0]), static_cast<float>(value[1]),
                             static_cast<float>(value[2])};
    access->setMapValue(access->editState, point, access->types[j], access->names[j], 3, single);
}

/* Gives `change` the value the point holds in each listed map from first to
 * before end, in index order (the value, then the room for the new one, three
 * doubles), and writes the result in its map; a map without a value is passed
 * over. */
template <typename Change>
void TransformPointValues(const TransformAccess *access, PointId point, int first, int end,
                          const Change &change)
{
    float v[3];
    double value[3];
    for (int j = first; j < end; ++j) {
        if (!ReadTransformValue(access, point, j, v))
            continue;
        change(v, value);
        WriteTransformedValue(access, point, j, value);
    }
}

/* Visits the context's points in list order and, for each, the maps of the
 * relative range with `relative` and then those of the absolute range with
 * `absolute` (see TransformPointValues). */
template <typename Relative, typename Absolute>
void TransformMapValues(const TransformContext *context, const TransformAccess *access,
                        MapRanges ranges, Relative relative, Absolute absolute)
{
    const PointId *const points = context->points;
    const int count = context->pointCount;
    for (int i = 0; i < count; ++i) {
        const PointId point = points[i];
        TransformPointValues(access, point, ranges.relativeFirst, ranges.relativeEnd, relative);
        TransformPointValues(access, point, ranges.absoluteFirst, ranges.absoluteEnd, absolute);
    }
}

/* Activations of the two servers. */
int ActivateScaleMorph(int version, GlobalLookupFunc global, void *local, void *serverData);
int ActivateRotateMorph(int version, GlobalLookupFunc global, void *local, void *serverData);

#endif
