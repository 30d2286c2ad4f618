// The toolkits' common part: the handle registry, host faults, the modal run and PanelToolkit itself.
#include "host/panels/toolkit.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "host/panels/toolkit_state.h"

namespace host {
namespace panels {

// ---------------------------------------------------------------------------
// Which toolkit serves the plug-in, and which toolkit owns a handle.

namespace {

// Keeps the process-wide tables that lead from a plug-in's handle back to the toolkit and the
// panel or control behind it, since the calls themselves name no toolkit. A toolkit enters itself
// as current when made, registration fills the tables, the find functions resolve handles and turn
// bad ones into faults, and the destructor removes its entries. A modal run records a panel before
// and after the scripted user acts on it. Ending a run hands over the faults and resets per-run
// state, while the records stay. The tables have no lock, so calls must come from one thread at a
// time.
std::vector<State *> g_toolkits;
// Null while no toolkit exists.
State *g_current = nullptr;

// Neither pointer owns its target. Entries outlive the panel's destruction and go only with the
// toolkit, so the panel object must stay allocated until then.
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

} // namespace

const char kPanels[] = "LWPanelServices: ";
const char kForms[] = "LWXPanel: ";

State *CurrentToolkit() { return g_current; }

// A null state charges the fault to the current toolkit; with no toolkit at all the text is
// dropped.
void Fault(State *s, const char *service, const std::string &text) {
    if (!s) s = g_current;
    if (s) s->faults.push_back(service + text);
}

std::string Quoted(const std::string &text) { return "\"" + text + "\""; }

std::string IdText(uint64_t id) {
    // Room for "0x", the 16 hex digits of the largest 64-bit id and the terminator, 19 characters
    // in all.
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(id));
    return text;
}

// Assigns rather than inserts, so a handle address that is used again replaces its old entry.
void RegisterPanel(State *s, const void *handle, PanelBase *panel) { g_panels[handle] = PanelOwner{s, panel}; }

void RegisterControl(State *s, const PanelControl *handle, Control *control) {
    g_controls[handle] = ControlOwner{s, control};
}

// An unknown handle is charged to the current toolkit and leaves *owner untouched. A destroyed
// panel is charged to its own toolkit, with *owner set although the result is null.
PanelBase *FindPanel(const void *handle, bool form, const char *use, State **owner) {
    const char *service = form ? kForms : kPanels;
    auto it = g_panels.find(handle);
    // A handle of the other toolkit's kind counts as unknown. The end test must precede the access
    // through the iterator.
    if (!handle || it == g_panels.end() || it->second.panel->form != form) {
        Fault(nullptr, service, std::string(use) + " on an unknown panel");
        return nullptr;
    }
    *owner = it->second.state;
    PanelBase *panel = it->second.panel;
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
    // Controls have no destroyed flag of their own here; their panel's flag speaks for them.
    if (c->panel->destroyed) {
        Fault(*owner, kPanels,
              std::string(use) + " on control #" + std::to_string(c->index) + " of panel " + Quoted(c->panel->title) +
                  " after the panel was destroyed");
        return nullptr;
    }
    return c;
}

bool CallFails(State &s, FallibleCall kind) { return s.fails && s.fails(kind); }

// Only sets the flag and frees nothing, which lets later uses of the handle be reported by title.
// A panel that is still open gets a fault but is marked all the same.
void MarkDestroyed(State *s, PanelBase &p) {
    if (p.open)
        Fault(s, p.form ? kForms : kPanels,
              "panel " + Quoted(p.title) + (p.form ? " destroyed during its own modal post"
                                                   : " destroyed during its own modal open"));
    p.destroyed = true;
}

// ---------------------------------------------------------------------------
// The modal run.

bool CanOpen(State &s, PanelBase &p, const char *service) {
    // One pointer serves both toolkits' panels, so an open form also blocks a control panel.
    // RunModal does not repeat this test, so it has to be made first.
    if (s.modal) {
        Fault(&s, service,
              "panel " + Quoted(p.title) + " opened while panel " + Quoted(s.modal->title) + " is open modally");
        return false;
    }
    return true;
}

int RunModal(State &s, PanelBase &p, PanelRecord::Toolkit toolkit, const std::function<PanelSnapshot()> &snap,
             bool canCancel, const UserStep &step) {
    p.open = true;
    p.closeRequested = false;
    // Set before the observer and the user run, because it is what keeps clearRecords from
    // dropping the record in progress.
    s.modal = &p;
    PanelRecord record;
    record.toolkit = toolkit;
    record.title = p.title;
    record.run = s.runsEnded;
    record.atOpen = snap();
    s.records.push_back(record);
    // The position is kept rather than a reference, since growing the vector may move its
    // elements.
    p.record = s.records.size() - 1;
    if (s.observer) s.observer(s.records[p.record], PanelMoment::Open);
    const bool accepted = PlayUser(s, p, canCancel, step);
    PanelRecord &done = s.records[p.record];
    done.atClose = snap();
    done.closed = true;
    done.accepted = accepted;
    if (s.observer) s.observer(done, PanelMoment::Close);
    // Open and modal are cleared after the observer returns; until then clearRecords does nothing,
    // so the record passed to it stays in place.
    p.open = false;
    s.modal = nullptr;
    return accepted ? 1 : 0;
}

} // namespace panels

using panels::g_current;
using panels::g_toolkits;
using panels::g_panels;
using panels::g_controls;
using panels::kForms;
using panels::kPanels;
using panels::Quoted;
using State = PanelToolkit::State;

// ---------------------------------------------------------------------------

PanelToolkit::PanelToolkit() : state_(new State) {
    panels::FillPanelServices(state_->services);
    panels::FillFormServices(state_->xservices);
    // Newest last, which the destructor relies on when it picks a successor.
    g_toolkits.push_back(state_);
    g_current = state_;
}

PanelToolkit::~PanelToolkit() {
    // The loop header has no increment because erase invalidates the iterator and returns the next
    // one.
    for (auto it = g_panels.begin(); it != g_panels.end();)
        it = it->second.state == state_ ? g_panels.erase(it) : std::next(it);
    for (auto it = g_controls.begin(); it != g_controls.end();)
        it = it->second.state == state_ ? g_controls.erase(it) : std::next(it);
    g_toolkits.erase(std::remove(g_toolkits.begin(), g_toolkits.end(), state_), g_toolkits.end());
    // With A, B and C made in that order, destroying C while it is current makes B current;
    // destroying one that is not current changes nothing here.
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
            // Marked but kept in the list, so the next endRun does not report it again and a stale
            // handle still resolves to a destroyed panel.
            p->destroyed = true;
        }
}

} // namespace

std::vector<std::string> PanelToolkit::endRun() {
    State &s = *state_;
    // Runs before the faults are taken below, which puts these last in the returned list.
    DestroyLeftPanels(s, s.panels, kPanels);
    DestroyLeftPanels(s, s.forms, kForms);
    // Must copy the remaining actions before the script is cleared.
    s.unused.assign(s.script.begin(), s.script.end());
    s.script.clear();
    s.services.pluginLookup = nullptr;
    s.services.pluginContext = nullptr;
    s.modal = nullptr;
    ++s.runsEnded;
    std::vector<std::string> faults;
    // Leaves the state's list empty, so each fault is returned once.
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

// The run counter is not reset, so later records go on with the same numbering.
void PanelToolkit::clearRecords() {
    if (state_->modal) return; // the open panel's record is still being written
    state_->records.clear();
    state_->scriptErrors.clear();
    state_->scriptNotes.clear();
}

void PanelToolkit::setObserver(std::function<void(const PanelRecord &, PanelMoment)> observer) {
    // An empty function switches the observer off, as RunModal tests it before each call.
    state_->observer = std::move(observer);
}

void PanelToolkit::setFaultHook(std::function<bool(FallibleCall)> fails) { state_->fails = std::move(fails); }

} // namespace host
