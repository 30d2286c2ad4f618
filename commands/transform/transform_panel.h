/* What the panels of Scale_Morph and Ruzera_Vazar share: the form panel's
 * steps, the common controls and their values, the centre presets' change
 * notification, the restoring of the remembered map, the transform group of
 * the settings word, and the hint list writer. */
#ifndef COMMANDS_TRANSFORM_TRANSFORM_PANEL_H
#define COMMANDS_TRANSFORM_TRANSFORM_PANEL_H

#include <stdint.h>

#include "commands/transform/transform.h"
#include "frame/texts.h"
#include "platform/xpanels.h"

/* Control ids of the two panels. */
enum TransformControlId {
    TRANSFORM_ID_APPLY_TO_ALL = 0x8001, /* iBoolean */
    TRANSFORM_ID_MAP = 0x8002,          /* iPopChoice: index into mapNames */
    TRANSFORM_ID_PRESET = 0x8003,       /* iChoice: a CentrePreset */
    TRANSFORM_ID_CENTRE = 0x8004,       /* distance3 */
    TRANSFORM_ID_SHAPE = 0x8005,        /* iBoolean: move the base points too */
    TRANSFORM_ID_STATUS = 0x8006,       /* iBoolean, hidden: 1 when no morph map is current */
    SCALE_ID_PER_AXIS = 0x8007,         /* iBoolean */
    SCALE_ID_FACTOR = 0x8008,           /* percent */
    SCALE_ID_AXIS_FACTORS = 0x8009,     /* percent3 */
    ROTATE_ID_ANGLE = 0x800a,           /* float, degrees */
    ROTATE_ID_AXIS = 0x800b             /* iChoice: 0 X, 1 Y, 2 Z */
};

/* The transform group: SettingsWord bits 20-25 as group bits 0-5. */
#define TRANSFORM_GROUP_SHIFT        20
#define TRANSFORM_GROUP_APPLY_TO_ALL 0x01u /* both commands */
#define TRANSFORM_GROUP_PER_AXIS     0x02u /* Scale_Morph */
#define TRANSFORM_GROUP_AXIS         0x0Cu /* Ruzera_Vazar: the axis index times 4 */
#define TRANSFORM_GROUP_MAP_IS_MORF  0x10u /* both: the remembered map is a 'MORF' map */
#define TRANSFORM_GROUP_SHAPE        0x20u /* both */

/* The "LWXPanel" service of the panel on show, for its change notification;
 * null while no transform panel exists. */
extern const XPanelServices *CurrentXPanel;

/* The texts of one run from the label set in force. */
typedef struct TransformPanelTexts {
    const char *presetItems[CENTRE_PRESET_COUNT + 1]; /* null-ended */
    const char *axisItems[4];                          /* null-ended */
    const char *morphSelected;                         /* the disabled base-shape message */
} TransformPanelTexts;

/* Writes a hint list: each call appends one hint; End closes the list. Words
 * beyond the room are dropped and End then writes an empty list. */
typedef struct HintWriter {
    XPanelHint *words;
    int count;
    int room;
} HintWriter;

void HintLabel(HintWriter *writer, uint32_t id, const char *text);
void HintItems(HintWriter *writer, uint32_t id, const char *const *items);
void HintHidden(HintWriter *writer, uint32_t id);
void HintDivider(HintWriter *writer, uint32_t id);
/* One dependent, enabled while the controller is nonzero (no value map) or
 * while valueMap[controller's value] is nonzero. */
void HintEnable(HintWriter *writer, uint32_t controller, const char *message,
                const int32_t *valueMap, uint32_t dependent);
void HintNotify(HintWriter *writer, XPanelNotifyFunc notify);
void HintEnd(HintWriter *writer);

/* The value map both panels use: dependents enabled while the check box is off. */
extern const int32_t EnabledWhileOff[2];

/* One command's form panel: its module-wide control list and data
 * description, the texts of their rows, and its own steps. */
typedef struct TransformPanelSpec {
    XPanelEntry *controls;            /* rows, then the all-zero end entry */
    XPanelEntry *data;                /* the same ids, then the end entry */
    const TextPair *const *rowTexts;  /* per row, its label's pair; null: the empty text */
    int rows;
    int dataNamedInShiftJis;          /* data rows carry their names before the switch too */
    int *utf8;                        /* the command's switch to UTF-8, for the rest of the load */
    /* The command's hint list. */
    void (*hints)(HintWriter *writer, const TransformContext *context,
                  const TransformPanelTexts *texts);
    /* Sets the command's own controls from the group and its remembered values. */
    void (*loadOwn)(XPanel *panel, uint32_t group);
    /* After acceptance: reads its own controls and writes the group (from the
     * group as the panel opened and the common bits g) and its remembered values. */
    void (*storeOwn)(XPanel *panel, TransformContext *context, uint32_t group, uint32_t g);
} TransformPanelSpec;

/* The panel's steps. Nonzero when the user accepted; 0 when cancelled or not
 * shown, or (after the error "err") when the accepted map name could not be
 * remembered, in which case no remembered value changed. */
int ShowTransformPanel(GlobalLookupFunc global, TransformContext *context,
                       const TransformPanelSpec *spec);

/* Sets selectedMap to the remembered map among the listed maps of the kind
 * group bit 4 names, or 0. */
void RestoreMapSelection(TransformContext *context);

/* Sets the common controls, in order: 0x8001, 0x8002, 0x8003, 0x8005, 0x8006, 0x8004. */
void LoadCommonPanelValues(XPanel *panel, uint32_t group, int mapIndex, int noCurrentMorph);

/* After acceptance: applyToAll, transformShape, selectedMap and the
 * remembered map name and centre. Gives group bits 0, 4 and 5, or -1 when
 * the name could not be copied (then nothing module-wide was written). */
int StoreCommonPanelValues(XPanel *panel, TransformContext *context);

/* [panel handler] The change notification: a user's choice of a centre
 * preset (event 2 on 0x8003) fills the centre with that preset. */
void OnCentrePresetChange(XPanel *panel, uint32_t controlId, uint32_t valueId, int event);

/* A control's integer (0 when the panel has no value for it), its doubles. */
int32_t PanelInteger(XPanel *panel, uint32_t id);
void PanelDoubles(XPanel *panel, uint32_t id, double *values, int count);
void SetPanelInteger(XPanel *panel, uint32_t id, int32_t value);
void SetPanelDoubles(XPanel *panel, uint32_t id, const double *values);

/* Writes the group into SettingsWord bits 20-25, leaving every other bit. */
void StoreTransformGroup(uint32_t group);

#endif
