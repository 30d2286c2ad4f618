/* Steering the modeller: selection mode, current object, current morph, and
 * where panels open. */
#ifndef FRAME_MODELLER_H
#define FRAME_MODELLER_H

#include "frame/host_services.h"

#define SELECTION_MODE_POINTS   0
#define SELECTION_MODE_POLYGONS 1
#define SELECTION_MODE_EDGES    2

/* Switches the modeller to a selection mode by the command its version knows. */
void SwitchSelectionMode(GlobalLookupFunc global, const CommandContext *context, int modeIndex);

/* Index of the current object among the scene objects, or -1. */
int CurrentObjectIndex(const StateQueryService *stateQuery, const SceneObjectsService *sceneObjects);

/* Leaves the modeller with no current morph map, through a temporary 'SPOT' map.
 * It has no result: when the host does not begin one of its two edits it
 * stops at once, and its callers go on as after a clearing (they close their
 * undo group and end the run with 0). Chosen: with no point in the
 * foreground layers to make the map on, the first edit is discarded and the
 * second not begun. */
void ClearCurrentMorph(const CommandContext *context);

/* Where a 320 x 250 panel sits centred on the desktop: the client rectangle of
 * the desktop window on Windows, the host's desktop metrics elsewhere; (0, 0)
 * when the size is not known. */
void CentrePanelPosition(int *x, int *y);

#endif
