/* The form-panel toolkit: panels described by control lists, data
 * descriptions and hint lists, which keep their values themselves.
 * XPanelServices' layout is this project's; the entries' layout is given. */
#ifndef PLATFORM_XPANELS_H
#define PLATFORM_XPANELS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_XPANELS "LWXPanel"

typedef struct XPanel XPanel; /* opaque: the toolkit's form panel */

/* Given: create type 2 and its null, the entry layout of three 64-bit words
 * ended by zeros, ids from 0x8001, the type texts and the value layouts of the
 * types the commands use, the hint codes and their arguments, post's nonzero
 * when accepted. Chosen: the value of the data type "integer" (an int32_t); getValue's null for an unknown id; that values
 * set by the user of a disabled control are refused. */

#define XPANEL_FORM 2      /* create type: a form panel */
#define XPANEL_FIRST_ID 0x8001u

/* One entry of a control list or a data description; an all-zero entry ends it. */
typedef struct XPanelEntry {
    uint64_t id;       /* control id, from XPANEL_FIRST_ID */
    const char *label; /* label text */
    const char *type;  /* control or data type text */
} XPanelEntry;

/* Control and data types used by the commands. Values pass as int32_t for
 * "integer", "iBoolean", "iChoice" and "iPopChoice"; as one double for "float"
 * and "percent"; as three doubles for "distance3" and "percent3". */
#define XTYPE_INTEGER    "integer"
#define XTYPE_FLOAT      "float"
#define XTYPE_DISTANCE3  "distance3"
#define XTYPE_PERCENT    "percent"
#define XTYPE_PERCENT3   "percent3"
#define XTYPE_BOOLEAN    "iBoolean"
#define XTYPE_POP_CHOICE "iPopChoice"
#define XTYPE_CHOICE     "iChoice"

/* A hint list is a sequence of words: a code, then its arguments; a lone 0 ends it. */
typedef intptr_t XPanelHint;

#define XHINT_LABEL     0x3D000B03 /* id, text, 0: a label; id 0 titles the panel */
#define XHINT_ITEMS     0x3D014503 /* id, null-ended item list, 0 */
#define XHINT_HIDDEN    0x3D000E01 /* id: the control is not shown */
#define XHINT_ENABLE    0x3D01F984 /* controlling id, message or null, 0, value map or null,
                                      dependent ids..., 0 */
#define XHINT_DIVIDER   0x3D021481 /* id, 0: a divider after the control */
#define XHINT_NOTIFY    0x3D000F01 /* XPanelNotifyFunc: the change notification */

#define XEVENT_VALUE_CHANGED 2 /* event code of a value change */

/* [panel handler] Change notification. Given: its arguments (the panel, a
 * control id, a value id, an event code) and XEVENT_VALUE_CHANGED. Chosen:
 * their types (this project's toolkit passes the changed control's id as
 * both ids). */
typedef void (*XPanelNotifyFunc)(XPanel *panel, uint32_t controlId, uint32_t valueId, int event);

typedef struct XPanelServices {
    /* [inside an activation] A new panel of `type` (XPANEL_FORM) from a control list, or null. */
    XPanel *(*create)(int type, const XPanelEntry *controls);
    void (*destroy)(XPanel *panel);
    /* Describes the data; no value callbacks (both null): the form keeps its values. */
    void (*describe)(XPanel *panel, const XPanelEntry *data, void *getFunc, void *setFunc);
    /* Applies a hint list to `id` (0: the panel as a whole). */
    void (*hint)(XPanel *panel, uint32_t id, const XPanelHint *hints);
    void (*setUserData)(XPanel *panel, uint32_t id, void *data);
    void *(*getUserData)(XPanel *panel, uint32_t id);
    /* Sets a control's value from a pointer to a value of its data type. */
    void (*setValue)(XPanel *panel, uint32_t id, const void *value);
    /* A pointer to the control's current value, or null for an unknown id. */
    void *(*getValue)(XPanel *panel, uint32_t id);
    /* [inside an activation] Shows the panel modally; nonzero when accepted. */
    int (*post)(XPanel *panel);
} XPanelServices;

#ifdef __cplusplus
}
#endif

#endif
