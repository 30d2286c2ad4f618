// Snapshots of both toolkits' panels: each control's value, place, size and state at that moment.
#include <algorithm>

#include "host/panels/toolkit.h"
#include "host/panels/toolkit_state.h"

namespace host {
namespace panels {

// Turns the live panels of either toolkit into snapshots that hold one record per control, in the
// order of the panel's list. Control panels pick the value to record by control kind and also copy
// the descriptor; form panels pick it by how the value is stored and ask the enable rules whether
// the user could act on the control. Integer values from both go through one helper that also
// resolves item texts. The records hold copies, so a snapshot stays as taken while the panel goes
// on changing.
bool ItemKind(ControlKind k) { return k == ControlKind::Popup || k == ControlKind::Choice || k == ControlKind::Tab; }

namespace {

// Records an integer value; for popups and choices also the item it names.
void RecordInteger(ControlRecord &r, int32_t value, const std::vector<std::string> *items) {
    r.value = ControlRecord::Value::Integer;
    r.integer = value;
    if (items) r.items = *items;
    // Both ends are checked before the index is used. With two items, 1 records the second text,
    // while 2 or -1 records the bare number and leaves hasItem false.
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
        // Tells a real range from the 0 to 0 that minimum and maximum hold by default.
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

} // namespace

PanelSnapshot SnapshotControls(ControlPanel &p) {
    // Comes before any field is copied, so whatever it changes in the panel is part of the
    // snapshot.
    ReadModuleTexts(p);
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
        // activeControl is compared as an index, so a value that matches no control leaves every
        // record inactive.
        r.active = p.activeControl == c.index;
        RecordDescriptor(r, c);
        switch (c.kind) {
        case ControlKind::Popup:
        case ControlKind::Choice:
        case ControlKind::Tab:
            RecordInteger(r, c.integer, &c.items);
            break;
        case ControlKind::Bool:
            // A Bool has no item list, so hasItem stays false even though the value is an integer.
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
        // These kinds carry no value, and the record keeps Value::None.
        case ControlKind::Border:
            break;
        }
        snap.controls.push_back(r);
    }
    return snap;
}

// Linear search that returns the first match, or null when no control has the id. The panel keeps
// ownership of the result.
const FormControl *FindForm(const FormPanel &p, uint32_t id) {
    for (const auto &c : p.controls)
        if (c->id == id) return c.get();
    return nullptr;
}

FormControl *FindForm(FormPanel &p, uint32_t id) {
    // The cast to const selects the other overload, without which this one would call itself; the
    // const_cast removes only the const added here.
    return const_cast<FormControl *>(FindForm(static_cast<const FormPanel &>(p), id));
}

bool IsChoice(const FormControl &c) { return c.type == XTYPE_CHOICE || c.type == XTYPE_POP_CHOICE; }

namespace {

// How many values a controlling control can take, for indexing a value map.
int32_t ValueRange(const FormControl &c) {
    // Indexes 0 and 1.
    if (c.type == XTYPE_BOOLEAN) return 2;
    if (IsChoice(c)) return static_cast<int32_t>(c.items.size());
    return 0; // other controls take no value map: every index is out of range
}

} // namespace

// Each rule that lists the control must hold, and a control that no rule lists is enabled. The
// first failing rule decides and supplies the message, which is written only on failure and may be
// null.
bool Enabled(const FormPanel &p, const FormControl &c, std::string *message) {
    for (const EnableRule &rule : p.rules) {
        if (std::find(rule.dependents.begin(), rule.dependents.end(), c.id) == rule.dependents.end()) continue;
        const FormControl *controller = FindForm(p, rule.controller);
        // Starts false, so a rule whose controller is not on the panel disables its dependents.
        bool enabled = false;
        if (controller) {
            // A stored number is reduced to 0 or 1 by comparison, not truncation: 0.5 counts as 1.
            const int32_t v = controller->store == StoreKind::Integer ? controller->integer
                                                                      : (controller->numbers[0] != 0 ? 1 : 0);
            // The bounds stand before the map access because && stops at the first false: a choice
            // of three items with value 3 disables the dependents without reading entry 3.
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
    // Place and size are not filled in for forms and stay 0.
    PanelSnapshot snap;
    for (const auto &cp : p.controls) {
        const FormControl &c = *cp;
        ControlRecord r;
        r.index = c.index;
        r.id = c.id;
        r.kind = c.type;
        r.label = c.label;
        // Ghosted is not used for forms; a control that the rules switch off shows in r.enabled
        // instead.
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


} // namespace panels
} // namespace host
