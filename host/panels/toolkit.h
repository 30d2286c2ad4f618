// The host's headless panel toolkits: both the control-panel toolkit and the
// form-panel toolkit, modelled on the real ones and driven by a scripted user.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/faults.h"
#include "platform/panels.h"
#include "platform/xpanels.h"

namespace host {

// ---------------------------------------------------------------------------
// The scripted user: what a person does in the panels of one run.

struct PanelAction {
    enum class Kind { Set, Click, Key, Notify, Accept, Cancel };
    enum class Target { None, Index, Label, Id };
    enum class Value { None, Number, Vector, Item };

    Kind kind = Kind::Accept;
    Target target = Target::None;
    uint32_t targetNumber = 0; // Index: creation order from 0; Id: a form control id
    std::string targetLabel;   // Label: matched against the decoded label
    Value value = Value::None;
    double numbers[3] = {0, 0, 0}; // Number uses numbers[0]; Vector all three
    std::string item;              // Item: an item text of a popup or choice
    uint16_t key = 0;              // Key: the key code
    int position = 0;              // 1-based place in the script, for messages
    std::string text;              // the action as written
};

// A script that does not parse; the message names the word at fault.
struct PanelScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses "set #3 2; click \"N\"; key Enter; accept": actions separated by ';'
// or newlines. TARGET is #N, a quoted label or a 0x id; VALUE a number, x,y,z
// or a quoted item text; KEY a character (a single digit is the character:
// "key 3" is 0x33), a name (Enter, Tab, Space, Escape) or a number of two or
// more digits or 0x hex ("key 13"). Quoted texts take \" \\ and \xNN escapes.
// A label target names the first control with that label that the user can
// act on (rows of "I" buttons share a label). "notify TARGET CODE" has a form
// send its change notification for the control with another event code, as a
// toolkit does for more than value changes (the value stays). Throws PanelScriptError.
// A script of more than kMostPanelActions actions is refused before its
// actions are made (a panel has tens of controls: such a script is a
// mistake, and would be held at hundreds of bytes an action).
constexpr std::size_t kMostPanelActions = 100000;
// The script's actions as written: split at ';' and line ends outside double
// quotes (a backslash inside quotes takes the next character with it), the
// empty ones dropped; throws PanelScriptError past kMostPanelActions.
std::vector<std::string> SplitPanelActions(const std::string &text);
std::vector<PanelAction> ParsePanelScript(const std::string &text);

// ---------------------------------------------------------------------------
// Records of the panels shown.

enum class DrawState { Shown, Ghosted, Hidden };

struct ControlRecord {
    enum class Value { None, Integer, Number, Vector, Text };

    int index = 0;        // creation order, from 0
    uint32_t id = 0;      // form controls: the control id; 0 on control panels
    std::string kind;     // control kind ("PopupControl") or form control type ("iChoice")
    std::string label;    // decoded to UTF-8
    Value value = Value::None;
    int32_t integer = 0;
    double numbers[3] = {0, 0, 0}; // Number: numbers[0]; Vector: all three
    std::string text;              // Text: decoded to UTF-8
    bool hasItem = false;          // popups and choices whose value names an item
    std::string item;              // that item's text, decoded
    std::vector<std::string> items; // popups, choices and tabs: every item text, decoded
    int x = 0, y = 0;              // control panels only
    // Control panels: what the control's descriptor gave. `descriptor` is its
    // type code (DESCRIPTOR_AREA ...); the other fields hold what that type carries.
    uint32_t descriptor = 0;
    int width = 0;                 // area, string and range descriptors: the width
    int height = 0;                // area descriptors: the height
    int popupWidth = 0;            // choice descriptors of popups: the popup width
    int orientation = 0;           // choice descriptors of choices and tabs: CHOICE_HORIZONTAL or _VERTICAL
    bool ranged = false;           // range descriptors: the user's values are kept within
    int minimum = 0, maximum = 0;  //   minimum to maximum
    DrawState draw = DrawState::Shown;
    bool enabled = true;           // form controls: what the enable rules give
    std::string disabledMessage;   // form controls: the rule's message, when disabled
    bool divider = false;          // form controls: a divider follows
    bool active = false;           // the field last activated for typing
};

struct PanelSnapshot {
    int x = 0, y = 0, width = 0, height = 0; // control panels only
    std::vector<ControlRecord> controls;
};

struct PanelRecord {
    enum class Toolkit { Controls, Form };
    Toolkit toolkit = Toolkit::Controls;
    std::string title;   // decoded
    unsigned run = 0;    // how many runs had ended when it opened
    PanelSnapshot atOpen, atClose;
    bool closed = false;   // the modal open has ended
    bool accepted = false; // ... and was accepted
};

enum class PanelMoment { Open, Close };

// The text morphhost --show-panels prints for a panel as it opens or closes:
// a title line, then one line per control.
std::string FormatPanel(const PanelRecord &record, PanelMoment moment);

// Texts as a panel shows them: UTF-8 on builds above 1539, Shift-JIS (code
// page 932) at or below, both given back as UTF-8. Bytes that do not decode
// become U+FFFD, so the result is always valid UTF-8.
std::string DecodePanelText(const char *raw, uint32_t build);

// The one of `texts` nearest to `word`, to suggest when `word` names none of
// them: by edit distance between the texts with their leading and trailing
// blanks trimmed and letter case ignored (so " Init" is nearest to "init"),
// the first of equals; "" when none is near enough (more than two edits and
// more than a third of the text) to be what was meant.
std::string NearestText(const std::string &word, const std::vector<std::string> &texts);

// ---------------------------------------------------------------------------

// Contract used by the rest of the host (keep these members):
//   PanelServices *panelServices();    the "LWPanelServices" record
//   XPanelServices *xpanelServices();  the "LWXPanel" record
//   void setHostBuild(uint32_t build); picks how labels are decoded (UTF-8 above 1539)
//   std::vector<std::string> endRun(); called when an activation returns: reports
//                                      host faults (a panel never destroyed, ...) and
//                                      resets per-run state
//
// The plug-in's calls carry no toolkit, so one toolkit serves them at a time:
// the one most recently made, or asked for a record or the build. Panels are
// found by their own handles, whichever toolkit is current.
//
// Where the scripted user's errors go: a refused or unknown action does not end
// the run; it is added to scriptErrors() (kept until clearRecords()), never to
// the host faults, so a caller tells a bad script from a faulty module.
class PanelToolkit {
public:
    PanelToolkit();
    ~PanelToolkit();
    PanelToolkit(const PanelToolkit &) = delete;
    PanelToolkit &operator=(const PanelToolkit &) = delete;

    PanelServices *panelServices();
    XPanelServices *xpanelServices();
    void setHostBuild(uint32_t build);
    // Host faults of the run, in the order they happened (panels never destroyed
    // last); destroys what the run left, drops unused actions (see unusedActions)
    // and clears the services record's plug-in fields.
    std::vector<std::string> endRun();

    // The actions of the next panels opened in this run, in order. Each modal open
    // takes actions until accept, cancel or a close from its key handler; when they
    // run out, the panel is accepted as it stands.
    void setScript(std::vector<PanelAction> actions);
    // Actions the last ended run did not reach (the command showed fewer panels).
    const std::vector<PanelAction> &unusedActions() const;

    // Every panel opened since the toolkit was made or the records cleared
    // (clearRecords does nothing while a modal open runs).
    const std::vector<PanelRecord> &panelRecords() const;
    // Refused or unknown actions: "panel "TITLE": action N (TEXT): REASON".
    const std::vector<std::string> &scriptErrors() const;
    // What the toolkit did otherwise than the script wrote, though the action
    // was taken (a typed value clamped into a field's range), in the same form.
    const std::vector<std::string> &scriptNotes() const;
    void clearRecords();

    // Called as each panel opens (after its open handler) and as it closes.
    void setObserver(std::function<void(const PanelRecord &, PanelMoment)> observer);

    // Asked once per panel create (either toolkit, FallibleCall::PanelCreate)
    // and per control add (FallibleCall::ControlAdd) that the toolkit would
    // grant; true makes that call give null, as a toolkit out of resources does.
    void setFaultHook(std::function<bool(FallibleCall)> fails);

    struct State;

private:
    State *state_;
};

} // namespace host
