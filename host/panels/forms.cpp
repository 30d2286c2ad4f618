// The form-panel toolkit ("LWXPanel"): forms from control lists, data descriptions and hint lists.
#include <algorithm>
#include <cstring>

#include "host/panels/toolkit.h"
#include "host/panels/toolkit_state.h"
#include "host/service_guard.h"

namespace host {
namespace panels {
namespace {

// Compares the characters, not the pointers, so a type name held in the module's own storage
// matches too. For a null or unlisted name it gives false and leaves `out` untouched, so callers
// must test the result before they read their store.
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

// All three fields must be empty: an entry with id 0 that still has a label or type does not end
// the list, and FormCreate faults on it.
bool IsEnd(const XPanelEntry &e) { return e.id == 0 && !e.label && !e.type; }

const size_t kEntryLimit = 4096; // no real form has more; guards a list with no end entry

// The panel is built completely before it is registered, so a bad entry returns null and the
// half-built panel is freed with its unique_ptr.
XPanel *FormCreate(int type, const XPanelEntry *controls) {
    State *s = CurrentToolkit();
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
    panel->build = s->build;
    // The end is tested before the limit, so a list of exactly 4096 controls still passes: its end
    // entry sits at index 4096.
    for (size_t i = 0; !IsEnd(controls[i]); ++i) {
        const XPanelEntry &e = controls[i];
        StoreKind store;
        // The order matters: the id must be known to fit 32 bits before the cast, or 0x100000001
        // would be looked up as control 1. FindForm comes last and refuses an id that an earlier
        // entry already took.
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
    // Asked only after the whole list has been accepted, since the hook is meant for creates the
    // toolkit would otherwise grant.
    if (CallFails(*s, FallibleCall::PanelCreate)) return nullptr;
    // The handle is the panel's heap address, which stays the same when the unique_ptr moves into
    // `forms`. Both uses of panel.get() must come before that move, which leaves `panel` null.
    XPanel *handle = reinterpret_cast<XPanel *>(panel.get());
    RegisterPanel(s, handle, panel.get());
    s->forms.push_back(std::move(panel));
    return handle;
}

void FormDestroy(XPanel *handle) {
    State *s = nullptr;
    if (FormPanel *p = FindPanelOf<FormPanel>(handle, "destroy", &s)) MarkDestroyed(s, *p);
}

// Changes how the listed controls hold their values; unlisted ones keep the store chosen at
// create, and the control's `type` text is not altered. A bad entry stops the reading, but the
// entries before it stay applied.
void FormDescribe(XPanel *handle, const XPanelEntry *data, void *getFunc, void *setFunc) {
    State *s = nullptr;
    FormPanel *p = FindPanelOf<FormPanel>(handle, "describe", &s);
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
        // Values are cleared only when the store changes, so describing a control again with the
        // same kind keeps what was set. Going from Number to Triple counts as a change and zeroes
        // all three numbers.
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
    FormPanel *p = FindPanelOf<FormPanel>(handle, "hint", &s);
    if (!p || !hints) return;
    const size_t limit = 65536;
    size_t i = 0;
    // Reports the word at the current `i`, which is why callers first set `i` back to `at`: the
    // fault then names the hint's code word, not the argument where reading stopped.
    auto fail = [&](const std::string &why) {
        Fault(s, kForms, "hint list word " + std::to_string(i) + ": " + why + "; the rest of the list is ignored");
    };
    // An unknown id is a fault but does not end the reading: the caller skips the effect, and the
    // hint's words are still consumed so that the next code is found.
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
            // Id 0 can stand for the panel's title because FormCreate lets no control have that
            // id.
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
        // This hint is two words, code and id, with no end word; expecting one here would swallow
        // the next hint's code.
        case XHINT_HIDDEN:
            if (FormControl *c = control(hints[i++])) c->hidden = true;
            break;
        case XHINT_DIVIDER: {
            const XPanelHint id = hints[i++];
            if (hints[i++] != 0) return (void)(i = at, fail("divider hint without its end word"));
            if (FormControl *c = control(id)) c->divider = true;
            break;
        }
        // Word order: code, controller, message, 0, value map, dependents, 0. With code, 5,
        // message, 0, map, 6, 7, 0, controller 5 gets dependents 6 and 7, and `i` ends eight words
        // past `at`.
        case XHINT_ENABLE: {
            EnableRule rule;
            const XPanelHint controller = hints[i++];
            const char *message = reinterpret_cast<const char *>(hints[i++]);
            if (hints[i++] != 0) return (void)(i = at, fail("enable hint without the 0 after its message"));
            // The map is kept as a pointer into the module's memory, so it must stay valid as long
            // as the rule is used; the message is decoded into a text of its own.
            rule.valueMap = reinterpret_cast<const int32_t *>(hints[i++]);
            rule.message = DecodePanelText(message, s->build);
            // An unknown controller is remembered rather than acted on at once, because the
            // dependents must still be read to reach the next hint; the rule is then dropped.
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
            // The number of arguments of an unknown code cannot be told, so there is no way to
            // step over it to the next hint.
            i = at;
            fail("unknown hint code " + IdText(static_cast<uint64_t>(code)));
            return;
        }
    }
    fail("no end word within " + std::to_string(limit) + " words");
}

// The id is not checked against the controls, so data can be kept under any number; a second call
// for the same id replaces the pointer.
void FormSetUserData(XPanel *handle, uint32_t id, void *data) {
    State *s = nullptr;
    if (FormPanel *p = FindPanelOf<FormPanel>(handle, "setUserData", &s)) p->userData[id] = data;
}

// Looks up with find, not [], so asking for an id that was never set gives null without adding an
// entry.
void *FormGetUserData(XPanel *handle, uint32_t id) {
    State *s = nullptr;
    FormPanel *p = FindPanelOf<FormPanel>(handle, "getUserData", &s);
    if (!p) return nullptr;
    auto it = p->userData.find(id);
    return it == p->userData.end() ? nullptr : it->second;
}

// Copies as many bytes as the control's store needs: one integer, one double or three doubles. The
// caller's `value` must match the store left by the last describe, not just the type given at
// create.
void FormSetValue(XPanel *handle, uint32_t id, const void *value) {
    State *s = nullptr;
    FormPanel *p = FindPanelOf<FormPanel>(handle, "setValue", &s);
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

// Gives a pointer into the control itself, so a later setValue shows through it. After a describe
// that changes the store, fetch it again, as the other field may now hold the value. An unknown id
// gives null without a fault, unlike in setValue.
void *FormGetValue(XPanel *handle, uint32_t id) {
    State *s = nullptr;
    FormPanel *p = FindPanelOf<FormPanel>(handle, "getValue", &s);
    if (!p) return nullptr;
    FormControl *c = FindForm(*p, id);
    if (!c) return nullptr;
    return c->store == StoreKind::Integer ? static_cast<void *>(&c->integer) : static_cast<void *>(c->numbers);
}

// Gives 0 without opening when the handle finds no panel or CanOpen refuses. Both callbacks hold
// the raw panel pointer, so the panel must exist until RunModal returns.
int FormPost(XPanel *handle) {
    State *s = nullptr;
    FormPanel *p = FindPanelOf<FormPanel>(handle, "post", &s);
    if (!p || !CanOpen(*s, *p, kForms)) return 0;
    return RunModal(
        *s, *p, PanelRecord::Toolkit::Form, [p] { return SnapshotForm(*p); }, true,
        [p](const PanelAction &a, std::string &note) { return ApplyToForm(*p, a, note); });
}


} // namespace

void FillFormServices(XPanelServices &services) {
    services.create = Guarded<FormCreate>;
    services.destroy = Guarded<FormDestroy>;
    services.describe = Guarded<FormDescribe>;
    services.hint = Guarded<FormHint>;
    services.setUserData = Guarded<FormSetUserData>;
    services.getUserData = GuardedNoAllocation<FormGetUserData>;
    services.setValue = Guarded<FormSetValue>;
    services.getValue = GuardedNoAllocation<FormGetValue>;
    services.post = Guarded<FormPost>;
}

} // namespace panels
} // namespace host
