// The scripted user: plays the script's actions into an open panel of either toolkit.
#include <algorithm>
#include <cmath>

#include "host/panels/toolkit.h"
#include "host/panels/toolkit_state.h"

namespace host {
namespace panels {
namespace {

std::string Trimmed(const std::string &s) {
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string Escaped(const std::string &text) { return EscapePanelText(text); }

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
        return "has no item " + FormatNumber(v) + " (items 0 to " +
               std::to_string(static_cast<long>(items.size()) - 1) + ")";
    out = static_cast<int32_t>(v);
    return std::string();
}

std::string ChooseBool(const PanelAction &a, int32_t &out) {
    if (a.value != PanelAction::Value::Number || (a.numbers[0] != 0 && a.numbers[0] != 1)) return "expects 0 or 1";
    out = a.numbers[0] != 0 ? 1 : 0;
    return std::string();
}

} // namespace

std::string Describe(const Control &c) {
    return "control #" + std::to_string(c.index) + " (" + c.kindName + " " + Quoted(Escaped(c.label)) + ")";
}

std::string Describe(const FormControl &c) {
    return "control " + IdText(c.id) + " (" + c.type + " " + Quoted(Escaped(c.label)) + ")";
}

namespace {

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
    if (!first) {
        // The labels as a script writes them, for the nearest one as a hint.
        std::vector<std::string> labels;
        for (auto &c : controls) labels.push_back(Escaped(c->label));
        const std::string nearest = NearestText(a.targetLabel, labels);
        error = "no control labelled " + Quoted(a.targetLabel) +
                (nearest.empty() ? "" : " (did you mean " + Quoted(nearest) + "?)");
    }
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
        note = Describe(c) + " takes " + FormatNumber(v) + " as " + FormatNumber(kept) +
               " (its range is " + FormatNumber(lo) + " to " + FormatNumber(hi) + ")";
    return kept;
}

} // namespace

std::string ApplyToControls(ControlPanel &p, const PanelAction &a, std::string &note) {
    ReadModuleTexts(p); // the user reads the panel before acting on it
    if (a.kind == PanelAction::Kind::Key) {
        // What the handler answers is the toolkit's to know (a key the panel
        // did not use goes to the toolkit's own handling): the script is told
        // of a key the panel left unused, so a test can assert the answer.
        const int used = p.keyHandler ? p.keyHandler(reinterpret_cast<Panel *>(&p), p.userData, a.key) : 0;
        if (!used) note = "key " + std::to_string(a.key) + " not used by the panel";
        return std::string();
    }
    if (a.kind == PanelAction::Kind::Notify) return "control panels have no change notification (forms do)";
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

namespace {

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

} // namespace

std::string ApplyToForm(FormPanel &p, const PanelAction &a, std::string &) {
    if (a.kind == PanelAction::Kind::Key) return "form panels take no keys";
    std::string error;
    FormControl *c = TargetOf(p, a, error);
    if (!c) return error;
    if (a.kind == PanelAction::Kind::Notify) {
        // The toolkit's event, not the user's: hidden and disabled controls have them too.
        if (!p.notify) return "the form has no change notification";
        p.notify(reinterpret_cast<XPanel *>(&p), c->id, c->id, static_cast<int>(a.numbers[0]));
        return std::string();
    }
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

bool PlayUser(State &s, PanelBase &p, bool canCancel, const UserStep &apply) {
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

} // namespace panels
} // namespace host
