// `morphhost help TOPIC`: the panel-script and session grammars, the exit
// statuses, and each command's panel controls by name.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tools/morphhost/engine.h"
#include "tools/morphhost/names/names.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/run_options.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"
#include "tools/morphhost/wrap.h"

namespace morphhost {

namespace {

// Each option's row is one unbroken line however long, whereas the paragraphs around them are
// broken by hand. ShowHelp passes the text on whole, without the formatting that command pages go
// through in Printed.
const char kRunHelp[] =
    "morphhost run COMMAND OBJECT... [options] [panel options]\n"
    "\n"
    "Runs COMMAND of the module (its short name or its name, as morphhost list shows\n"
    "them) on each OBJECT: LWO2 or binary glTF (.glb) files, told by their content\n"
    "(- is standard input), each output in its input's format. Each object is run and\n"
    "written on its own, from a fresh load of the module; nothing is written without\n"
    "-o or --output-dir. Every output is checked before any command runs.\n"
    "\n"
    "  -o FILE               the result of the one object (- is standard output)\n"
    "  --output-dir DIR      results of several objects, under their own names (made when missing)\n"
    "  --module FILE         the module to load (default: beside morphhost)\n"
    "  --layers N,...|all    foreground layers by number (default: the first layer)\n"
    "  --select SPEC         all (the default), none, indices 0-9,15 (over the foreground points, layer after layer), map:NAME, one side of a plane (x>0, y<=0) or a weight threshold (weight:NAME>0.5); morphhost help select\n"
    "  --current-morph NAME  the current morph map; TYPE:NAME picks a MORF or SPOT map\n"
    "  --selection-mode M    point, polygon or edge (default: point)\n"
    "  --build N, --major N  host build number and product major version (default: the newest)\n"
    "  --NAME VALUE          a named control of the command's panel (morphhost help COMMAND): --digit 4, --slot1 Bulge; a button takes no value (--init-maps). Set in the order given, then the panel is accepted\n"
    "  --panel SCRIPT        what the user does in the panel (morphhost help panel); not together with panel options\n"
    "  --panel-file FILE     the same from a file; both may be repeated and are joined in order\n"
    "  --strict              a warning or error box, a value clamped to a field's range, a key or action the panel left unused fails the object: status 1, and the object is not written\n"
    "  -j N                  run the objects of a batch in N worker processes, 1 to 64 (default: 1); outputs, report and status are those of -j 1\n"
    "  -q, -v                only warnings and errors; or a summary line per object as well\n"
    "  --show-panels         print each panel as it opens and closes (control names in [ ])\n"
    "  --panel-image DIR     draw each panel as it opens and closes as SVG files in DIR\n"
    "  --all-controls        with --panel-image: draw hidden controls too, dashed (also --all, unless the command has a control named all)\n"
    "  --report FILE         JSON record of the run, object by object\n"
    "  fault injection       morphhost help faults\n"
    "\n"
    "Without --strict, an object is written on status 1 too, with what the run left\n"
    "(often unchanged: most commands change nothing after a warning).\n"
    "\n"
    "Outputs are written to one temporary file, created exclusively beside the\n"
    "target, and renamed over it when the target is absent or a regular file; a\n"
    "symbolic link has the file it points to replaced; devices and FIFOs\n"
    "(/dev/null) are written through; -o - is refused on a terminal. Two names of\n"
    "one file (a linked folder, another case on Windows) are one target. A run\n"
    "that makes an infinity or NaN fails (status 3), naming the point and map.\n"
    "Message boxes go to standard error as 'warning: TEXT', 'error: TEXT / SECOND',\n"
    "'info: TEXT', with a 'hint:' line after those with a known cause; in a batch\n"
    "each line names its object. See morphhost help exit.\n";

// Kept as a topic of its own because both run and session take these options; their pages point
// here instead of repeating the list.
const char kFaultsHelp[] =
    "Fault injection, for tests of the module (options of run and session; N counts\n"
    "from 1 in each run):\n"
    "\n"
    "  --withhold SERVICE        a host service the lookup does not give (repeatable)\n"
    "  --refuse-edit N           refuse the n-th mesh edit\n"
    "  --refuse-all-edits        refuse every mesh edit\n"
    "  --refuse-mesh-view        give no mesh view\n"
    "  --fail-allocation N       fail the module's n-th allocation\n"
    "  --refuse-map-write N      refuse the n-th map value write\n"
    "  --no-write-selection N    give no map for the n-th selection for writing\n"
    "  --view-without-release    mesh views offer no release\n"
    "  --fail-panel-create N     give no panel for the n-th panel create\n"
    "  --fail-control-add N      give no control for the n-th control add\n"
    "  --fail-fallible-call N    fail the n-th fallible host call of any kind\n"
    "  --fail-service-memory N   run out of memory inside the n-th host service call\n"
    "                            (the object fails: status 3, \"out of memory\")\n"
    "\n"
    "A write the host refuses is a host fault: the object ends with status 3 and is\n"
    "not written.\n";

// The step list leaves the details of selections, map edits, panel actions and fault options to
// other topics, so the names it mentions after "morphhost help" have to stay names in kTopics.
const char kSessionHelp[] =
    "morphhost session SCRIPT [--module FILE] [--strict] [-q | -v] [--show-panels]\n"
    "                         [--panel-image DIR] [--report FILE] [morphhost help faults]\n"
    "\n"
    "Runs the lines of SCRIPT (- is standard input) in one load of the module, so\n"
    "that the module's remembered settings carry from one run to the next. One\n"
    "step a line; blank lines and lines starting with # are skipped:\n"
    "\n"
    "  load FILE              read an object (it becomes the current object)\n"
    "  layers N,...           foreground layers of the next runs\n"
    "  select SPEC            all, none, 0-9,15, map:NAME, x>0, weight:NAME>0.5\n"
    "                         (morphhost help select)\n"
    "  current-morph NAME     the current morph map, or none\n"
    "  selection-mode MODE    point, polygon or edge\n"
    "  build N, major N       host build number and product major version\n"
    "  run COMMAND [ACTIONS]  run a command (short name or name); ACTIONS is a panel\n"
    "                         script (morphhost help panel)\n"
    "  map add TYPE NAME      a new empty MORF or SPOT map in the current object\n"
    "  map copy MAP NAME      a new map holding MAP's values\n"
    "  map rename MAP NAME    MAP renamed\n"
    "  map delete MAP         MAP removed (morphhost help map)\n"
    "  save FILE              save the current object (- is standard output)\n"
    "\n"
    "FILE, MAP and NAME may be written in double quotes. Every save target is checked\n"
    "before anything runs; saves are written when the whole session succeeded, so\n"
    "a failed session writes none of them (its --report still says what ran and\n"
    "why it failed), and says so on its last line. With --strict, saves are\n"
    "written only when every step also ran clean (no warning or error box,\n"
    "clamped value, unused key or action). A saved file loaded again is read as\n"
    "saved. The module's remembered settings carry from run to run.\n";

const char kPanelHelp[] =
    "Panel scripts: what the user does in a command's panel (--panel, --panel-file,\n"
    "the rest of a session's run line). Actions are separated by ; or line ends:\n"
    "\n"
    "  set TARGET VALUE   change a control's value (runs its handler)\n"
    "  click TARGET       press a button (a form panel's boolean is flipped)\n"
    "  key KEY            a key press, sent to the panel's key handler\n"
    "  accept             close the panel with OK\n"
    "  cancel             close the panel with Cancel\n"
    "\n"
    "TARGET   a control name of the command's table (morphhost help COMMAND),\n"
    "         #N (the N-th control in creation order, from 0), a label in double\n"
    "         quotes (the first the user can act on), or a form control's id (0x8004)\n"
    "VALUE    a number, a vector x,y,z, an item text in double quotes for popups and\n"
    "         choices, or a value word of the control's table (on, off, relative)\n"
    "KEY      a character, Enter, Tab, Space, Escape, or a key code of two or more\n"
    "         digits, decimal or 0x hexadecimal (0x11)\n"
    "\n"
    "Named controls are also options of run: --src1 Tall is set src1 \"Tall\", a\n"
    "button's --init-src is click init-src, and the panel is accepted after them.\n"
    "\n"
    "Quoted texts take \\\" \\\\ and \\xNN escapes. The user acts only on shown, enabled\n"
    "controls; a refused action is an error of the script (exit status 3). When the\n"
    "actions run out, the panel is accepted as it stands. --show-panels and\n"
    "--panel-image show the controls.\n";

// The statuses for runs and those for diff are described apart because the same number differs in
// meaning: 1 is a warning or error box after a run, but a difference between two objects after
// diff.
const char kExitHelp[] =
    "Exit statuses:\n"
    "  0  the command ran and showed no warning or error\n"
    "  1  it showed a warning or an error (the object is still written, unless\n"
    "     --strict; which also fails a clamped value or an unused key or action)\n"
    "  2  the activation returned 2 (a host service missing or an edit refused)\n"
    "  3  a usage, module, script or file error, or a host fault (a write the host\n"
    "     refused or lost): the object was not written\n"
    "\n"
    "A usage error, or an output target that cannot be written (every target is\n"
    "checked before any command runs), writes nothing at all. In a batch each\n"
    "object is run and written on its own: it is written when its run ended with\n"
    "0, 1 or 2, and not written on 3; the batch's status is the worst of its\n"
    "objects', and the report's objects say each one's exitStatus and whether it\n"
    "was written.\n"
    "\n"
    "Every file is whole or absent. When a run ends with 3 after some of its files\n"
    "were put in place (its report failed after its object was written, a\n"
    "session's second save after its first, standard output part-way), its last\n"
    "lines say exactly which were written and which not, with the system's reason.\n"
    "SIGINT, SIGTERM and SIGHUP remove the temporary file being written; after a\n"
    "SIGKILL a .morphhost-PID-N.tmp file may be left beside a target: later runs\n"
    "say so, and it is safe to delete.\n"
    "\n"
    "diff exits with 0 when the objects are the same, 1 when they differ and 3 on\n"
    "an error; info, values and map with 0, or 3 on an error.\n";

// Holds bare pointers, so both strings must outlive the table; literals and constant arrays do.
struct Topic {
    const char *name;
    const char *text;
};

// The row order is also the order HelpTopics returns. The page on comparing objects is called
// "compare" because ShowHelp looks here before it looks at commands, and a row named "diff" would
// hide the page of the command with that name. The error message at the end of ShowHelp spells out
// the same names by hand, so a new row has to be added there too.
const Topic kTopics[] = {{"run", kRunHelp},       {"session", kSessionHelp}, {"panel", kPanelHelp},
                         {"exit", kExitHelp},     {"faults", kFaultsHelp},   {"info", kInfoHelp},
                         {"values", kValuesHelp}, {"compare", kDiffHelp},       {"map", kMapHelp},
                         {"select", kSelectHelp}};

// Rows of a table that differ only in their number ("src1" .. "src7") are
// shown as one line, "src1..src7".
struct HelpRow {
    // The control's name without its trailing digits, "src" for "src1"; the whole name when it
    // does not end in a digit.
    std::string prefix;
    // In table order, and empty for a name without trailing digits; such a row is never merged
    // with another.
    std::vector<int> numbers;
    // The first control of the row, whose texts stand for all the merged ones. It points into the
    // command's table, so the table must outlive the row.
    const ControlName *control;
};

// Numbers 1, 2, 3 after "src" give "src1..src3"; 1 and 3 give "src1, src3"; a lone 4 gives "src4".
std::string NameOf(const HelpRow &row) {
    if (row.numbers.empty()) return row.prefix;
    const int first = row.numbers.front(), last = row.numbers.back();
    // Compares the span with the count: 1, 2, 4 spans 4 numbers but holds 3, so it is listed in
    // full. This relies on a table naming its controls in rising order without repeats. The empty
    // case has to return earlier, since front() and back() need at least one element.
    const bool consecutive = last - first + 1 == static_cast<int>(row.numbers.size());
    if (row.numbers.size() == 1) return row.prefix + std::to_string(first);
    if (consecutive) return row.prefix + std::to_string(first) + ".." + row.prefix + std::to_string(last);
    std::string names;
    for (int n : row.numbers) names += (names.empty() ? "" : ", ") + row.prefix + std::to_string(n);
    return names;
}

// Builds the rows in table order. A control joins the first earlier row that matches, even when
// other controls stand between them, so a merged row keeps the place of its first member.
std::vector<HelpRow> HelpRows(const CommandNames &table) {
    std::vector<HelpRow> rows;
    for (const ControlName &control : table.controls) {
        std::string name = control.name;
        // Finds where the trailing digits begin: in "slot12" the last other character is at index
        // 3, so the prefix is the first 4 characters and the number is 12. For a name made of
        // digits alone the search returns npos, and adding 1 wraps to 0, which leaves an empty
        // prefix.
        std::size_t digits = name.find_last_not_of("0123456789") + 1;
        HelpRow row{name.substr(0, digits), {}, &control};
        // The test keeps std::stoi from an empty string, on which it would throw.
        if (digits < name.size()) row.numbers.push_back(std::stoi(name.substr(digits)));
        bool merged = false;
        for (HelpRow &existing : rows) {
            const ControlName &other = *existing.control;
            // All four texts must agree, because the page prints only those of the row's first
            // control; merging a control with another default would hide that default. The
            // std::string wrappers make this a comparison of characters, where == on the bare C
            // strings would compare addresses.
            if (!row.numbers.empty() && !existing.numbers.empty() && existing.prefix == row.prefix &&
                std::string(other.kind) == control.kind && std::string(other.what) == control.what &&
                std::string(other.values) == control.values && std::string(other.initial) == control.initial) {
                // The new row holds exactly one number at this point, so front() is all there is
                // to carry over.
                existing.numbers.push_back(row.numbers.front());
                merged = true;
                break;
            }
        }
        if (!merged) rows.push_back(row);
    }
    return rows;
}

// Declared apart from its definition to carry the attribute, which GCC does not accept after the
// parameter list of a definition. It lets the compiler check the arguments from the second on
// against the format.
std::string Printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char *format, ...) {
    // The limit for one call: vsnprintf writes at most 2047 characters and a terminating zero, and
    // cuts off the rest without an error. A longer summary or control description needs a larger
    // buffer here.
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

// Builds the whole page as one string from the command's table alone, so it needs no loaded
// module. The sections come in a fixed order: heading, controls, keys, examples.
std::string CommandHelp(const CommandNames &table) {
    // Null when the command has no short name; the heading then shows the full name alone.
    const CommandAlias *alias = FindCommandAlias(table.command);
    std::string text = alias ? Printed("%s (%s)\n\n%s\n", alias->shortName, table.command, table.summary)
                             : Printed("%s\n\n%s\n", table.command, table.summary);
    if (table.controls.empty()) {
        text += "\nIt shows no panel.\n";
    } else {
        text += "\nControls (options --NAME VALUE of run, or set NAME VALUE and click NAME in a\n"
                "panel script):\n";
        // One entry for each merged row, so seven alike controls take up the space of one.
        for (const HelpRow &row : HelpRows(table)) {
            const ControlName &control = *row.control;
            text += Printed("  %s  (%s)\n      %s\n", NameOf(row).c_str(), control.kind, control.what);
            // An empty string, not a null pointer, marks a control without listed values or
            // without a default; the first character is read without a null check, so a table must
            // give both fields a string.
            if (*control.values) text += Printed("      values: %s\n", control.values);
            if (*control.initial) text += Printed("      default: %s\n", control.initial);
        }
        text += "\nDefaults: every morphhost run loads the module afresh, so a control starts at\n"
                "its value \"on a first run\"; in a session (morphhost help session) what one run\n"
                "accepted is what the next starts with.\n";
    }
    if (!table.keys.empty()) {
        text += "\nKeys (key KEY):\n";
        // Pads the key to 26 columns so that the effects line up; a longer key is not cut but
        // pushes its effect to the right.
        for (const KeyHelp &key : table.keys) text += Printed("  %-26s %s\n", key.key, key.effect);
    }
    text += "\nExamples:\n";
    // Stays empty until an example qualifies, and later ones do not replace it. The example is
    // kept as it stands in the table, because its plain form no longer has the panel script that
    // is to be shown.
    std::string panelForm;
    for (const std::string &example : table.examples) {
        const std::string plain = PlainExample(example, table);
        text += "  " + plain + "\n";
        // The panel-script form is shown once, for the first example that has a plain form.
        if (panelForm.empty() && example.find("--panel '") != std::string::npos &&
            plain.find("--panel '") == std::string::npos)
            panelForm = example;
    }
    // The short name is put in only here, after the choice has been made on the table's own text.
    if (!panelForm.empty()) text += "\nThe first as a panel script:\n  " + WithShortName(panelForm, table) + "\n";
    return text;
}

} // namespace

// Gives the names in the order of kTopics. ShowHelp starts its list of possible suggestions with
// them when a name is not known.
std::vector<std::string> HelpTopics() {
    std::vector<std::string> names;
    for (const Topic &topic : kTopics) names.push_back(topic.name);
    return names;
}

// Tries the cheap sources first: the usage text for an empty topic, then the fixed pages, then the
// commands with a table, and only then the module itself. Help on the first three therefore works
// without loading a module. Each page found returns EXIT_CLEAN; a name found nowhere throws
// UsageError.
int ShowHelp(const std::string &topic, const std::string &module, const std::string &usage) {
    if (topic.empty()) {
        PrintHelpText(usage);
        return EXIT_CLEAN;
    }
    // Fixed pages come before commands, so a topic wins over a command with the same name.
    for (const Topic &entry : kTopics)
        if (topic == entry.name) {
            PrintHelpText(entry.text);
            return EXIT_CLEAN;
        }
    // The topic goes through ServerNameOf before the lookup, while the comparison with the
    // module's commands further down uses it exactly as typed. A null result means there is no
    // table and leads on to the module.
    if (const CommandNames *table = NamesOf(ServerNameOf(topic))) {
        PrintHelpText(CommandHelp(*table));
        // "diff" is also morphhost's own subcommand, whose page is "compare".
        if (topic == "diff") std::printf("\nmorphhost diff, which compares two objects: morphhost help compare\n");
        return EXIT_CLEAN;
    }
    // A command of the module without a table, or a mistyped name.
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    // Collects candidates for the suggestion while the search is still going on: topics first,
    // then each module command that did not match, then the short names. The list is used only if
    // nothing matches.
    std::vector<std::string> names = HelpTopics();
    for (const std::string &command : engine.commands()) {
        // A command without a table still counts as known: the user is told how to see its panel
        // and gets the clean status, not an error.
        if (command == topic) {
            std::printf("%s has no table of control names yet; morphhost run %s OBJECT --show-panels\n"
                        "shows its panel, whose controls are targets as #N.\n",
                        command.c_str(), command.c_str());
            return EXIT_CLEAN;
        }
        names.push_back(command);
    }
    // Short names are added for the suggestion alone; nothing is matched against them here.
    for (const CommandAlias &alias : CommandAliases()) names.push_back(alias.shortName);
    // The topic is text the user typed, so it is escaped, quotes included, before it goes into the
    // message. DidYouMean gets it unescaped, to compare with the plain names.
    throw UsageError("no help topic " + EscapedLine("'" + topic + "'") + DidYouMean(topic, names) +
                     "; topics: run, session, panel, exit, faults, info, values, compare, map, select, or a command of "
                     "morphhost list");
}

} // namespace morphhost
