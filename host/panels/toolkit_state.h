// Inner state of the panel toolkits, shared by the files of host/panels/.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "host/panels/toolkit.h"

namespace host {
namespace panels {

enum class ControlKind { Popup, Choice, Tab, Bool, Button, Text, Float, Percent, Info, Border };

struct ControlPanel;

struct Control {
    PanelControl record{};   // what the plug-in holds; record.priv points here
    ControlPanel *panel = nullptr;
    int index = 0;
    ControlKind kind = ControlKind::Button;
    std::string kindName;
    // The module's own texts, kept by pointer and read again (ReadModuleTexts):
    // the label, and the item or line array in `descriptor`.
    const char *labelText = nullptr;
    PanelDescriptor descriptor{};      // as the plug-in gave it
    std::string label;                 // decoded, as last read
    std::vector<std::string> items;    // decoded items of popups and choices, as last read
    std::vector<std::string> lines;    // decoded lines of a text descriptor, as last read
    std::string labelRaw;              // the bytes last read, so that only a changed text is decoded again
    std::vector<std::string> itemsRaw, linesRaw;
    int32_t integer = 0;               // value of popups, choices, tabs, bools, buttons
    double number = 0;                 // value of float and percent fields
    bool textSet = false;              // text and info controls: the module set a value (else the lines show)
    std::string textRaw;               // value of text and info controls, as given
    std::string textShown;             // ... decoded
    int x = 0, y = 0;
    DrawState draw = DrawState::Shown;
    PanelEventHandler handler = nullptr;
    void *userData = nullptr;
};

struct PanelBase {
    bool form = false;
    std::string title;       // decoded
    bool destroyed = false;
    bool open = false;
    bool closeRequested = false;
    size_t record = 0;       // index in the records while open
    uint32_t build = 4095;   // the host build when it was made: how its texts decode
};

struct ControlPanel : PanelBase {
    std::deque<std::unique_ptr<Control>> controls;
    int x = 0, y = 0, width = 0, height = 0;
    PanelOpenHandler openHandler = nullptr;
    PanelKeyHandler keyHandler = nullptr;
    void *userData = nullptr;
    int activeControl = -1;
};

enum class StoreKind { Integer, Number, Triple };

struct EnableRule {
    uint32_t controller = 0;
    std::string message;           // decoded; empty without one
    const int32_t *valueMap = nullptr;
    std::vector<uint32_t> dependents;
};

struct FormControl {
    uint32_t id = 0;
    int index = 0;
    std::string type;              // control type text
    std::string label;             // decoded
    StoreKind store = StoreKind::Integer;
    int32_t integer = 0;
    double numbers[3] = {0, 0, 0};
    std::vector<std::string> items; // decoded, from the item hint
    bool hidden = false;
    bool divider = false;
    void *userData = nullptr;
};

struct FormPanel : PanelBase {
    std::deque<std::unique_ptr<FormControl>> controls;
    std::vector<EnableRule> rules;
    XPanelNotifyFunc notify = nullptr;
    std::map<uint32_t, void *> userData;
};

// Printed form of a text: control bytes and the quote written as escapes
// (\xNN, \", \\), the way the panel script writes them.
std::string EscapePanelText(const std::string &text);
// The shortest decimal text that reads back as the same double.
std::string FormatNumber(double value);

} // namespace panels

struct PanelToolkit::State {
    PanelServices services{};
    XPanelServices xservices{};
    uint32_t build = 4095;
    unsigned runsEnded = 0;

    std::deque<std::unique_ptr<panels::ControlPanel>> panels;
    std::deque<std::unique_ptr<panels::FormPanel>> forms;

    std::deque<PanelAction> script;
    std::vector<PanelAction> unused;
    std::vector<PanelRecord> records;
    std::vector<std::string> scriptErrors;
    std::vector<std::string> scriptNotes;
    std::vector<std::string> faults;
    std::function<void(const PanelRecord &, PanelMoment)> observer;
    std::function<bool(FallibleCall)> fails;
    panels::PanelBase *modal = nullptr; // the panel whose modal open is running
};

} // namespace host

// ---------------------------------------------------------------------------
// What the files of host/panels/ share.

namespace host {
namespace panels {

using State = PanelToolkit::State;

// Prefixes of the host faults of each toolkit.
extern const char kPanels[];
extern const char kForms[];

// The toolkit that serves the plug-in's calls now (see PanelToolkit).
State *CurrentToolkit();
// Adds a host fault to `s`, or to the current toolkit when `s` is null.
void Fault(State *s, const char *service, const std::string &text);
std::string Quoted(const std::string &text);
// A control id (or a list entry's) as the messages show it: 0x and hex digits.
std::string IdText(uint64_t id);

// Handles the plug-in holds, and the toolkit that owns each.
void RegisterPanel(State *s, const void *handle, PanelBase *panel);
void RegisterControl(State *s, const PanelControl *handle, Control *control);
// Finds a live panel of the kind asked for; records a fault and gives null for
// an unknown handle, or for a destroyed one (`use` names what was attempted).
PanelBase *FindPanel(const void *handle, bool form, const char *use, State **owner);
template <typename T> T *FindPanelOf(const void *handle, const char *use, State **owner) {
    return static_cast<T *>(FindPanel(handle, std::is_same<T, FormPanel>::value, use, owner));
}
Control *FindControl(const PanelControl *handle, const char *use, State **owner);
// Whether the fault plan makes this call fail (see PanelToolkit::setFaultHook).
bool CallFails(State &s, FallibleCall kind);
// Marks a panel destroyed; it stays known, so that a later use is reported.
void MarkDestroyed(State *s, PanelBase &p);

// One action of the script played into a panel: "" when taken, else why it
// was refused; `note` tells what the toolkit did otherwise than written.
using UserStep = std::function<std::string(const PanelAction &action, std::string &note)>;
// Refuses a modal open that cannot run (another is running); a fault when refused.
bool CanOpen(State &s, PanelBase &p, const char *service);
// The modal open: the record at open, the scripted user, the record at close; 1 when accepted.
int RunModal(State &s, PanelBase &p, PanelRecord::Toolkit toolkit, const std::function<PanelSnapshot()> &snap,
             bool canCancel, const UserStep &step);
// Plays the script into the open panel until it ends; true when accepted.
bool PlayUser(State &s, PanelBase &p, bool canCancel, const UserStep &step);

// The scripted user's actions on each toolkit's panels.
std::string ApplyToControls(ControlPanel &p, const PanelAction &a, std::string &note);
std::string ApplyToForm(FormPanel &p, const PanelAction &a, std::string &note);
// A control as messages name it: "control #3 (PopupControl "")", "control 0x8004 (distance3 "...")".
std::string Describe(const Control &c);
std::string Describe(const FormControl &c);

// Reads the module's texts of a control, or of every control of a panel, again.
void ReadModuleTexts(Control &c);
void ReadModuleTexts(ControlPanel &p);

// Snapshots, and what they are made from (a control panel's texts are read again first).
PanelSnapshot SnapshotControls(ControlPanel &p);
PanelSnapshot SnapshotForm(const FormPanel &p);
bool ItemKind(ControlKind k); // popups, choices and tabs: values index items
const FormControl *FindForm(const FormPanel &p, uint32_t id);
FormControl *FindForm(FormPanel &p, uint32_t id);
bool IsChoice(const FormControl &c);
// A form control is enabled while every enable rule naming it allows it;
// `message` (when given) takes the refusing rule's message.
bool Enabled(const FormPanel &p, const FormControl &c, std::string *message);

// A text list the module hands over is read up to its null end, but never
// past this many entries, so that a list missing its end cannot run away.
extern const size_t kMaxListTexts;
// Copies a null-ended text list, decoded; at most kMaxListTexts entries are read.
std::vector<std::string> CopyTexts(const char *const *list, uint32_t build);

// The services records of each toolkit, filled with its operations.
void FillPanelServices(PanelServices &services);
void FillFormServices(XPanelServices &services);

} // namespace panels
} // namespace host
