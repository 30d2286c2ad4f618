/* The control-panel toolkit: modal panels of positioned controls with
 * handlers, used by the commands that build their own panel layout.
 * The layouts of the records here are this project's. */
#ifndef PLATFORM_PANELS_H
#define PLATFORM_PANELS_H

#include <stdint.h>

#include "globals.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SERVICE_PANELS "LWPanelServices"

typedef struct Panel Panel;               /* opaque: the toolkit's panel */
typedef struct PanelControl PanelControl; /* a control; its operations are its fields */

/* Given: the kinds, the descriptor codes and fields, the attribute codes, the
 * value record's types, the handler signatures, the two plug-in fields of the
 * services record, create's null and open's nonzero when accepted, open
 * flags 3 (modal, with accept and cancel).
 * Chosen: the descriptor's layout; the flag bits read from CONTROL_FLAGS; the split of the open flags
 * into two bits; getAttribute; addControl's null on failure (the commands
 * treat it as a panel that cannot be built); the toolkit's drawing, key
 * codes other than those the commands test, and what open returns after a
 * key handler closed the panel (this project's host: accepted). */

/* Control kinds, passed to addControl as text. */
#define CONTROL_POPUP      "PopupControl"
#define CONTROL_CHOICE     "ChoiceControl"
#define CONTROL_TAB_CHOICE "TabChoiceControl"
#define CONTROL_BOOL       "BoolButtonControl"
#define CONTROL_BUTTON     "ButtonControl"
#define CONTROL_TEXT       "TextControl"
#define CONTROL_FLOAT      "FloatControl"
#define CONTROL_PERCENT    "PercentControl"
#define CONTROL_INFO       "InfoControl"
#define CONTROL_BORDER     "BorderControl"

/* Descriptor type codes. */
enum PanelDescriptorType {
    DESCRIPTOR_STRING = 1,   /* string: width */
    DESCRIPTOR_FLOAT = 3,    /* float: no fields */
    DESCRIPTOR_DISTANCE = 4, /* distance: no fields */
    DESCRIPTOR_CHOICE = 9,   /* choice: items, then popup width or orientation */
    DESCRIPTOR_TEXT = 12,    /* text: lines */
    DESCRIPTOR_RANGE = 15,   /* range: width, minimum, maximum */
    DESCRIPTOR_AREA = 19     /* area: width, height */
};

#define CHOICE_HORIZONTAL 0 /* choice orientation of choice and tab controls */
#define CHOICE_VERTICAL   1

typedef struct PanelDescriptor {
    uint32_t type; /* a PanelDescriptorType */
    union {
        struct {
            const char *const *items; /* null-ended item texts */
            int32_t widthOrOrientation; /* popup width; CHOICE_* for choices and tabs */
        } choice;
        struct {
            int32_t width, height;
        } area;
        struct {
            const char *const *lines; /* null-ended lines */
        } text;
        struct {
            int32_t width;
        } string;
        struct {
            int32_t width, minimum, maximum;
        } range;
    } fields;
} PanelDescriptor;

/* Handler types. */
typedef void (*PanelEventHandler)(PanelControl *control, void *userData);   /* [panel handler] */
typedef void (*PanelOpenHandler)(Panel *panel, void *userData);             /* [panel handler] */
typedef int (*PanelKeyHandler)(Panel *panel, void *userData, uint16_t key); /* [panel handler] 1 when used */

/* Value records of control get and set. */
enum PanelValueType {
    VALUE_POINTER = 1, /* v.pointer, v.text or v.handler */
    VALUE_INTEGER = 2, /* v.integer */
    VALUE_FLOAT = 3    /* v.number */
};

typedef struct PanelValue {
    uint32_t type; /* a PanelValueType */
    union {
        void *pointer;
        const char *text;
        PanelEventHandler handler;
        int32_t integer;
        double number;
    } v;
} PanelValue;

/* Control attributes. */
enum ControlAttribute {
    CONTROL_X = 0,
    CONTROL_Y = 1,
    CONTROL_VALUE = 4,
    CONTROL_FLAGS = 12,    /* read only: CONTROL_FLAG_* */
    CONTROL_EVENT = 14,    /* the event handler, a VALUE_POINTER in v.handler */
    CONTROL_USERDATA = 16, /* the handler's user data, a VALUE_POINTER */
    CONTROL_ACTIVATE = 21  /* activates a field for typing */
};

#define CONTROL_FLAG_GHOSTED 0x100u /* drawn ghosted: shown, but refuses the user */
#define CONTROL_FLAG_HIDDEN  0x200u /* erased: not shown */

/* Draw modes. */
enum DrawMode {
    DRAW_ERASE = 0,  /* hide */
    DRAW_RENDER = 1, /* show */
    DRAW_GHOST = 2   /* show ghosted */
};

struct PanelControl {
    void *priv; /* the toolkit's own state */
    void (*draw)(PanelControl *control, int mode);                  /* a DrawMode */
    void (*get)(PanelControl *control, int attribute, PanelValue *value);
    void (*set)(PanelControl *control, int attribute, const PanelValue *value);
};

/* Panel attributes. The value is a pointer to an int for the position and
 * size, the pointer itself for user data, and the handler itself (converted to
 * a data pointer) for handlers. */
enum PanelAttribute {
    PANEL_X = 0,
    PANEL_Y = 1,
    PANEL_WIDTH = 2,
    PANEL_HEIGHT = 3,
    PANEL_OPEN_HANDLER = 9, /* PanelOpenHandler, called when the panel opens */
    PANEL_USERDATA = 12,    /* passed to the open and key handlers */
    PANEL_KEY_HANDLER = 13  /* PanelKeyHandler */
};

#define PANEL_OPEN_MODAL  1 /* open flags: block until the panel ends */
#define PANEL_OPEN_CANCEL 2 /* offer a cancel button beside accept */

typedef struct PanelServices {
    /* Two fields the plug-in may use freely while its panel exists. */
    GlobalLookupFunc pluginLookup;
    void *pluginContext;

    /* [inside an activation] A new panel, or null. `extra` is null. */
    Panel *(*create)(const char *title, void *extra);
    void (*destroy)(Panel *panel);
    /* Shows the panel; with PANEL_OPEN_MODAL returns when it ends, nonzero when accepted. */
    int (*open)(Panel *panel, int flags);
    /* [panel handler] Ends an open panel. */
    void (*close)(Panel *panel);
    void (*setAttribute)(Panel *panel, int attribute, void *value);
    void (*getAttribute)(Panel *panel, int attribute, void *value);
    /* Adds a control of `kind` with its descriptor and label; null on failure. */
    PanelControl *(*addControl)(Panel *panel, const char *kind, const PanelDescriptor *descriptor,
                                const char *label);
} PanelServices;

#ifdef __cplusplus
}
#endif

#endif
