// The panel toolkits as the plug-in sees them: the "LWPanelServices" and
// "LWXPanel" records, the modal opens and the scripted user who answers them.
#include "host/panels/toolkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "host/panels/toolkit_state.h"

namespace host {

using panels::Control;
using panels::ControlKind;
using panels::ControlPanel;
using panels::EnableRule;
using panels::FormControl;
using panels::FormPanel;
using panels::PanelBase;
using panels::StoreKind;

namespace {

using State = PanelToolkit::State;

// ---------------------------------------------------------------------------
// Which toolkit serves the plug-in, and which toolkit owns a handle.

std::vector<State *> g_toolkits;
State *g_current = nullptr;

struct PanelOwner {
    State *state;
    PanelBase *panel;
};
std::unordered_map<const void *, PanelOwner> g_panels; // Panel * and XPanel * handles

struct ControlOwner {
    State *state;
    Control *control;
};
std::unordered_map<const PanelControl *, ControlOwner> g_controls;

const char kPanels[] = "LWPanelServices: ";
const char kForms[] = "LWXPanel: ";

void Fault(State *s, const char *service, const std::string &text) {
    if (!s) s = g_current;
    if (s) s->faults.push_back(service + text);
}

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

// A control id (or a list entry's) as the messages show it: 0x and hex digits.
std::string IdText(uint64_t id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// Finds a live-or-destroyed panel of the kind asked for; records a fault and
// gives null for an unknown handle, or for a destroyed one when `use` names
// what was attempted.
template <typename T>
T *FindPanel(const void *handle, bool form, const char *use, State **owner) {
    const char *service = form ? kForms : kPanels;
    auto it = g_panels.find(handle);
    if (!handle || it == g_panels.end() || it->second.panel->form != form) {
        Fault(nullptr, service, std::string(use) + " on an unknown panel");
        return nullptr;
    }
    *owner = it->second.state;
    T *panel = static_cast<T *>(it->second.panel);
    if (panel->destroyed) {
        Fault(*owner, service, std::string(use) + " on panel " + Quoted(panel->title) + " after it was destroyed");
        return nullptr;
    }
    return panel;
}

Control *FindControl(const PanelControl *handle, const char *use, State **owner) {
    auto it = g_controls.find(handle);
    if (!handle || it == g_controls.end()) {
        Fault(nullptr, kPanels, std::string(use) + " on an unknown control");
        return nullptr;
    }
    *owner = it->second.state;
    Control *c = it->second.control;
    if (c->panel->destroyed) {
        Fault(*owner, kPanels,
              std::string(use) + " on control #" + std::to_string(c->index) + " of panel " + Quoted(c->panel->title) +
                  " after the panel was destroyed");
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------------------
// Snapshots.

bool ItemKind(ControlKind k) { return k == ControlKind::Popup || k == ControlKind::Choice || k == ControlKind::Tab; }

// Records an integer value; for popups and choices also the item it names.
void RecordInteger(ControlRecord &r, int32_t value, const std::vector<std::string> *items) {
    r.value = ControlRecord::Value::Integer;
    r.integer = value;
    if (items) r.items = *items;
    if (items && value >= 0 && static_cast<size_t>(value) < items->size()) {
        r.hasItem = true;
        r.item = (*items)[static_cast<size_t>(value)];
    }
}

// What the descriptor gave, by its type; a popup's choice field is its width,
// a choice's or a tab's its orientation.
void RecordDescriptor(ControlRecord &r, const Control &c) {
    const PanelDescriptor &d = c.descriptor;
    r.descriptor = d.type;
    switch (d.type) {
    case DESCRIPTOR_AREA:
        r.width = d.fields.area.width;
        r.height = d.fields.area.height;
        break;
    case DESCRIPTOR_STRING: r.width = d.fields.string.width; break;
    case DESCRIPTOR_RANGE:
        r.width = d.fields.range.width;
        r.ranged = true;
        r.minimum = d.fields.range.minimum;
        r.maximum = d.fields.range.maximum;
        break;
    case DESCRIPTOR_CHOICE:
        (c.kind == ControlKind::Popup ? r.popupWidth : r.orientation) = d.fields.choice.widthOrOrientation;
        break;
    default: break;
    }
}

PanelSnapshot SnapshotControls(const ControlPanel &p) {
    PanelSnapshot snap;
    snap.x = p.x;
    snap.y = p.y;
    snap.width = p.width;
    snap.height = p.height;
    for (const auto &cp : p.controls) {
        const Control &c = *cp;
        ControlRecord r;
        r.index = c.index;
        r.kind = c.kindName;
        r.label = c.label;
        r.x = c.x;
        r.y = c.y;
        r.draw = c.draw;
        r.active = p.activeControl == c.index;
        RecordDescriptor(r, c);
        switch (c.kind) {
        case ControlKind::Popup:
        case ControlKind::Choice:
        case ControlKind::Tab:
            RecordInteger(r, c.integer, &c.items);
            break;
        case ControlKind::Bool:
            RecordInteger(r, c.integer, nullptr);
            break;
        case ControlKind::Float:
        case ControlKind::Percent:
            r.value = ControlRecord::Value::Number;
            r.numbers[0] = c.number;
            break;
        case ControlKind::Text:
        case ControlKind::Info:
            r.value = ControlRecord::Value::Text;
            r.text = c.textShown;
            break;
        case ControlKind::Button:
        case ControlKind::Border:
            break;
        }
        snap.controls.push_back(r);
    }
    return snap;
}

const FormControl *FindForm(const FormPanel &p, uint32_t id) {
    for (const auto &c : p.controls)
        if (c->id == id) return c.get();
    return nullptr;
}

FormControl *FindForm(FormPanel &p, uint32_t id) {
    return const_cast<FormControl *>(FindForm(static_cast<const FormPanel &>(p), id));
}

bool IsChoice(const FormControl &c) { return c.type == XTYPE_CHOICE || c.type == XTYPE_POP_CHOICE; }

// How many values a controlling control can take, for indexing a value map.
int32_t ValueRange(const FormControl &c) {
    if (c.type == XTYPE_BOOLEAN) return 2;
    if (IsChoice(c)) return static_cast<int32_t>(c.items.size());
    return 0; // other controls take no value map: every index is out of range
}

// A dependent is enabled while every rule naming it allows it.
bool Enabled(const FormPanel &p, const FormControl &c, std::string *message) {
    for (const EnableRule &rule : p.rules) {
        if (std::find(rule.dependents.begin(), rule.dependents.end(), c.id) == rule.dependents.end()) continue;
        const FormControl *controller = FindForm(p, rule.controller);
        bool enabled = false;
        if (controller) {
            const int32_t v = controller->store == StoreKind::Integer ? controller->integer
                                                                      : (controller->numbers[0] != 0 ? 1 : 0);
            if (rule.valueMap) enabled = v >= 0 && v < ValueRange(*controller) && rule.valueMap[v] != 0;
            else enabled = v != 0;
        }
        if (!enabled) {
            if (message) *message = rule.message;
            return false;
        }
    }
    return true;
}

PanelSnapshot SnapshotForm(const FormPanel &p) {
    PanelSnapshot snap;
    for (const auto &cp : p.controls) {
        const FormControl &c = *cp;
        ControlRecord r;
        r.index = c.index;
        r.id = c.id;
        r.kind = c.type;
        r.label = c.label;
        r.draw = c.hidden ? DrawState::Hidden : DrawState::Shown;
        r.enabled = Enabled(p, c, &r.disabledMessage);
        if (r.enabled) r.disabledMessage.clear();
        r.divider = c.divider;
        switch (c.store) {
        case StoreKind::Integer:
            RecordInteger(r, c.integer, IsChoice(c) ? &c.items : nullptr);
            break;
        case StoreKind::Number:
            r.value = ControlRecord::Value::Number;
            r.numbers[0] = c.numbers[0];
            break;
        case StoreKind::Triple:
            r.value = ControlRecord::Value::Vector;
            std::copy(c.numbers, c.numbers + 3, r.numbers);
            break;
        }
        snap.controls.push_back(r);
    }
    return snap;
}

// ---------------------------------------------------------------------------
// The scripted user.

std::string Trimmed(const std::string &s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Escaped(const std::string &text) { return panels::EscapePanelText(text); }

bool LabelMatches(const std::string &label, const std::string &target) {
    return label == target || Escaped(label) == target;
}

// The index of `item` among `items`: an exact match first, then one that
// differs only in leading and trailing blanks (tab texts carry them).
int ItemIndex(const std::vector<std::string> &items, const std::string &item) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == item) return static_cast<int>(i);
    for (size_t i = 0; i < items.size(); ++i)
        if (Trimmed(items[i]) == Trimmed(item)) return static_cast<int>(i);
    return -1;
}

// An integral value chosen by number or by item text; "" when acceptable.
std::string ChooseIndex(const PanelAction &a, const std::vector<std::string> &items, int32_t &out) {
    if (a.value == PanelAction::Value::Item) {
        const int i = ItemIndex(items, a.item);
        if (i < 0) return "no item " + Quoted(a.item);
        out = i;
        return std::string();
    }
    if (a.value != PanelAction::Value::Number) return "expects an item number or a quoted item text";
    const double v = a.numbers[0];
    if (v != std::floor(v) || v < 0 || v >= static_cast<double>(items.size()))
        return "has no item " + panels::FormatNumber(v) + " (items 0 to " +
               std::to_string(static_cast<long>(items.size()) - 1) + ")";
    out = static_cast<int32_t>(v);
    return std::string();
}

std::string ChooseBool(const PanelAction &a, int32_t &out) {
    if (a.value != PanelAction::Value::Number || (a.numbers[0] != 0 && a.numbers[0] != 1)) return "expects 0 or 1";
    out = a.numbers[0] != 0 ? 1 : 0;
    return std::string();
}

std::string Describe(const Control &c) {
    return "control #" + std::to_string(c.index) + " (" + c.kindName + " " + Quoted(Escaped(c.label)) + ")";
}

std::string Describe(const FormControl &c) {
    return "control " + IdText(c.id) + " (" + c.type + " " + Quoted(Escaped(c.label)) + ")";
}

bool CanAct(const Control &c) { return c.draw == DrawState::Shown; }

std::string RefusalOf(const Control &c) {
    return Describe(c) + (c.draw == DrawState::Hidden ? " is hidden" : " is ghosted");
}

// The control at `#N` of an action, in creation order.
template <typename T>
T *ControlAtIndex(std::deque<std::unique_ptr<T>> &controls, const PanelAction &a, std::string &error) {
    if (a.targetNumber < controls.size()) return controls[a.targetNumber].get();
    error = "no control #" + std::to_string(a.targetNumber) + " (the panel has " + std::to_string(controls.size()) + ")";
    return nullptr;
}

// The control a label names: the first one the user can act on when a label
// names several (rows of "I" buttons share one), else the first of them.
template <typename T, typename Acts>
T *ControlByLabel(std::deque<std::unique_ptr<T>> &controls, const PanelAction &a, Acts canAct, std::string &error) {
    T *first = nullptr;
    for (auto &c : controls) {
        if (!LabelMatches(c->label, a.targetLabel)) continue;
        if (canAct(*c)) return c.get();
        if (!first) first = c.get();
    }
    if (!first) error = "no control labelled " + Quoted(a.targetLabel);
    return first;
}

Control *TargetOf(ControlPanel &p, const PanelAction &a, std::string &error) {
    switch (a.target) {
    case PanelAction::Target::Index: return ControlAtIndex(p.controls, a, error);
    case PanelAction::Target::Label: return ControlByLabel(p.controls, a, CanAct, error);
    default:
        error = "control panels have no control ids (use #N or a quoted label)";
        return nullptr;
    }
}

void RunHandler(Control &c) {
    if (c.handler) c.handler(&c.record, c.userData);
}

// A typed value as a field with a range descriptor keeps it: clamped into the
// range, as a slider-backed field does, and the script is told (`note`).
double WithinRange(const Control &c, double v, std::string &note) {
    if (c.descriptor.type != DESCRIPTOR_RANGE) return v;
    const double lo = c.descriptor.fields.range.minimum, hi = c.descriptor.fields.range.maximum;
    const double kept = v < lo ? lo : v > hi ? hi : v;
    if (kept != v)
        note = Describe(c) + " takes " + panels::FormatNumber(v) + " as " + panels::FormatNumber(kept) +
               " (its range is " + panels::FormatNumber(lo) + " to " + panels::FormatNumber(hi) + ")";
    return kept;
}

std::string ApplyToControls(ControlPanel &p, const PanelAction &a, std::string &note) {
    if (a.kind == PanelAction::Kind::Key) {
        if (p.keyHandler) p.keyHandler(reinterpret_cast<Panel *>(&p), p.userData, a.key);
        return std::string();
    }
    std::string error;
    Control *c = TargetOf(p, a, error);
    if (!c) return error;
    if (!CanAct(*c)) return RefusalOf(*c);
    if (a.kind == PanelAction::Kind::Click) {
        if (c->kind == ControlKind::Bool) c->integer = c->integer ? 0 : 1;
        else if (c->kind != ControlKind::Button) return Describe(*c) + " cannot be clicked";
        RunHandler(*c);
        return std::string();
    }
    switch (c->kind) {
    case ControlKind::Popup:
    case ControlKind::Choice:
    case ControlKind::Tab: {
        int32_t v = 0;
        error = ChooseIndex(a, c->items, v);
        if (!error.empty()) return Describe(*c) + " " + error;
        c->integer = v;
        break;
    }
    case ControlKind::Bool: {
        int32_t v = 0;
        error = ChooseBool(a, v);
        if (!error.empty()) return Describe(*c) + " " + error;
        c->integer = v;
        break;
    }
    case ControlKind::Float:
    case ControlKind::Percent:
        if (a.value != PanelAction::Value::Number) return Describe(*c) + " expects a number";
        c->number = WithinRange(*c, a.numbers[0], note);
        break;
    default:
        return Describe(*c) + " has no value the user can set";
    }
    RunHandler(*c);
    return std::string();
}

FormControl *TargetOf(FormPanel &p, const PanelAction &a, std::string &error) {
    switch (a.target) {
    case PanelAction::Target::Index: return ControlAtIndex(p.controls, a, error);
    case PanelAction::Target::Id:
        if (FormControl *c = FindForm(p, a.targetNumber)) return c;
        error = "no control " + IdText(a.targetNumber);
        return nullptr;
    case PanelAction::Target::Label:
        return ControlByLabel(
            p.controls, a, [&p](const FormControl &c) { return !c.hidden && Enabled(p, c, nullptr); }, error);
    default:
        error = "no target";
        return nullptr;
    }
}

std::string ApplyToForm(FormPanel &p, const PanelAction &a, std::string &) {
    if (a.kind == PanelAction::Kind::Key) return "form panels take no keys";
    std::string error;
    FormControl *c = TargetOf(p, a, error);
    if (!c) return error;
    if (c->hidden) return Describe(*c) + " is hidden";
    std::string message;
    if (!Enabled(p, *c, &message))
        return Describe(*c) + " is disabled" + (message.empty() ? std::string() : " (" + message + ")");
    if (a.kind == PanelAction::Kind::Click) {
        if (c->type != XTYPE_BOOLEAN || c->store != StoreKind::Integer) return Describe(*c) + " cannot be clicked";
        c->integer = c->integer ? 0 : 1;
    } else if (c->type == XTYPE_BOOLEAN && c->store == StoreKind::Integer) {
        int32_t v = 0;
        error = ChooseBool(a, v);
        if (!error.empty()) return Describe(*c) + " " + error;
        c->integer = v;
    } else if (IsChoice(*c) && c->store == StoreKind::Integer) {
        int32_t v = 0;
        error = ChooseIndex(a, c->items, v);
        if (!error.empty()) return Describe(*c) + " " + error;
        c->integer = v;
    } else if (c->store == StoreKind::Integer) {
        const double v = a.numbers[0];
        if (a.value != PanelAction::Value::Number || v != std::floor(v) || v < -2147483648.0 || v > 2147483647.0)
            return Describe(*c) + " expects a whole number";
        c->integer = static_cast<int32_t>(v);
    } else if (c->store == StoreKind::Number) {
        if (a.value != PanelAction::Value::Number) return Describe(*c) + " expects a number";
        c->numbers[0] = a.numbers[0];
    } else {
        if (a.value != PanelAction::Value::Vector) return Describe(*c) + " expects a vector x,y,z";
        std::copy(a.numbers, a.numbers + 3, c->numbers);
    }
    if (p.notify) p.notify(reinterpret_cast<XPanel *>(&p), c->id, c->id, XEVENT_VALUE_CHANGED);
    return std::string();
}

// Plays the script into the open panel until it ends; true when accepted.
template <typename Apply>
bool PlayUser(State &s, PanelBase &p, bool canCancel, Apply apply) {
    for (;;) {
        if (p.destroyed) return false;
        if (p.closeRequested) {
            // A close from the panel's own handler ends the open as accepted (our
            // choice); an "accept" written right after it only restates that.
            if (!s.script.empty() && s.script.front().kind == PanelAction::Kind::Accept) s.script.pop_front();
            return true;
        }
        if (s.script.empty()) return true; // accepted as preselected
        const PanelAction a = s.script.front();
        s.script.pop_front();
        std::string error, note;
        if (a.kind == PanelAction::Kind::Accept) return true;
        if (a.kind == PanelAction::Kind::Cancel) {
            if (canCancel) return false;
            error = "the panel offers no cancel";
        } else {
            error = apply(a, note);
        }
        const std::string where =
            "panel " + Quoted(p.title) + ": action " + std::to_string(a.position) + " (" + a.text + "): ";
        if (!error.empty()) s.scriptErrors.push_back(where + error);
        if (!note.empty()) s.scriptNotes.push_back(where + note);
    }
}

template <typename Snap, typename Play>
int RunModal(State &s, PanelBase &p, PanelRecord::Toolkit toolkit, Snap snap, Play play) {
    p.open = true;
    p.closeRequested = false;
    s.modal = &p;
    PanelRecord record;
    record.toolkit = toolkit;
    record.title = p.title;
    record.run = s.runsEnded;
    record.atOpen = snap();
    s.records.push_back(record);
    p.record = s.records.size() - 1;
    if (s.observer) s.observer(s.records[p.record], PanelMoment::Open);
    const bool accepted = play();
    PanelRecord &done = s.records[p.record];
    done.atClose = snap();
    done.closed = true;
    done.accepted = accepted;
    if (s.observer) s.observer(done, PanelMoment::Close);
    p.open = false;
    s.modal = nullptr;
    return accepted ? 1 : 0;
}

// Refuses a modal open that cannot run; a fault when refused.
bool CanOpen(State &s, PanelBase &p, const char *service) {
    if (s.modal) {
        Fault(&s, service,
              "panel " + Quoted(p.title) + " opened while panel " + Quoted(s.modal->title) + " is open modally");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// "LWPanelServices"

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

// Hands a new panel to its toolkit and gives the handle the plug-in holds.
template <typename Handle, typename T>
Handle *RegisterPanel(State *s, std::deque<std::unique_ptr<T>> &list, std::unique_ptr<T> panel) {
    Handle *handle = reinterpret_cast<Handle *>(panel.get());
    g_panels[handle] = PanelOwner{s, panel.get()};
    list.push_back(std::move(panel));
    return handle;
}

// Marks a panel destroyed; it stays known, so that a later use is reported.
template <typename T> void DestroyPanel(const void *handle, bool form) {
    State *s = nullptr;
    T *p = FindPanel<T>(handle, form, "destroy", &s);
    if (!p) return;
    if (p->open)
        Fault(s, form ? kForms : kPanels,
              "panel " + Quoted(p->title) + (form ? " destroyed during its own modal post"
                                                  : " destroyed during its own modal open"));
    p->destroyed = true;
}

Panel *PanelCreate(const char *title, void *) {
    State *s = g_current;
    if (!s) return nullptr;
    auto panel = std::make_unique<ControlPanel>();
    panel->title = DecodePanelText(title, s->build);
    return RegisterPanel<Panel>(s, s->panels, std::move(panel));
}

void PanelDestroy(Panel *handle) { DestroyPanel<ControlPanel>(handle, false); }

int PanelOpen(Panel *handle, int flags) {
    State *s = nullptr;
    ControlPanel *p = FindPanel<ControlPanel>(handle, false, "open", &s);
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
    return RunModal(
        *s, *p, PanelRecord::Toolkit::Controls, [p] { return SnapshotControls(*p); },
        [s, p, canCancel] {
            return PlayUser(*s, *p, canCancel, [p](const PanelAction &a, std::string &note) { return ApplyToControls(*p, a, note); });
        });
}

void PanelClose(Panel *handle) {
    State *s = nullptr;
    ControlPanel *p = FindPanel<ControlPanel>(handle, false, "close", &s);
    if (p && p->open) p->closeRequested = true; // closing a panel that is not open does nothing
}

void PanelSet(Panel *handle, int attribute, void *value) {
    State *s = nullptr;
    ControlPanel *p = FindPanel<ControlPanel>(handle, false, "setAttribute", &s);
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
    ControlPanel *p = FindPanel<ControlPanel>(handle, false, "getAttribute", &s);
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
            if (value->type == VALUE_FLOAT) c->number = value->v.number;
            else if (value->type == VALUE_INTEGER) c->number = value->v.integer;
            else Fault(s, kPanels, what + " with a pointer value");
        } else if (c->kind == ControlKind::Text || c->kind == ControlKind::Info) {
            if (value->type != VALUE_POINTER) {
                Fault(s, kPanels, what + " with a number value");
            } else {
                c->textRaw = value->v.text ? value->v.text : "";
                c->textShown = DecodePanelText(c->textRaw.c_str(), s->build);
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

// A text list the module hands over is read up to its null end, but never
// past this many entries, so that a list missing its end cannot run away.
const size_t kMaxListTexts = 100000;

// Copies a null-ended text list, decoded; at most kMaxListTexts entries are read.
std::vector<std::string> CopyTexts(const char *const *list, uint32_t build) {
    std::vector<std::string> out;
    if (!list) return out;
    for (size_t i = 0; list[i] && i < kMaxListTexts; ++i) out.push_back(DecodePanelText(list[i], build));
    return out;
}

PanelControl *PanelAddControl(Panel *handle, const char *kind, const PanelDescriptor *descriptor, const char *label) {
    State *s = nullptr;
    ControlPanel *p = FindPanel<ControlPanel>(handle, false, "addControl", &s);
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
    auto c = std::make_unique<Control>();
    c->panel = p;
    c->index = static_cast<int>(p->controls.size());
    c->kind = found->kind;
    c->kindName = found->name;
    c->label = DecodePanelText(label, s->build);
    c->descriptor = *descriptor;
    if (descriptor->type == DESCRIPTOR_CHOICE) c->items = CopyTexts(descriptor->fields.choice.items, s->build);
    if (descriptor->type == DESCRIPTOR_TEXT) {
        const char *const *lines = descriptor->fields.text.lines;
        for (size_t i = 0; lines && lines[i] && i < kMaxListTexts; ++i) {
            if (i) c->textRaw += '\n';
            c->textRaw += lines[i];
        }
        c->lines = CopyTexts(lines, s->build);
        c->textShown = DecodePanelText(c->textRaw.c_str(), s->build);
    }
    c->record.priv = c.get();
    c->record.draw = ControlDraw;
    c->record.get = ControlGet;
    c->record.set = ControlSet;
    PanelControl *record = &c->record;
    g_controls[record] = ControlOwner{s, c.get()};
    p->controls.push_back(std::move(c));
    return record;
}

// ---------------------------------------------------------------------------
// "LWXPanel"

bool StoreOf(const char *type, StoreKind &out) {
    if (!type) return false;
    static const char *const ints[] = {XTYPE_INTEGER, XTYPE_BOOLEAN, XTYPE_CHOICE, XTYPE_POP_CHOICE};
    static const char *const numbers[] = {XTYPE_FLOAT, XTYPE_PERCENT, "distance"};
    static const char *const triples[] = {XTYPE_DISTANCE3, XTYPE_PERCENT3};
    for (const char *t : ints)
        if (std::strcmp(type, t) == 0) return out = StoreKind::Integer, true;
    for (const char *t : numbers)
        if (std::strcmp(type, t) == 0) return out = StoreKind::Number, true;
    for (const char *t : triples)
        if (std::strcmp(type, t) == 0) return out = StoreKind::Triple, true;
    return false;
}

bool IsEnd(const XPanelEntry &e) { return e.id == 0 && !e.label && !e.type; }

const size_t kEntryLimit = 4096; // no real form has more; guards a list with no end entry

XPanel *FormCreate(int type, const XPanelEntry *controls) {
    State *s = g_current;
    if (!s) return nullptr;
    if (type != XPANEL_FORM) {
        Fault(s, kForms, "create of panel type " + std::to_string(type) + " (only forms, type 2, are offered)");
        return nullptr;
    }
    if (!controls) {
        Fault(s, kForms, "create without a control list");
        return nullptr;
    }
    auto panel = std::make_unique<FormPanel>();
    panel->form = true;
    for (size_t i = 0; !IsEnd(controls[i]); ++i) {
        const XPanelEntry &e = controls[i];
        StoreKind store;
        if (i >= kEntryLimit || e.id == 0 || e.id > 0xFFFFFFFFu || !StoreOf(e.type, store) ||
            FindForm(*panel, static_cast<uint32_t>(e.id))) {
            Fault(s, kForms, "create: control list entry " + std::to_string(i) + " (id " + IdText(e.id) + ", type " +
                                 Quoted(e.type ? e.type : "(null)") + ") is not a valid control");
            return nullptr;
        }
        auto c = std::make_unique<FormControl>();
        c->id = static_cast<uint32_t>(e.id);
        c->index = static_cast<int>(i);
        c->type = e.type;
        c->label = DecodePanelText(e.label, s->build);
        c->store = store;
        panel->controls.push_back(std::move(c));
    }
    return RegisterPanel<XPanel>(s, s->forms, std::move(panel));
}

void FormDestroy(XPanel *handle) { DestroyPanel<FormPanel>(handle, true); }

void FormDescribe(XPanel *handle, const XPanelEntry *data, void *getFunc, void *setFunc) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "describe", &s);
    if (!p) return;
    if (getFunc || setFunc) Fault(s, kForms, "describe with value callbacks (the form keeps its values itself)");
    if (!data) {
        Fault(s, kForms, "describe without a data description");
        return;
    }
    for (size_t i = 0; !IsEnd(data[i]); ++i) {
        const XPanelEntry &e = data[i];
        StoreKind store;
        FormControl *c = e.id <= 0xFFFFFFFFu ? FindForm(*p, static_cast<uint32_t>(e.id)) : nullptr;
        if (i >= kEntryLimit || !c || !StoreOf(e.type, store)) {
            Fault(s, kForms, "describe: data entry " + std::to_string(i) + " (id " + IdText(e.id) + ", type " +
                                 Quoted(e.type ? e.type : "(null)") + ") names no control or no known type");
            return;
        }
        if (c->store != store) {
            c->store = store;
            c->integer = 0;
            std::fill(c->numbers, c->numbers + 3, 0.0);
        }
    }
}

// Reads a hint list word by word; every code's arguments end where the code
// says, and an unknown code or a missing end word stops the reading with a fault.
void FormHint(XPanel *handle, uint32_t, const XPanelHint *hints) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "hint", &s);
    if (!p || !hints) return;
    const size_t limit = 65536;
    size_t i = 0;
    auto fail = [&](const std::string &why) {
        Fault(s, kForms, "hint list word " + std::to_string(i) + ": " + why + "; the rest of the list is ignored");
    };
    auto control = [&](XPanelHint id) -> FormControl * {
        FormControl *c = (id > 0 && static_cast<uint64_t>(id) <= 0xFFFFFFFFu) ? FindForm(*p, static_cast<uint32_t>(id))
                                                                              : nullptr;
        if (!c) Fault(s, kForms, "hint names unknown control " + IdText(static_cast<uint64_t>(id)));
        return c;
    };
    while (i < limit) {
        const XPanelHint code = hints[i];
        if (code == 0) return;
        const size_t at = i++;
        switch (static_cast<uint32_t>(code)) {
        case XHINT_LABEL: {
            const XPanelHint id = hints[i++];
            const char *text = reinterpret_cast<const char *>(hints[i++]);
            if (hints[i++] != 0) return (void)(i = at, fail("label hint without its end word"));
            if (id == 0) p->title = DecodePanelText(text, s->build);
            else if (FormControl *c = control(id)) c->label = DecodePanelText(text, s->build);
            break;
        }
        case XHINT_ITEMS: {
            const XPanelHint id = hints[i++];
            const char *const *items = reinterpret_cast<const char *const *>(hints[i++]);
            if (hints[i++] != 0) return (void)(i = at, fail("item hint without its end word"));
            if (FormControl *c = control(id)) c->items = CopyTexts(items, s->build);
            break;
        }
        case XHINT_HIDDEN:
            if (FormControl *c = control(hints[i++])) c->hidden = true;
            break;
        case XHINT_DIVIDER: {
            const XPanelHint id = hints[i++];
            if (hints[i++] != 0) return (void)(i = at, fail("divider hint without its end word"));
            if (FormControl *c = control(id)) c->divider = true;
            break;
        }
        case XHINT_ENABLE: {
            EnableRule rule;
            const XPanelHint controller = hints[i++];
            const char *message = reinterpret_cast<const char *>(hints[i++]);
            if (hints[i++] != 0) return (void)(i = at, fail("enable hint without the 0 after its message"));
            rule.valueMap = reinterpret_cast<const int32_t *>(hints[i++]);
            rule.message = DecodePanelText(message, s->build);
            const bool known = control(controller) != nullptr;
            rule.controller = static_cast<uint32_t>(controller);
            while (i < limit && hints[i] != 0) {
                if (rule.dependents.size() >= 1024) return (void)(i = at, fail("enable hint without its end word"));
                if (control(hints[i])) rule.dependents.push_back(static_cast<uint32_t>(hints[i]));
                ++i;
            }
            ++i;
            if (known) p->rules.push_back(rule);
            break;
        }
        case XHINT_NOTIFY:
            p->notify = reinterpret_cast<XPanelNotifyFunc>(hints[i++]);
            break;
        default:
            i = at;
            fail("unknown hint code " + IdText(static_cast<uint64_t>(code)));
            return;
        }
    }
    fail("no end word within " + std::to_string(limit) + " words");
}

void FormSetUserData(XPanel *handle, uint32_t id, void *data) {
    State *s = nullptr;
    if (FormPanel *p = FindPanel<FormPanel>(handle, true, "setUserData", &s)) p->userData[id] = data;
}

void *FormGetUserData(XPanel *handle, uint32_t id) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "getUserData", &s);
    if (!p) return nullptr;
    auto it = p->userData.find(id);
    return it == p->userData.end() ? nullptr : it->second;
}

void FormSetValue(XPanel *handle, uint32_t id, const void *value) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "setValue", &s);
    if (!p) return;
    FormControl *c = FindForm(*p, id);
    if (!c || !value) {
        Fault(s, kForms, "setValue of " + IdText(id) + (c ? " with no value" : ": no such control"));
        return;
    }
    switch (c->store) {
    case StoreKind::Integer: std::memcpy(&c->integer, value, sizeof c->integer); break;
    case StoreKind::Number: std::memcpy(c->numbers, value, sizeof(double)); break;
    case StoreKind::Triple: std::memcpy(c->numbers, value, 3 * sizeof(double)); break;
    }
}

void *FormGetValue(XPanel *handle, uint32_t id) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "getValue", &s);
    if (!p) return nullptr;
    FormControl *c = FindForm(*p, id);
    if (!c) return nullptr;
    return c->store == StoreKind::Integer ? static_cast<void *>(&c->integer) : static_cast<void *>(c->numbers);
}

int FormPost(XPanel *handle) {
    State *s = nullptr;
    FormPanel *p = FindPanel<FormPanel>(handle, true, "post", &s);
    if (!p || !CanOpen(*s, *p, kForms)) return 0;
    return RunModal(
        *s, *p, PanelRecord::Toolkit::Form, [p] { return SnapshotForm(*p); },
        [s, p] { return PlayUser(*s, *p, true, [p](const PanelAction &a, std::string &note) { return ApplyToForm(*p, a, note); }); });
}

} // namespace

// ---------------------------------------------------------------------------

PanelToolkit::PanelToolkit() : state_(new State) {
    State &s = *state_;
    s.services.create = PanelCreate;
    s.services.destroy = PanelDestroy;
    s.services.open = PanelOpen;
    s.services.close = PanelClose;
    s.services.setAttribute = PanelSet;
    s.services.getAttribute = PanelGet;
    s.services.addControl = PanelAddControl;
    s.xservices.create = FormCreate;
    s.xservices.destroy = FormDestroy;
    s.xservices.describe = FormDescribe;
    s.xservices.hint = FormHint;
    s.xservices.setUserData = FormSetUserData;
    s.xservices.getUserData = FormGetUserData;
    s.xservices.setValue = FormSetValue;
    s.xservices.getValue = FormGetValue;
    s.xservices.post = FormPost;
    g_toolkits.push_back(state_);
    g_current = state_;
}

PanelToolkit::~PanelToolkit() {
    for (auto it = g_panels.begin(); it != g_panels.end();)
        it = it->second.state == state_ ? g_panels.erase(it) : std::next(it);
    for (auto it = g_controls.begin(); it != g_controls.end();)
        it = it->second.state == state_ ? g_controls.erase(it) : std::next(it);
    g_toolkits.erase(std::remove(g_toolkits.begin(), g_toolkits.end(), state_), g_toolkits.end());
    if (g_current == state_) g_current = g_toolkits.empty() ? nullptr : g_toolkits.back();
    delete state_;
}

PanelServices *PanelToolkit::panelServices() {
    g_current = state_;
    return &state_->services;
}

XPanelServices *PanelToolkit::xpanelServices() {
    g_current = state_;
    return &state_->xservices;
}

void PanelToolkit::setHostBuild(uint32_t build) {
    g_current = state_;
    state_->build = build;
}

namespace {

template <typename T> void DestroyLeftPanels(State &s, std::deque<std::unique_ptr<T>> &list, const char *service) {
    for (auto &p : list)
        if (!p->destroyed) {
            s.faults.push_back(service + std::string("panel ") + Quoted(p->title) + " was never destroyed");
            p->destroyed = true;
        }
}

} // namespace

std::vector<std::string> PanelToolkit::endRun() {
    State &s = *state_;
    DestroyLeftPanels(s, s.panels, kPanels);
    DestroyLeftPanels(s, s.forms, kForms);
    s.unused.assign(s.script.begin(), s.script.end());
    s.script.clear();
    s.services.pluginLookup = nullptr;
    s.services.pluginContext = nullptr;
    s.modal = nullptr;
    ++s.runsEnded;
    std::vector<std::string> faults;
    faults.swap(s.faults);
    return faults;
}

void PanelToolkit::setScript(std::vector<PanelAction> actions) {
    state_->script.assign(actions.begin(), actions.end());
    state_->unused.clear();
}

const std::vector<PanelAction> &PanelToolkit::unusedActions() const { return state_->unused; }
const std::vector<PanelRecord> &PanelToolkit::panelRecords() const { return state_->records; }
const std::vector<std::string> &PanelToolkit::scriptErrors() const { return state_->scriptErrors; }
const std::vector<std::string> &PanelToolkit::scriptNotes() const { return state_->scriptNotes; }

void PanelToolkit::clearRecords() {
    if (state_->modal) return; // the open panel's record is still being written
    state_->records.clear();
    state_->scriptErrors.clear();
    state_->scriptNotes.clear();
}

void PanelToolkit::setObserver(std::function<void(const PanelRecord &, PanelMoment)> observer) {
    state_->observer = std::move(observer);
}

} // namespace host
