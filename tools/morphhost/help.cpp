// `morphhost help TOPIC`: the panel-script and session grammars, the exit
// statuses, and each command's panel controls by name.
#include <cstdio>
#include <string>

#include "tools/morphhost/engine.h"
#include "tools/morphhost/names/names.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"

namespace morphhost {

namespace {

const char kRunHelp[] =
    "morphhost run COMMAND OBJECT... [options]\n"
    "\n"
    "Runs COMMAND of the module on each OBJECT (LWO2 or binary glTF .glb files, told\n"
    "by their content; - is standard input). An output has the format of its input.\n"
    "Each object is run and written on its own; nothing is written without -o or\n"
    "--output-dir. Every output is checked before any command runs.\n"
    "\n"
    "  -o FILE              the result of the one object (- is standard output)\n"
    "  --output-dir DIR     results of several objects, under their own names (made when missing)\n"
    "  --module FILE        the module to load (default: beside morphhost)\n"
    "  --layers N,...       foreground layers by number (default: the first layer)\n"
    "  --select SPEC        all (the default), none, indices 0-9,15 (over the foreground\n"
    "                       points) or map:NAME (the points holding a value in it)\n"
    "  --current-morph NAME the current morph map; TYPE:NAME picks a MORF or SPOT map\n"
    "  --selection-mode M   point, polygon or edge (default: point)\n"
    "  --build N, --major N host build number and product major version\n"
    "  --panel SCRIPT       what the user does in the panel (see morphhost help panel)\n"
    "  --panel-file FILE    the same from a file; both may be repeated and are joined in order\n"
    "  --show-panels        print each panel as it opens and closes (control names in [ ])\n"
    "  --panel-image DIR    draw each panel as it opens and closes as SVG files in DIR\n"
    "  --all                with --panel-image: draw hidden controls too, dashed\n"
    "  --report FILE        JSON record of the run, object by object\n"
    "  fault injection: --withhold SERVICE, --refuse-edit N, --refuse-all-edits,\n"
    "    --refuse-mesh-view, --fail-allocation N, --refuse-map-write N,\n"
    "    --no-write-selection N, --view-without-release, --fail-panel-create N,\n"
    "    --fail-control-add N, --fail-fallible-call N (N counts from 1 in each run)\n"
    "\n"
    "Outputs are written to one temporary file, created exclusively beside the\n"
    "target, and renamed over it when the target is absent or a regular file; a\n"
    "symbolic link has the file it points to replaced; devices and FIFOs\n"
    "(/dev/null) are written through; -o - is refused on a terminal. Two names of\n"
    "one file (a linked folder, another case on Windows) are one target. A run\n"
    "that makes an infinity or NaN fails (status 3), naming the point and map.\n"
    "Message boxes go to standard error as 'warning: TEXT', 'error: TEXT / SECOND',\n"
    "'info: TEXT'; in a batch each line names its object. See morphhost help exit.\n";

const char kSessionHelp[] =
    "morphhost session SCRIPT [--module FILE] [--show-panels] [--panel-image DIR]\n"
    "                         [--report FILE] [fault options of run]\n"
    "\n"
    "Runs the lines of SCRIPT (- is standard input) in one load of the module, so\n"
    "that the module's remembered settings carry from one run to the next. One\n"
    "step a line; blank lines and lines starting with # are skipped:\n"
    "\n"
    "  load FILE              read an object (it becomes the current object)\n"
    "  layers N,...           foreground layers of the next runs\n"
    "  select SPEC            all, none, indices 0-9,15 or map:NAME\n"
    "  current-morph NAME     the current morph map, or none\n"
    "  selection-mode MODE    point, polygon or edge\n"
    "  build N, major N       host build number and product major version\n"
    "  run COMMAND [ACTIONS]  run a command; ACTIONS is a panel script (morphhost help panel)\n"
    "  save FILE              save the current object (- is standard output)\n"
    "\n"
    "FILE and NAME may be written in double quotes. Every save target is checked\n"
    "before anything runs; saves are written when the whole session succeeded, so\n"
    "a failed session writes none of them (its --report still says what ran and\n"
    "why it failed). A saved file loaded again is read as saved.\n";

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
    "Quoted texts take \\\" \\\\ and \\xNN escapes. The user acts only on shown, enabled\n"
    "controls; a refused action is an error of the script (exit status 3). When the\n"
    "actions run out, the panel is accepted as it stands. --show-panels and\n"
    "--panel-image show the controls.\n";

const char kExitHelp[] =
    "Exit statuses:\n"
    "  0  the command ran and showed no warning or error\n"
    "  1  it showed a warning or an error (the object is still written)\n"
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
    "say so, and it is safe to delete.\n";

struct Topic {
    const char *name;
    const char *text;
};

const Topic kTopics[] = {{"run", kRunHelp}, {"session", kSessionHelp}, {"panel", kPanelHelp}, {"exit", kExitHelp}};

// Rows of a table that differ only in their number ("src1" .. "src7") are
// shown as one line, "src1..src7".
struct HelpRow {
    std::string prefix;
    std::vector<int> numbers;
    const ControlName *control;
};

std::string NameOf(const HelpRow &row) {
    if (row.numbers.empty()) return row.prefix;
    const int first = row.numbers.front(), last = row.numbers.back();
    const bool consecutive = last - first + 1 == static_cast<int>(row.numbers.size());
    if (row.numbers.size() == 1) return row.prefix + std::to_string(first);
    if (consecutive) return row.prefix + std::to_string(first) + ".." + row.prefix + std::to_string(last);
    std::string names;
    for (int n : row.numbers) names += (names.empty() ? "" : ", ") + row.prefix + std::to_string(n);
    return names;
}

std::vector<HelpRow> HelpRows(const CommandNames &table) {
    std::vector<HelpRow> rows;
    for (const ControlName &control : table.controls) {
        std::string name = control.name;
        std::size_t digits = name.find_last_not_of("0123456789") + 1;
        HelpRow row{name.substr(0, digits), {}, &control};
        if (digits < name.size()) row.numbers.push_back(std::stoi(name.substr(digits)));
        bool merged = false;
        for (HelpRow &existing : rows) {
            const ControlName &other = *existing.control;
            if (!row.numbers.empty() && !existing.numbers.empty() && existing.prefix == row.prefix &&
                std::string(other.kind) == control.kind && std::string(other.what) == control.what &&
                std::string(other.values) == control.values && std::string(other.initial) == control.initial) {
                existing.numbers.push_back(row.numbers.front());
                merged = true;
                break;
            }
        }
        if (!merged) rows.push_back(row);
    }
    return rows;
}

void PrintCommandHelp(const CommandNames &table) {
    std::printf("%s\n\n%s\n", table.command, table.summary);
    if (table.controls.empty()) {
        std::printf("\nIt shows no panel.\n");
    } else {
        std::printf("\nControls (set NAME VALUE, click NAME):\n");
        for (const HelpRow &row : HelpRows(table)) {
            const ControlName &control = *row.control;
            std::printf("  %-26s %-17s %s\n", NameOf(row).c_str(), control.kind, control.what);
            if (*control.values) std::printf("  %-44s values: %s\n", "", control.values);
            if (*control.initial) std::printf("  %-44s default: %s\n", "", control.initial);
        }
    }
    if (!table.keys.empty()) {
        std::printf("\nKeys (key KEY):\n");
        for (const KeyHelp &key : table.keys) std::printf("  %-26s %s\n", key.key, key.effect);
    }
    std::printf("\nExamples:\n");
    for (const std::string &example : table.examples) std::printf("  %s\n", example.c_str());
}

} // namespace

std::vector<std::string> HelpTopics() {
    std::vector<std::string> names;
    for (const Topic &topic : kTopics) names.push_back(topic.name);
    return names;
}

int ShowHelp(const std::string &topic, const std::string &module, const std::string &usage) {
    if (topic.empty()) {
        std::fputs(usage.c_str(), stdout);
        return EXIT_CLEAN;
    }
    for (const Topic &entry : kTopics)
        if (topic == entry.name) {
            std::fputs(entry.text, stdout);
            return EXIT_CLEAN;
        }
    if (const CommandNames *table = NamesOf(topic)) {
        PrintCommandHelp(*table);
        return EXIT_CLEAN;
    }
    // A command of the module without a table, or a mistyped name.
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    std::vector<std::string> names = HelpTopics();
    for (const std::string &command : engine.commands()) {
        if (command == topic) {
            std::printf("%s has no table of control names yet; morphhost run %s OBJECT --show-panels\n"
                        "shows its panel, whose controls are targets as #N.\n",
                        command.c_str(), command.c_str());
            return EXIT_CLEAN;
        }
        names.push_back(command);
    }
    throw UsageError("no help topic " + EscapedLine("'" + topic + "'") + DidYouMean(topic, names) +
                     "; topics: run, session, panel, exit, or a command of morphhost list");
}

} // namespace morphhost
