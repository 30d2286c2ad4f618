/*
 * Wraps the toolkit's get, set and draw calls so that panels need not build PanelValue or
 * PanelDescriptor records themselves. Values travel in a local PanelValue whose type tag must
 * match the member of v in use. The typed Add helpers fill a zeroed descriptor and end in
 * AddControl, which notes a refusal in the shared ControlMaker; MakeControls does the same from a
 * table, then places the controls. The panel's context travels separately, in the services record,
 * and has to be attached before a handler asks for it.
 */
#include "frame/panel_controls.h"

int GetControlValue(PanelControl *control)
{
    PanelValue value;
    value.type = VALUE_INTEGER;
    // Set beforehand so that a control which writes nothing back yields 0 rather than an
    // indeterminate value.
    value.v.integer = 0;
    control->get(control, CONTROL_VALUE, &value);
    return value.v.integer;
}

void SetControlValue(PanelControl *control, int value)
{
    SetControlInteger(control, CONTROL_VALUE, value);
}

double GetControlNumber(PanelControl *control)
{
    PanelValue value;
    // VALUE_FLOAT goes with v.number, a double; reading v.integer under this tag would give a
    // wrong value.
    value.type = VALUE_FLOAT;
    value.v.number = 0.0;
    control->get(control, CONTROL_VALUE, &value);
    return value.v.number;
}

void SetControlNumber(PanelControl *control, double value)
{
    PanelValue record;
    record.type = VALUE_FLOAT;
    record.v.number = value;
    control->set(control, CONTROL_VALUE, &record);
}

void SetControlInteger(PanelControl *control, int attribute, int value)
{
    PanelValue record;
    record.type = VALUE_INTEGER;
    record.v.integer = value;
    control->set(control, attribute, &record);
}

void SetControlPointer(PanelControl *control, int attribute, void *pointer)
{
    PanelValue record;
    record.type = VALUE_POINTER;
    record.v.pointer = pointer;
    control->set(control, attribute, &record);
}

void SetControlHandler(PanelControl *control, PanelEventHandler handler, void *userData)
{
    // The user data goes in first, so the handler is never registered without the data it will be
    // given.
    SetControlPointer(control, CONTROL_USERDATA, userData);
    PanelValue record;
    record.type = VALUE_POINTER;
    // Stored through v.handler, not SetControlPointer, because a function pointer does not
    // portably convert to void *.
    record.v.handler = handler;
    control->set(control, CONTROL_EVENT, &record);
}

void PlaceControl(PanelControl *control, int x, int y)
{
    SetControlInteger(control, CONTROL_X, x);
    SetControlInteger(control, CONTROL_Y, y);
}

void MoveControlTo(PanelControl *control, int y) { SetControlInteger(control, CONTROL_Y, y); }

void ShowControl(PanelControl *control, int shown)
{
    DrawControl(control, shown ? DRAW_RENDER : DRAW_ERASE);
}

void DrawControl(PanelControl *control, int mode) { control->draw(control, mode); }

// Compares addresses, so the first match wins; a count of 0 gives -1.
int ControlRowOf(PanelControl *const *controls, int count, PanelControl *control)
{
    for (int k = 0; k < count; ++k)
        if (controls[k] == control)
            return k;
    return -1;
}

PanelControl *AddControl(ControlMaker *maker, const char *kind, const PanelDescriptor *descriptor,
                         const char *label)
{
    // The flag is never cleared here, so the caller must start a maker with failed at 0.
    if (maker->failed)
        return nullptr;
    PanelControl *control = maker->services->addControl(maker->panel, kind, descriptor, label);
    if (!control)
        maker->failed = 1;
    return control;
}

PanelControl *AddPopupControl(ControlMaker *maker, const char *const *items, int width,
                              const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_CHOICE;
    d.fields.choice.items = items;
    // One field serves two meanings: a width here, an orientation in AddChoiceControl.
    d.fields.choice.widthOrOrientation = width;
    return AddControl(maker, CONTROL_POPUP, &d, label);
}

PanelControl *AddChoiceControl(ControlMaker *maker, const char *kind, const char *const *items,
                               int orientation, const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_CHOICE;
    d.fields.choice.items = items;
    d.fields.choice.widthOrOrientation = orientation;
    return AddControl(maker, kind, &d, label);
}

PanelControl *AddAreaControl(ControlMaker *maker, const char *kind, int width, int height,
                             const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_AREA;
    d.fields.area.width = width;
    d.fields.area.height = height;
    return AddControl(maker, kind, &d, label);
}

PanelControl *AddTextControl(ControlMaker *maker, const char *const *lines)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_TEXT;
    d.fields.text.lines = lines;
    return AddControl(maker, CONTROL_TEXT, &d, "");
}

PanelControl *AddRangeControl(ControlMaker *maker, const char *kind, int width, int minimum,
                              int maximum, const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_RANGE;
    d.fields.range.width = width;
    d.fields.range.minimum = minimum;
    d.fields.range.maximum = maximum;
    return AddControl(maker, kind, &d, label);
}

PanelControl *AddFieldControl(ControlMaker *maker, const char *kind, int descriptorType,
                              const char *label)
{
    PanelDescriptor d = {};
    // No member of fields is set; the zeroed descriptor carries the type alone.
    d.type = static_cast<uint32_t>(descriptorType);
    return AddControl(maker, kind, &d, label);
}

int MakeControls(ControlMaker *maker, const ControlSpec *specs, int count,
                 PanelControl **controls)
{
    // Runs on after a refusal so that every entry of controls[] is written: if the second of four
    // is refused, entry 0 holds a control and entries 1 to 3 are null.
    for (int k = 0; k < count; ++k)
        controls[k] = AddControl(maker, specs[k].kind, &specs[k].descriptor, specs[k].label);
    // Must come before the placing loop, which would dereference those nulls. A maker that had
    // already failed before this call also ends here, with nothing added.
    if (maker->failed)
        return 1;
    for (int k = 0; k < count; ++k)
        PlaceControl(controls[k], specs[k].x, specs[k].y);
    return 0;
}

void AttachPanelContext(PanelServices *services, GlobalLookupFunc global, void *context)
{
    services->pluginLookup = global;
    services->pluginContext = context;
}

// Only the context is cleared; pluginLookup stays, and PanelContextOf returns null from here on.
void DetachPanelContext(PanelServices *services) { services->pluginContext = nullptr; }

void *PanelContextOf(void *servicesUserData)
{
    // The cast is valid only if the registered user data is the PanelServices record itself, not
    // the context.
    return static_cast<PanelServices *>(servicesUserData)->pluginContext;
}

int GetControlInteger(PanelControl *control, int attribute)
{
    // The general form of GetControlValue, with the same 0 when nothing is written back.
    PanelValue value;
    value.type = VALUE_INTEGER;
    value.v.integer = 0;
    control->get(control, attribute, &value);
    return value.v.integer;
}

void SetControlText(PanelControl *control, const char *text)
{
    PanelValue record;
    record.type = VALUE_POINTER;
    record.v.text = text;
    control->set(control, CONTROL_VALUE, &record);
}

PanelControl *AddStringControl(ControlMaker *maker, const char *kind, int width, const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_STRING;
    d.fields.string.width = width;
    return AddControl(maker, kind, &d, label);
}
