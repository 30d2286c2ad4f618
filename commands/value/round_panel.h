/* The panel of RozezEredaDaror: its context and handlers. */
#ifndef COMMANDS_VALUE_ROUND_PANEL_H
#define COMMANDS_VALUE_ROUND_PANEL_H

#include <stdint.h>

#include "platform/panels.h"

/* The panel's context, alive while the panel exists; the handlers reach it
 * through the services record's plug-in context. */
typedef struct RoundPanel {
    PanelControl *mapPopup;       /* popup of the map names */
    PanelControl *axisToggles[3]; /* "  X", "  Y", "  Z" */
    PanelControl *digitChoice;    /* nine buttons "1" to "9", value 0 to 8 */
    PanelControl *rulerText;      /* first text line */
    PanelControl *unitsText;      /* second text line */
    PanelControl *allMapsToggle;  /* "All Vmap" */
    int32_t panelX, panelY;       /* the centred position of the panel */
} RoundPanel;

/* [panel handlers] Key handler and open handler; the user data is the panel
 * services record. */
int OnRoundPanelKey(Panel *panel, void *services, uint16_t key);
void PlaceRoundPanelX(Panel *panel, void *services);

#endif
