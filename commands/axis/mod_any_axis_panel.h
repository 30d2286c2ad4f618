/* The panel of MorphModAnyAxis: its context and handlers. */
#ifndef COMMANDS_AXIS_MOD_ANY_AXIS_PANEL_H
#define COMMANDS_AXIS_MOD_ANY_AXIS_PANEL_H

#include <stdint.h>

#include "commands/axis/mod_any_axis.h"
#include "platform/panels.h"

/* The panel's context, alive while the panel exists. It is the user data of
 * the operation choice and of the four "I" buttons; the panel's own handlers
 * reach it through the services record's plug-in context. */
typedef struct ModAnyAxisPanel {
    PanelControl *mapPopup;         /* the 'MORF' map names; value: index in the list */
    PanelControl *operationChoice;  /* 0 Set, 1 Add/Sub, 2 Multi */
    PanelControl *forceToggle;      /* "force mapping" */
    PanelControl *axisToggles[3];   /* " X", " Y", " Z" */
    PanelControl *sideToggles[3];   /* "S" of rows X, Y, Z */
    PanelControl *amountFields[3];  /* amounts of rows X, Y, Z (Set, Add/Sub) */
    PanelControl *factorFields[3];  /* factors of rows X, Y, Z (Multi), in the amounts' place */
    PanelControl *resetButtons[4];  /* "I" of rows X, Y, Z, then the one beside the popup */
    int32_t factorsShown;           /* 1 while the factor fields are the ones shown */
    int32_t panelX, panelY;         /* the centred position of the panel */
} ModAnyAxisPanel;

/* [panel handlers] Control handlers; the user data is the context. */
void OnOperationChoice(PanelControl *choice, void *context);
void OnAxisReset(PanelControl *button, void *context);

/* [panel handlers] Key handler and open handler; the user data is the panel
 * services record. */
int OnModAnyAxisPanelKey(Panel *panel, void *services, uint16_t key);
void PlaceModAnyAxisPanelX(Panel *panel, void *services);

#endif
