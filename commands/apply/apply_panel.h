/* The panel of Apply_Morphs: its context and handlers. */
#ifndef COMMANDS_APPLY_APPLY_PANEL_H
#define COMMANDS_APPLY_APPLY_PANEL_H

#include "commands/apply/apply.h"
#include "platform/panels.h"

/* The panel's context, alive while the panel exists. It is the user data of
 * the mode tab, the " Init" button over the maps and the "N" buttons; the
 * panel's own handlers reach it through the services record's plug-in context. */
typedef struct ApplyMorphsPanel {
    PanelControl *relativePopups[APPLY_SLOTS];     /* relative slot rows 0-7 */
    PanelControl *relativeResets[APPLY_SLOTS];     /* their "I" buttons */
    PanelControl *relativeFills[APPLY_SLOTS - 1];  /* "N" buttons of relative rows 0-6 */
    PanelControl *absolutePopups[APPLY_SLOTS];     /* absolute slot rows 0-7 */
    PanelControl *absoluteResets[APPLY_SLOTS];     /* their "I" buttons */
    PanelControl *absoluteFills[APPLY_SLOTS - 1];  /* "N" buttons of absolute rows 0-6 */
    PanelControl *percentFields[APPLY_SLOTS];      /* percentage of rows 0-7 */
    PanelControl *percentResets[APPLY_SLOTS];      /* their "I" buttons */
    PanelControl *initMaps;                        /* " Init" over the map column */
    PanelControl *initPercents;                    /* " Init" over the percentage column */
    PanelControl *modeTab;                         /* 0 absolute, 1 relative */
    PanelControl *releaseToggle;                   /* clear the current morph first */
    int32_t relativeCount;                         /* the run's relativeCount */
    int32_t absoluteCount;                         /* the run's absoluteCount */
    int32_t panelX, panelY;                        /* the centred position of the panel */
} ApplyMorphsPanel;

/* [panel handlers] Control handlers; the user data is the context, except for
 * OnApplyInitPercents (the 8 percentage fields) and ResetPercentHandler (the
 * percentage field of the button's row). */
void OnApplyInitMaps(PanelControl *button, void *context);
void OnApplyInitPercents(PanelControl *button, void *percentFields);
void OnApplyModeTab(PanelControl *tab, void *context);
void OnApplyRelativeFill(PanelControl *button, void *context);
void OnApplyAbsoluteFill(PanelControl *button, void *context);
void ResetPercentHandler(PanelControl *button, void *percentField);

/* [panel handlers] Key handler and open handler; the user data is the panel
 * services record. */
int OnApplyPanelKey(Panel *panel, void *services, uint16_t key);
void PlaceApplyPanelX(Panel *panel, void *services);

#endif
