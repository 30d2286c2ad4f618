// Names of panel controls: for each command with a panel, a table that gives
// every control a user acts on a short, stable English name, so that panel
// scripts read "set base on; set src1 \"Tall\"; set dst1 \"Stretch\"" instead
// of control indices. `morphhost help COMMAND` prints the table; a test checks
// each table against the panel the module builds.
#pragma once

#include <string>
#include <vector>

namespace morphhost {

// One named control.
struct ControlName {
    const char *name;      // "base", "src1", "fill-dst3"
    int index;             // control panels: creation order from 0; -1 for a form control
    unsigned id;           // form panels: the control id; 0 on control panels
    const char *kind;      // the control's kind as the host records it ("PopupControl", "iChoice")
    int x;                 // control panels: the control's x as the panel opens; -1 not checked
    int altIndex;          // the control meant while the table's switch is not 0; -1 none
    const char *what;      // what the control is for
    const char *values;    // its items, range or value words, for help
    const char *initial;   // its value on a first run, for help
    std::vector<std::string> words; // value words: "set NAME WORD" sets item / value k for words[k]
};

struct KeyHelp {
    const char *key;       // as a panel script writes it ("Space")
    const char *effect;
};

struct CommandNames {
    const char *command;   // the server name, "Dedud_Aviv"
    const char *summary;   // what the command does, for help
    std::vector<ControlName> controls;
    // A switch control whose value picks between a name's index and its
    // altIndex (a tab that swaps two columns of rows); empty when none.
    std::string switchName;
    int switchKey = 0;     // a key code that flips the switch's value; 0 none
    std::vector<KeyHelp> keys;
    std::vector<std::string> examples; // panel scripts, each with its command line
};

// Every table, in the order of the module's server table.
const std::vector<const CommandNames *> &NameTables();
// The table of `command`, or null.
const CommandNames *NamesOf(const std::string &command);
// The entry of `name` in `table`, or null.
const ControlName *FindControlName(const CommandNames &table, const std::string &name);

} // namespace morphhost
