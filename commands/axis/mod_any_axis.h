/* MorphModAnyAxis: sets, adds to or multiplies the components of one relative
 * morph map on the selected points, axis by axis, optionally following the
 * side of each point. The panel that picks the map and the numbers is in
 * commands/axis/mod_any_axis_panel.h. */
#ifndef COMMANDS_AXIS_MOD_ANY_AXIS_H
#define COMMANDS_AXIS_MOD_ANY_AXIS_H

#include <stdint.h>

#include "platform/plugin.h"

/* The server name, also the title of its panel. */
#define MOD_ANY_AXIS_SERVER_NAME "MorphModAnyAxis"

/* What the command does to the enabled components. */
enum class AxisOperation {
    Set = 0,    /* the component becomes the axis amount */
    AddSub = 1, /* the axis amount is added to the component */
    Multi = 2   /* a non-zero component is multiplied by the axis factor */
};

/* The command's field of the settings word: bits 8-16, read as F = word >> 8. */
#define AXIS_FIELD_SHIFT          8
#define AXIS_FIELD_AXIS(j)        (1u << (j))       /* axis j (0 X, 1 Y, 2 Z) takes part */
#define AXIS_FIELD_SIDE(j)        (1u << (3 + (j))) /* axis j follows the side of the point */
#define AXIS_FIELD_FORCE          (1u << 6)         /* "force mapping": every point is written */
#define AXIS_FIELD_OPERATION_SHIFT 7                /* bits 7-8: the AxisOperation */

/* The amounts (Set, Add/Sub) and factors (Multi) of X, Y and Z, remembered
 * from the last confirmed panel; initially 0, 0, 0 and 1, 1, 1. */
extern double AxisAmounts[3];
extern double AxisFactors[3];

/* The command's field F of the settings word. */
uint32_t ReadAxisField(void);

/* What ShowModAnyAxisPanel gives back. */
#define AXIS_PANEL_CANCELLED 0 /* no panel services, no panel, or cancelled: nothing stored */
#define AXIS_PANEL_CONFIRMED 1 /* confirmed: the choices and the chosen map are remembered */
#define AXIS_PANEL_NAME_LOST 2 /* confirmed, but the chosen map's name could not be copied */

/* Shows the panel over the null-ended list of 'MORF' map names with entry
 * `index` preselected. On confirmation stores bits 8-16 of the settings word,
 * AxisAmounts, AxisFactors and RememberedMapName. Always destroys its panel;
 * the list stays the caller's. */
int ShowModAnyAxisPanel(GlobalLookupFunc global, const char *const *mapNames, int index);

/* The command's activation: 0 when the run is over, 2 when a host service is
 * missing, the host refused the mesh edit or would not take a value. */
int RunModAnyAxis(int version, GlobalLookupFunc global, void *local, void *serverData);

#endif
