/* The classic toolkit's controls as the module's panels use them: values,
 * attributes and handlers, places and draw states, and adding controls one by
 * one or from a table, with the first refusal remembered. Every panel of the
 * classic toolkit (difference, apply, round, axis modifier) builds on these. */
#ifndef FRAME_PANEL_CONTROLS_H
#define FRAME_PANEL_CONTROLS_H

#include "platform/panels.h"

/* A control's integer value (popups, choices, tabs, toggles), and setting it. */
int GetControlValue(PanelControl *control);
void SetControlValue(PanelControl *control, int value);

/* A control's floating value (float and percent fields), and setting it. */
double GetControlNumber(PanelControl *control);
void SetControlNumber(PanelControl *control, double value);

/* Sets an integer or a pointer attribute of a control. */
void SetControlInteger(PanelControl *control, int attribute, int value);
void SetControlPointer(PanelControl *control, int attribute, void *pointer);

/* Registers a control's event handler together with its user data. */
void SetControlHandler(PanelControl *control, PanelEventHandler handler, void *userData);

/* Places a control; moves it vertically only. */
void PlaceControl(PanelControl *control, int x, int y);
void MoveControlTo(PanelControl *control, int y);

/* Renders (shown nonzero) or erases a control; draws it in any DrawMode. */
void ShowControl(PanelControl *control, int shown);
void DrawControl(PanelControl *control, int mode);

/* Index of control among the first count entries of controls, or -1. */
int ControlRowOf(PanelControl *const *controls, int count, PanelControl *control);

/* Adds controls to one panel. After the first refusal every later call adds
 * nothing and returns null, and `failed` stays set, so a panel can create all
 * its controls and test once. */
typedef struct ControlMaker {
    const PanelServices *services;
    Panel *panel;
    int failed;
} ControlMaker;

PanelControl *AddControl(ControlMaker *maker, const char *kind, const PanelDescriptor *descriptor,
                         const char *label);
/* A popup of a null-ended item list, `width` wide. */
PanelControl *AddPopupControl(ControlMaker *maker, const char *const *items, int width,
                              const char *label);
/* A choice or tab control of a null-ended item list, CHOICE_HORIZONTAL or CHOICE_VERTICAL. */
PanelControl *AddChoiceControl(ControlMaker *maker, const char *kind, const char *const *items,
                               int orientation, const char *label);
/* A control of an area descriptor (buttons, toggles, borders, info lines). */
PanelControl *AddAreaControl(ControlMaker *maker, const char *kind, int width, int height,
                             const char *label);
/* A text control of null-ended lines, with an empty label. */
PanelControl *AddTextControl(ControlMaker *maker, const char *const *lines);
/* A control of a range descriptor (percent fields and sliders). */
PanelControl *AddRangeControl(ControlMaker *maker, const char *kind, int width, int minimum,
                              int maximum, const char *label);
/* A control of a descriptor without fields (DESCRIPTOR_FLOAT, DESCRIPTOR_DISTANCE). */
PanelControl *AddFieldControl(ControlMaker *maker, const char *kind, int descriptorType,
                              const char *label);

/* One row of a panel's control table: what to add, and where to place it. */
typedef struct ControlSpec {
    const char *kind;
    PanelDescriptor descriptor;
    const char *label;
    int x, y;
} ControlSpec;

/* Adds the count controls of a table in its order into controls[], then, when
 * none was refused, places each. Returns 0, or 1 after a refusal. */
int MakeControls(ControlMaker *maker, const ControlSpec *specs, int count,
                 PanelControl **controls);

/* The services record's two plug-in fields: a panel stores its global lookup
 * and its context there; with the record registered as the panel's user data
 * (attribute 12, set with the panel's other attributes), its key and open
 * handlers find the context through PanelContextOf. */
void AttachPanelContext(PanelServices *services, GlobalLookupFunc global, void *context);
void DetachPanelContext(PanelServices *services);
/* [panel handlers] The context, from the user data of a key or open handler. */
void *PanelContextOf(void *servicesUserData);

/* An integer attribute of a control (CONTROL_FLAGS, CONTROL_X, ...). */
int GetControlInteger(PanelControl *control, int attribute);
/* Shows a text in a text or info control; the text must live as long as the panel. */
void SetControlText(PanelControl *control, const char *text);
/* A control of a string descriptor `width` wide (info lines, text fields). */
PanelControl *AddStringControl(ControlMaker *maker, const char *kind, int width, const char *label);

#endif
