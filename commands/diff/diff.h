/* Dedud_Aviv and Dedud_Aviv2: turn an ordered chain of morph shapes into
 * relative morphs holding the differences between neighbouring shapes, or
 * between each shape and the first one. One driver serves both commands. */
#ifndef COMMANDS_DIFF_DIFF_H
#define COMMANDS_DIFF_DIFF_H

#include <stdint.h>

#include "frame/host_services.h"

/* The server names, also the titles of their panels. */
#define MORPH_DIFF_SERVER_NAME            "Dedud_Aviv"
#define MORPH_DIFF_FROM_FIRST_SERVER_NAME "Dedud_Aviv2"

/* Which shapes a destination receives the difference of. */
enum class DiffMode {
    Consecutive = 0, /* Dedud_Aviv: destination k = source k+1 - source k */
    FromFirst = 1    /* Dedud_Aviv2: destination k = source k+1 - source 0 */
};

#define DIFF_MAX_SOURCES         8 /* relative source rows */
#define DIFF_MAX_ABSOLUTE_ROWS   7 /* absolute source rows (the base shape is not a row) */
#define DIFF_MAX_DESTINATIONS    7 /* destination rows */

/* One run's working record: the driver fills the name lists and counts before
 * the panel opens, the panel the four choice fields when it is accepted, the
 * driver the rest in the write edit. */
typedef struct MorphDiffJob {
    MeshView *mesh;                             /* the write edit's mesh view */
    MeshEdit *edit;                             /* the read edit, then the write edit */
    PointId *points;                            /* every foreground point, plus a null end */
    MapHandle sourceIds[DIFF_MAX_SOURCES + 1];  /* source maps in row order, null after the last */
    MapHandle destIds[DIFF_MAX_DESTINATIONS + 1]; /* destination maps, null after the last */
    const char **absoluteNames;    /* "-- None --", 'SPOT' maps on the selection, null */
    const char **relativeNames;    /* "-- None --", 'MORF' maps on the selection, null */
    const char **allRelativeNames; /* "-- None --", every 'MORF' map, null */
    int32_t absoluteCount;         /* names in absoluteNames after "-- None --" */
    int32_t relativeCount;         /* names in relativeNames after "-- None --" */
    int32_t allRelativeCount;      /* names in allRelativeNames after "-- None --" */
    int32_t sourceCount;           /* from the panel: sources, the base shape counted */
    int32_t destCount;             /* from the panel: destinations */
    int32_t useBaseShape;          /* from the panel: 1 when the base shape is source 0 */
    int32_t sourcesAreRelative;    /* from the panel: 1 relative ('MORF'), 0 absolute ('SPOT') */
} MorphDiffJob;

/* The names chosen in the last accepted panel, module-wide. Each entry is the
 * module's own copy of a map name, or null for an empty row. */
typedef struct MorphDiffNames {
    char *relativeSourceNames[DIFF_MAX_SOURCES];       /* rows of the relative tab */
    char *absoluteSourceNames[DIFF_MAX_ABSOLUTE_ROWS]; /* rows of the absolute tab */
    char *destinationNames[DIFF_MAX_DESTINATIONS];     /* destination rows */
} MorphDiffNames;

extern MorphDiffNames MorphDiffMemory;

/* Releases the job's three name lists (null entries allowed) and clears them. */
void ReleaseDiffNameLists(MorphDiffJob *job);

/* Releases every remembered copy (the module is being unloaded). */
void ReleaseMorphDiffMemory(void);

/* The literal at entry 0 of every name list of the panel. */
extern const char DiffNoneName[];

/* Activations of the two servers (the activation contract of every command). */
int ActivateMorphDiff(int version, GlobalLookupFunc global, void *local, void *serverData);
int ActivateMorphDiffFromFirst(int version, GlobalLookupFunc global, void *local,
                               void *serverData);

/* Runs one command of the pair. Returns 2 when a host service is missing or a
 * mesh edit is refused, else 0 (also after a message or a cancelled panel). */
int RunMorphDiff(GlobalLookupFunc global, const CommandContext *context, DiffMode mode);

/* Finds the maps of `type` named by the first count names through the mesh
 * view. Returns 1 at the first name without a map (later ids untouched);
 * otherwise sets ids[count] to null and returns 0. */
int LookupMapIds(MeshView *mesh, const char *const *names, uint32_t type, int count,
                 MapHandle *ids);

/* Writes the destinations of the first pointCount entries of job->points: for
 * each point, every source value is read (a missing one is the map's neutral
 * shape), then destinations last to first receive source k+1 minus source k
 * (DiffMode::Consecutive) or source 0 (DiffMode::FromFirst) through the edit; a point with no
 * value in either source of a pair gets (0, 0, 0) where the destination had a
 * value and stays without one elsewhere. Needs job's mesh, edit, ids and counts. */
void WriteMorphDifferences(MorphDiffJob *job, int pointCount, DiffMode mode);

/* The panel: nonzero when the user accepted a choice that passed the count
 * check. Always destroys its panel and releases the job's three name lists. */
int ShowMorphDiffPanel(GlobalLookupFunc global, const MessageService *messages, MorphDiffJob *job,
                       DiffMode mode);

#endif
