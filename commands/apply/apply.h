/* Apply_Morphs: bake a weighted blend of up to eight morph maps of one type
 * into the base positions of the selected points. */
#ifndef COMMANDS_APPLY_APPLY_H
#define COMMANDS_APPLY_APPLY_H

#include <stdint.h>

#include "frame/host_services.h"

/* The server name, also the title of its panel. */
#define APPLY_MORPHS_SERVER_NAME "Apply_Morphs"

#define APPLY_SLOTS 8 /* slot rows per mode */

/* The mode values of ApplyRun.mode and of bit 17 of the settings word. */
#define APPLY_MODE_ABSOLUTE 0 /* 'SPOT' maps: displacement = stored position - base */
#define APPLY_MODE_RELATIVE 1 /* 'MORF' maps: displacement = stored value */

/* One run's working record: the driver fills the lists and counts before the
 * panel opens, the panel `release` and `mode` when it is confirmed, the driver
 * the resolved slots in the write edit. */
typedef struct ApplyRun {
    MeshEdit *edit;             /* the open mesh edit */
    MeshView *mesh;             /* the scene-objects view, second phase only */
    PointId *points;            /* room for every foreground point, plus a null end */
    const char *currentMorph;   /* the modeller's current morph map, or null */
    const char **relativeNames; /* "-- None --", 'MORF' maps on the selection, null */
    int32_t relativeCount;      /* names after "-- None --"; in a relative run, maps resolved */
    const char **absoluteNames; /* "-- None --", 'SPOT' maps on the selection, null */
    int32_t absoluteCount;      /* the same for absoluteNames and absolute runs */
    int32_t release;            /* from the panel: clear the current morph before moving */
    int32_t mode;               /* from the panel: APPLY_MODE_RELATIVE or APPLY_MODE_ABSOLUTE */
    MapHandle maps[APPLY_SLOTS + 1]; /* resolved slots in slot order, null after the last */
    double weights[APPLY_SLOTS];     /* weight of each resolved map */
    int32_t full[APPLY_SLOTS];       /* 1 when the resolved map's percentage is exactly 100 */
} ApplyRun;

/* Remembered state, module-wide: written only when the panel is confirmed.
 * Slot j of both modes shares percentage j. Names are the module's own copies. */
extern float ApplyPercents[APPLY_SLOTS];
extern char *ApplyRelativeSlots[APPLY_SLOTS];
extern char *ApplyAbsoluteSlots[APPLY_SLOTS];

/* Releases every remembered copy (the module is being unloaded). */
void ReleaseApplyMemory(void);

/* Activation of the server (the activation contract of every command). */
int ActivateApplyMorphs(int version, GlobalLookupFunc global, void *local, void *serverData);

/* Runs the command. Returns 2 when a host service is missing or a mesh edit
 * is refused, else 0 (also after a message or a cancelled panel). */
int RunApplyMorphs(GlobalLookupFunc global, const CommandContext *context);

/* Resolves the remembered slots of run->mode through run->mesh into maps,
 * weights and full, and stores the number resolved in the mode's count.
 * Returns that number. */
int ResolveApplySlots(ApplyRun *run);

/* Moves the first pointCount entries of run->points by the weighted
 * displacements of the resolved maps; a point with no value in any of them
 * stays. */
void BakeApplyMorphs(const ApplyRun *run, int pointCount);

/* The panel: nonzero when the user confirmed and a slot of the chosen mode
 * names a map. Always releases the run's two name lists and destroys its panel. */
int ShowApplyMorphsPanel(GlobalLookupFunc global, const MessageService *messages, ApplyRun *run,
                         uint32_t hostBuild);

/* The literal at entry 0 of both name lists. */
extern const char ApplyNoneName[];

/* Releases the run's two name lists (null allowed) and clears them. */
void ReleaseApplyNameLists(ApplyRun *run);

#endif
