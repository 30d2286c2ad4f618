// Inner state of the panel toolkits, shared by the files of host/panels/.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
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
    std::string label;                 // decoded
    std::vector<std::string> items;    // decoded items of popups and choices
    std::vector<std::string> lines;    // decoded lines of a text descriptor
    int32_t integer = 0;               // value of popups, choices, tabs, bools, buttons
    double number = 0;                 // value of float and percent fields
    std::string textRaw;               // value of text and info controls, as given
    std::string textShown;             // ... decoded
    PanelDescriptor descriptor{};      // as the plug-in gave it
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
    panels::PanelBase *modal = nullptr; // the panel whose modal open is running
};

} // namespace host
