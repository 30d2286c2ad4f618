// Plain options of a command's panel: every named control of the command's
// name table is an option of `run` ("morphhost run round OBJ --digit 4 --all
// on"), turned into the panel's actions in the order given, ending with
// accept. The reverse turns a panel-script example into its plain form, for
// `morphhost help COMMAND`.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/morphhost/names/names.h"

namespace morphhost {

struct PanelOptions {
    std::vector<std::string> rest; // the arguments without the panel options
    std::string script;            // "set digit 4; set all on; accept"; "" when none was given
    std::string first;             // the first panel option given ("--digit"), for messages
    std::string command;           // the command as the arguments name it; "" when they name none
};

// How `run` itself reads an option ("--select"): -1 not one of its options,
// 0 a flag, 1 an option with a value.
using OptionArity = std::function<int(const std::string &name)>;

// Takes the panel options out of the arguments of `run` (those after the
// word "run"). The command is the first word that is no option nor an
// option's value; a short or server name with a name table gives the
// options. A control's name wins over an option of `run` of the same name
// (--all). Throws UsageError for a panel option without its value.
PanelOptions TakePanelOptions(const std::vector<std::string> &args, const OptionArity &arity);

// The names of the panel options of `command` (a short or server name):
// "--digit", ...; none for a command without a table.
std::vector<std::string> PanelOptionNames(const std::string &command);

// An example command line with --panel 'ACTIONS' in its plain form, the
// command by its short name: "morphhost run round in.lwo -o out.lwo --map
// Wave --digit 2". The line itself (with the short name) when its script
// does more than set values and click buttons, ending with accept.
std::string PlainExample(const std::string &example, const CommandNames &table);

// An example command line with the command by its short name.
std::string WithShortName(const std::string &example, const CommandNames &table);

// `text` as one word for a POSIX shell: itself when it needs no quotes,
// else in single quotes.
std::string ShellWord(const std::string &text);

} // namespace morphhost
