/* The panel of the morph difference commands: its context and handlers. */
#ifndef COMMANDS_DIFF_DIFF_PANEL_H
#define COMMANDS_DIFF_DIFF_PANEL_H

#include "commands/diff/diff.h"
#include "platform/panels.h"

/* The panel's context, alive while the panel exists. It is the user data of
 * the source tab, the toggle, the " Init" and the "N" buttons; the panel's own
 * handlers reach it through the services record's plug-in context. */
typedef struct MorphDiffPanel {
    PanelControl *relativeSourcePopups[8]; /* relative source rows 0-7 */
    PanelControl *relativeSourceResets[8]; /* their "I" buttons */
    PanelControl *relativeFills[7];        /* "N" buttons of relative rows 0-6 */
    PanelControl *absoluteSourcePopups[7]; /* absolute source rows 0-6 */
    PanelControl *absoluteSourceResets[7]; /* their "I" buttons */
    PanelControl *absoluteFills[6];        /* "N" buttons of absolute rows 0-5 */
    PanelControl *baseShapeToggle;         /* the base shape as source 0 */
    PanelControl *destinationPopups[7];    /* destination rows 0-6 */
    PanelControl *destinationResets[7];    /* their "I" buttons */
    PanelControl *destinationFills[6];     /* "N" buttons of destination rows 0-5 */
    PanelControl *initSources;             /* " Init" over the source column */
    PanelControl *initDestinations;        /* " Init" over the destination column */
    PanelControl *arrows[7];               /* one arrow text per destination row */
    PanelControl *sourceTab;               /* 0 absolute sources, 1 relative sources */
    PanelControl *destinationTab;          /* heading of the destination column */
    int32_t relativeCount;                 /* the job's relativeCount */
    int32_t absoluteCount;                 /* the job's absoluteCount */
    int32_t allRelativeCount;              /* the job's allRelativeCount */
    DiffMode mode;                         /* the run's mode */
    int32_t panelX, panelY;                /* the centred position of the panel */
} MorphDiffPanel;

/* Layout: the destination rows level with 7 sources. */
void LayoutDiffDestinationsFull(MorphDiffPanel *context);

/* [panel handlers] Control handlers; the user data is the context. */
void OnDiffSourceTab(PanelControl *tab, void *context);
void OnDiffBaseShapeToggle(PanelControl *toggle, void *context);
void OnDiffInitButton(PanelControl *button, void *context);
void OnDiffRelativeFill(PanelControl *button, void *context);
void OnDiffAbsoluteFill(PanelControl *button, void *context);
void OnDiffDestinationFill(PanelControl *button, void *context);

/* [panel handlers] Key handler and open handler; the user data is the panel
 * services record. */
int OnDiffPanelKey(Panel *panel, void *services, uint16_t key);
void PlaceDiffPanelX(Panel *panel, void *services);

#endif
