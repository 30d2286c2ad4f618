// The control-panel toolkit ("LWPanelServices"): placed controls with handlers, as the plug-in drives them.
#include <cmath>
#include <cstring>

#include "host/panels/toolkit.h"
#include "host/service_guard.h"
#include "host/panels/toolkit_state.h"

namespace host {
namespace panels {
namespace {

bool ReadInt(State *s, const PanelValue *value, int32_t &out, const char *what) {
    if (!value) {
        Fault(s, kPanels, std::string(what) + " with no value record");
        return false;
    }
    if (value->type == VALUE_INTEGER) out = value->v.integer;
    else if (value->type == VALUE_FLOAT && std::isfinite(value->v.number) && std::fabs(value->v.number) < 2147483647.0)
        out = static_cast<int32_t>(std::lround(value->v.number));
    else {
        Fault(s, kPanels, std::string(what) + " with a value record of type " + std::to_string(value->type));
        return false;
    }
    return true;
}

// Reads a module text again; decodes it only when its bytes changed.
void Reread(const char *text, std::string &raw, std::string &shown, uint32_t build) {
    if (!text) text = "";
    if (raw == text) return;
    raw = text;
    shown = DecodePanelText(text, build);
}

// Reads a null-ended text list again, at most kMaxListTexts entries.
void RereadList(const char *const *list, std::vector<std::string> &raw, std::vector<std::string> &shown,
                uint32_t build) {
    size_t n = 0;
    for (; list && list[n] && n < kMaxListTexts; ++n) {
        if (n == raw.size()) {
            raw.emplace_back();
            shown.emplace_back(); // "" decodes to "": the pair stays consistent
        }
        Reread(list[n], raw[n], shown[n], build);
    }
    raw.resize(n);
    shown.resize(n);
}

Panel *PanelCreate(const char *title, void *) {
    State *s = CurrentToolkit();
    if (!s || CallFails(*s, FallibleCall::PanelCreate)) return nullptr;
    auto panel = std::make_unique<ControlPanel>();
    panel->build = s->build;
    panel->title = DecodePanelText(title, s->build); // a window title is taken at create
    Panel *handle = reinterpret_cast<Panel *>(panel.get());
    RegisterPanel(s, handle, panel.get());
    s->panels.push_back(std::move(panel));
    return handle;
}

// The toolkit takes a last look at the module's texts as it takes the panel
// down (erasing its controls), so lists released before destroy are caught.
void PanelDestroy(Panel *handle) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "destroy", &s);
    if (!p) return;
    ReadModuleTexts(*p);
    MarkDestroyed(s, *p);
}

int PanelOpen(Panel *handle, int flags) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "open", &s);
    if (!p || !CanOpen(*s, *p, kPanels)) return 0;
    if (!(flags & PANEL_OPEN_MODAL)) {
        Fault(s, kPanels, "panel " + Quoted(p->title) + " opened without PANEL_OPEN_MODAL (not offered headless)");
        return 0;
    }
    const bool canCancel = (flags & PANEL_OPEN_CANCEL) != 0;
    // The open handler runs first, as the panel appears; the record shows the panel it left.
    s->modal = p;
    if (p->openHandler) p->openHandler(handle, p->userData);
    s->modal = nullptr;
    if (p->destroyed) return 0;
    // The panel's first draw leaves every control as the module last drew it:
    // a control erased (draw mode 0) before the open stays hidden, a ghosted one
    // stays ghosted, and only controls never drawn appear rendered. This is what
    // the modeller does: the panels lay themselves out by erasing controls before
    // they open (the difference panel's sixth destination row, the axis panel's
    // factor fields, the apply panel's other column) and rely on it.
    return RunModal(
        *s, *p, PanelRecord::Toolkit::Controls, [p] { return SnapshotControls(*p); }, canCancel,
        [p](const PanelAction &a, std::string &note) { return ApplyToControls(*p, a, note); });
}

void PanelClose(Panel *handle) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "close", &s);
    if (p && p->open) p->closeRequested = true; // closing a panel that is not open does nothing
}

void PanelSet(Panel *handle, int attribute, void *value) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "setAttribute", &s);
    if (!p) return;
    int *number = static_cast<int *>(value);
    switch (attribute) {
    case PANEL_X:
    case PANEL_Y:
    case PANEL_WIDTH:
    case PANEL_HEIGHT:
        if (!number) {
            Fault(s, kPanels, "setAttribute " + std::to_string(attribute) + " with a null value");
            return;
        }
        (attribute == PANEL_X ? p->x : attribute == PANEL_Y ? p->y : attribute == PANEL_WIDTH ? p->width : p->height) =
            *number;
        break;
    case PANEL_OPEN_HANDLER:
        p->openHandler = reinterpret_cast<PanelOpenHandler>(value);
        break;
    case PANEL_USERDATA:
        p->userData = value;
        break;
    case PANEL_KEY_HANDLER:
        p->keyHandler = reinterpret_cast<PanelKeyHandler>(value);
        break;
    default:
        Fault(s, kPanels, "setAttribute with unknown panel attribute " + std::to_string(attribute));
    }
}

void PanelGet(Panel *handle, int attribute, void *value) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "getAttribute", &s);
    if (!p) return;
    if (!value) {
        Fault(s, kPanels, "getAttribute " + std::to_string(attribute) + " with a null value");
        return;
    }
    switch (attribute) {
    case PANEL_X: *static_cast<int *>(value) = p->x; break;
    case PANEL_Y: *static_cast<int *>(value) = p->y; break;
    case PANEL_WIDTH: *static_cast<int *>(value) = p->width; break;
    case PANEL_HEIGHT: *static_cast<int *>(value) = p->height; break;
    case PANEL_OPEN_HANDLER: *static_cast<PanelOpenHandler *>(value) = p->openHandler; break;
    case PANEL_USERDATA: *static_cast<void **>(value) = p->userData; break;
    case PANEL_KEY_HANDLER: *static_cast<PanelKeyHandler *>(value) = p->keyHandler; break;
    default: Fault(s, kPanels, "getAttribute with unknown panel attribute " + std::to_string(attribute));
    }
}

void ControlDraw(PanelControl *handle, int mode) {
    State *s = nullptr;
    Control *c = FindControl(handle, "draw", &s);
    if (!c) return;
    ReadModuleTexts(*c);
    switch (mode) {
    case DRAW_ERASE: c->draw = DrawState::Hidden; break;
    case DRAW_RENDER: c->draw = DrawState::Shown; break;
    case DRAW_GHOST: c->draw = DrawState::Ghosted; break;
    default: Fault(s, kPanels, "draw of " + Describe(*c) + " with unknown mode " + std::to_string(mode));
    }
}

void ControlGet(PanelControl *handle, int attribute, PanelValue *value) {
    State *s = nullptr;
    Control *c = FindControl(handle, "get", &s);
    if (!value) {
        Fault(s, kPanels, "control get with no value record");
        return;
    }
    if (!c) {
        std::memset(value, 0, sizeof *value);
        return;
    }
    switch (attribute) {
    case CONTROL_X:
    case CONTROL_Y:
        value->type = VALUE_INTEGER;
        value->v.integer = attribute == CONTROL_X ? c->x : c->y;
        break;
    case CONTROL_VALUE:
        if (c->kind == ControlKind::Float || c->kind == ControlKind::Percent) {
            value->type = VALUE_FLOAT;
            value->v.number = c->number;
        } else if (c->kind == ControlKind::Text || c->kind == ControlKind::Info) {
            value->type = VALUE_POINTER;
            value->v.text = c->textRaw.c_str();
        } else {
            value->type = VALUE_INTEGER;
            value->v.integer = c->integer;
        }
        break;
    case CONTROL_FLAGS:
        value->type = VALUE_INTEGER;
        value->v.integer = c->draw == DrawState::Ghosted ? static_cast<int32_t>(CONTROL_FLAG_GHOSTED)
                           : c->draw == DrawState::Hidden ? static_cast<int32_t>(CONTROL_FLAG_HIDDEN)
                                                          : 0;
        break;
    case CONTROL_EVENT:
        value->type = VALUE_POINTER;
        value->v.handler = c->handler;
        break;
    case CONTROL_USERDATA:
        value->type = VALUE_POINTER;
        value->v.pointer = c->userData;
        break;
    default:
        Fault(s, kPanels, "get of " + Describe(*c) + " with unknown attribute " + std::to_string(attribute));
        std::memset(value, 0, sizeof *value);
    }
}

// Setting a value from the plug-in runs no handler, as in the real toolkit.
void ControlSet(PanelControl *handle, int attribute, const PanelValue *value) {
    State *s = nullptr;
    Control *c = FindControl(handle, "set", &s);
    if (!c) return;
    // A move or a new value redraws the control.
    if (attribute == CONTROL_X || attribute == CONTROL_Y || attribute == CONTROL_VALUE) ReadModuleTexts(*c);
    const std::string what = "set of " + Describe(*c);
    int32_t n = 0;
    switch (attribute) {
    case CONTROL_X:
    case CONTROL_Y:
        if (ReadInt(s, value, n, what.c_str())) (attribute == CONTROL_X ? c->x : c->y) = n;
        break;
    case CONTROL_VALUE:
        if (!value) {
            Fault(s, kPanels, what + " with no value record");
        } else if (c->kind == ControlKind::Float || c->kind == ControlKind::Percent) {
            // A modeller reads these controls' values as doubles: a record of
            // another type would be misread, so only VALUE_FLOAT is taken.
            if (value->type == VALUE_FLOAT) c->number = value->v.number;
            else Fault(s, kPanels, what + " with a value record of type " + std::to_string(value->type));
        } else if (c->kind == ControlKind::Text || c->kind == ControlKind::Info) {
            if (value->type != VALUE_POINTER) {
                Fault(s, kPanels, what + " with a number value");
            } else {
                c->textSet = true;
                c->textRaw = value->v.text ? value->v.text : "";
                c->textShown = DecodePanelText(c->textRaw.c_str(), c->panel->build);
            }
        } else if (ReadInt(s, value, n, what.c_str())) {
            c->integer = n;
        }
        break;
    case CONTROL_FLAGS:
        Fault(s, kPanels, what + ": the flags are read only");
        break;
    case CONTROL_EVENT:
        if (!value || value->type != VALUE_POINTER) Fault(s, kPanels, what + " handler without a pointer value");
        else c->handler = value->v.handler;
        break;
    case CONTROL_USERDATA:
        if (!value || value->type != VALUE_POINTER) Fault(s, kPanels, what + " user data without a pointer value");
        else c->userData = value->v.pointer;
        break;
    case CONTROL_ACTIVATE:
        c->panel->activeControl = c->index;
        break;
    default:
        Fault(s, kPanels, what + " with unknown attribute " + std::to_string(attribute));
    }
}

struct KindName {
    const char *name;
    ControlKind kind;
};
const KindName kKinds[] = {{CONTROL_POPUP, ControlKind::Popup},   {CONTROL_CHOICE, ControlKind::Choice},
                           {CONTROL_TAB_CHOICE, ControlKind::Tab}, {CONTROL_BOOL, ControlKind::Bool},
                           {CONTROL_BUTTON, ControlKind::Button},  {CONTROL_TEXT, ControlKind::Text},
                           {CONTROL_FLOAT, ControlKind::Float},    {CONTROL_PERCENT, ControlKind::Percent},
                           {CONTROL_INFO, ControlKind::Info},      {CONTROL_BORDER, ControlKind::Border}};

PanelControl *PanelAddControl(Panel *handle, const char *kind, const PanelDescriptor *descriptor, const char *label) {
    State *s = nullptr;
    ControlPanel *p = FindPanelOf<ControlPanel>(handle, "addControl", &s);
    if (!p) return nullptr;
    const KindName *found = nullptr;
    for (const KindName &k : kKinds)
        if (kind && std::strcmp(kind, k.name) == 0) found = &k;
    if (!found) {
        Fault(s, kPanels, "addControl of unknown kind " + Quoted(kind ? kind : "(null)"));
        return nullptr;
    }
    if (!descriptor) {
        Fault(s, kPanels, "addControl of " + std::string(found->name) + " without a descriptor");
        return nullptr;
    }
    if (ItemKind(found->kind) && descriptor->type != DESCRIPTOR_CHOICE) {
        Fault(s, kPanels, "addControl of " + std::string(found->name) + " with descriptor type " +
                              std::to_string(descriptor->type) + " (a choice descriptor is needed)");
        return nullptr;
    }
    if (CallFails(*s, FallibleCall::ControlAdd)) return nullptr;
    auto c = std::make_unique<Control>();
    c->panel = p;
    c->index = static_cast<int>(p->controls.size());
    c->kind = found->kind;
    c->kindName = found->name;
    c->labelText = label;
    c->descriptor = *descriptor;
    ReadModuleTexts(*c);
    c->record.priv = c.get();
    c->record.draw = Guarded<ControlDraw>;
    c->record.get = GuardedNoAllocation<ControlGet>;
    c->record.set = Guarded<ControlSet>;
    PanelControl *record = &c->record;
    RegisterControl(s, record, c.get());
    p->controls.push_back(std::move(c));
    return record;
}


} // namespace

// The control toolkit keeps the module's own pointers (a control's label, a
// choice's item array with its texts, a text's line array) and reads them
// again at every snapshot, draw, value set and user action, and once more as
// the panel is destroyed, as a toolkit drawing straight from the plug-in's data
// does. So a module must keep them alive and unchanged until it destroys the
// panel: one that frees or reuses a list, an item array or a label earlier
// makes the host read freed memory, which AddressSanitizer reports on the
// sanitizer build (heap-use-after-free) instead of the copy hiding it.
void ReadModuleTexts(Control &c) {
    const uint32_t build = c.panel->build;
    Reread(c.labelText, c.labelRaw, c.label, build);
    if (c.descriptor.type == DESCRIPTOR_CHOICE) RereadList(c.descriptor.fields.choice.items, c.itemsRaw, c.items, build);
    if (c.descriptor.type == DESCRIPTOR_TEXT) {
        RereadList(c.descriptor.fields.text.lines, c.linesRaw, c.lines, build);
        if (!c.textSet) {
            // A text control shows its lines, one under the other, until the module sets a text.
            std::string joined;
            for (size_t i = 0; i < c.linesRaw.size(); ++i) joined += (i ? "\n" : "") + c.linesRaw[i];
            Reread(joined.c_str(), c.textRaw, c.textShown, build);
        }
    }
}

void ReadModuleTexts(ControlPanel &p) {
    for (auto &c : p.controls) ReadModuleTexts(*c);
}

void FillPanelServices(PanelServices &services) {
    services.create = Guarded<PanelCreate>;
    services.destroy = Guarded<PanelDestroy>;
    services.open = Guarded<PanelOpen>;
    services.close = Guarded<PanelClose>;
    services.setAttribute = GuardedNoAllocation<PanelSet>;
    services.getAttribute = GuardedNoAllocation<PanelGet>;
    services.addControl = Guarded<PanelAddControl>;
}

} // namespace panels
} // namespace host
