// `morphhost help TOPIC`: the help pages of the topics (the panel-script and
// session grammars, the exit statuses, ...; text/help_texts.cpp), and each
// command's panel controls by name.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "tools/morphhost/engine.h"
#include "tools/morphhost/names/names.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/subcommands/run_options.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/help_texts.h"
#include "tools/morphhost/text/text.h"
#include "tools/morphhost/text/wrap.h"

namespace morphhost {

namespace {

// Finds the help page for a topic and prints it, trying the cheapest source first. ShowHelp looks
// through the fixed pages of kTopics, then for a command's table of names, from which CommandHelp
// builds a page, and loads the module through an Engine only when both fail. HelpRows and NameOf
// shorten a page by folding numbered controls into one line. A topic nobody knows ends in a
// UsageError that suggests similar names, gathered from the topics, the module's commands and
// their short names.
struct Topic {
    const char *name;
    const char *text;
};

// ShowHelp searches this table before the commands, so a topic hides a command of the same name. A
// row added here is also offered by HelpTopics, but the topics listed in ShowHelp's error message
// are written out there separately.
const Topic kTopics[] = {{"run", kRunHelp},       {"session", kSessionHelp}, {"panel", kPanelHelp},
                         {"exit", kExitHelp},     {"faults", kFaultsHelp},   {"info", kInfoHelp},
                         {"values", kValuesHelp}, {"compare", kDiffHelp},       {"map", kMapHelp},
                         {"view", kViewHelp},
                         {"select", kSelectHelp}};

// Rows of a table that differ only in their number ("src1" .. "src7") are
// shown as one line, "src1..src7".
struct HelpRow {
    // The control's name without its trailing digits, or the whole name when it has none.
    std::string prefix;
    // The trailing numbers in table order; empty for a name that does not end in a digit.
    std::vector<int> numbers;
    // The first control of the row, which speaks for the others. It points into the table given to
    // HelpRows, so a row must not outlive that table.
    const ControlName *control;
};

// Numbers 1 to 7 give "src1..src7", while 1, 2, 4 span 4 - 1 + 1 = 4 places with 3 numbers and are
// listed as "src1, src2, src4".
std::string NameOf(const HelpRow &row) {
    if (row.numbers.empty()) return row.prefix;
    const int first = row.numbers.front(), last = row.numbers.back();
    // Comparing the span with the count relies on the numbers being distinct, with the smallest
    // first and the largest last, as the table's order has to supply them.
    const bool consecutive = last - first + 1 == static_cast<int>(row.numbers.size());
    // Has to come before the range form: a single number also counts as consecutive and would read
    // "src1..src1".
    if (row.numbers.size() == 1) return row.prefix + std::to_string(first);
    if (consecutive) return row.prefix + std::to_string(first) + ".." + row.prefix + std::to_string(last);
    std::string names;
    for (int n : row.numbers) names += (names.empty() ? "" : ", ") + row.prefix + std::to_string(n);
    return names;
}

// A merged control joins the earliest row it matches, even with other controls between them, so
// rows keep the order in which their first control appears.
std::vector<HelpRow> HelpRows(const CommandNames &table) {
    std::vector<HelpRow> rows;
    for (const ControlName &control : table.controls) {
        std::string name = control.name;
        // The index of the first trailing digit: in "src12" the last other character is at 2, so
        // digits is 3, the prefix "src" and the number 12. Without trailing digits it equals the
        // name's length. For a name of digits alone npos + 1 wraps to 0, which leaves an empty
        // prefix.
        std::size_t digits = name.find_last_not_of("0123456789") + 1;
        HelpRow row{name.substr(0, digits), {}, &control};
        if (digits < name.size()) row.numbers.push_back(std::stoi(name.substr(digits)));
        bool merged = false;
        for (HelpRow &existing : rows) {
            const ControlName &other = *existing.control;
            // Only the first control's texts are printed, so all four must match before a row can
            // stand for both. The std::string on one side makes this a comparison of text and not
            // of pointers.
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

// The attribute lets the compiler check each call's arguments against its format; it sits on a
// declaration of its own because GCC does not take it in this position on a definition.
std::string Printed(const char *format, ...) __attribute__((format(printf, 1, 2)));
std::string Printed(const char *format, ...) {
    // Room for 2047 characters and the terminator; vsnprintf cuts a longer result at that length,
    // so long texts are better appended in pieces.
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    return line;
}

std::string CommandHelp(const CommandNames &table) {
    // Null for a command without a short name, whose page is then headed by the server name alone.
    const CommandAlias *alias = FindCommandAlias(table.command);
    std::string text = alias ? Printed("%s (%s)\n\n%s\n", alias->shortName, table.command, table.summary)
                             : Printed("%s\n\n%s\n", table.command, table.summary);
    if (table.controls.empty()) {
        text += "\nIt shows no panel.\n";
    } else {
        text += "\nControls (options --NAME VALUE of run, or set NAME VALUE and click NAME in a\n"
                "panel script):\n";
        for (const HelpRow &row : HelpRows(table)) {
            const ControlName &control = *row.control;
            text += Printed("  %s  (%s)\n      %s\n", NameOf(row).c_str(), control.kind, control.what);
            // Tests for an empty string, not for a null pointer: a control without values or
            // default must have "" in the table.
            if (*control.values) text += Printed("      values: %s\n", control.values);
            if (*control.initial) text += Printed("      default: %s\n", control.initial);
        }
        text += "\nDefaults: every morphhost run loads the module afresh, so a control starts at\n"
                "its value \"on a first run\"; in a session (morphhost help session) what one run\n"
                "accepted is what the next starts with.\n";
    }
    if (!table.keys.empty()) {
        text += "\nKeys (key KEY):\n";
        for (const KeyHelp &key : table.keys) text += Printed("  %-26s %s\n", key.key, key.effect);
    }
    text += "\nExamples:\n";
    // Stays empty when PlainExample leaves no example free of its --panel script, and the closing
    // section is then left out.
    std::string panelForm;
    for (const std::string &example : table.examples) {
        const std::string plain = PlainExample(example, table);
        text += "  " + plain + "\n";
        // The panel-script form is shown once, for the first example that has a plain form.
        if (panelForm.empty() && example.find("--panel '") != std::string::npos &&
            plain.find("--panel '") == std::string::npos)
            panelForm = example;
    }
    if (!panelForm.empty()) text += "\nThe first as a panel script:\n  " + WithShortName(panelForm, table) + "\n";
    return text;
}

} // namespace

std::vector<std::string> HelpTopics() {
    std::vector<std::string> names;
    for (const Topic &topic : kTopics) names.push_back(topic.name);
    return names;
}

// The module is loaded only for a name that neither kTopics nor the tables know, so the other
// pages can be shown whatever path `module` holds.
int ShowHelp(const std::string &topic, const std::string &module, const std::string &usage) {
    if (topic.empty()) {
        PrintHelpText(usage);
        return EXIT_CLEAN;
    }
    for (const Topic &entry : kTopics)
        if (topic == entry.name) {
            PrintHelpText(entry.text);
            return EXIT_CLEAN;
        }
    // The lookup uses the name ServerNameOf returns, while the "diff" test below looks at the word
    // as typed. A null table is no error yet, since the module may still have the command.
    if (const CommandNames *table = NamesOf(ServerNameOf(topic))) {
        PrintHelpText(CommandHelp(*table));
        // "diff" is also morphhost's own subcommand, whose page is "compare".
        if (topic == "diff") std::printf("\nmorphhost diff, which compares two objects: morphhost help compare\n");
        return EXIT_CLEAN;
    }
    // A command of the module without a table, or a mistyped name.
    Engine engine(module, PanelViewOptions(), host::FaultPlan());
    // Collected during the search and used only if it fails, as the candidates for DidYouMean.
    std::vector<std::string> names = HelpTopics();
    for (const std::string &command : engine.commands()) {
        // A command that exists but has no table is still a known topic, so it ends with
        // EXIT_CLEAN and a pointer to another way of seeing its controls.
        if (command == topic) {
            std::printf("%s has no table of control names yet; morphhost run %s OBJECT --show-panels\n"
                        "shows its panel, whose controls are targets as #N.\n",
                        command.c_str(), command.c_str());
            return EXIT_CLEAN;
        }
        names.push_back(command);
    }
    for (const CommandAlias &alias : CommandAliases()) names.push_back(alias.shortName);
    throw UsageError("no help topic " + EscapedLine("'" + topic + "'") + DidYouMean(topic, names) +
                     "; topics: run, session, panel, exit, faults, info, values, compare, map, select, or a command of "
                     "morphhost list");
}

} // namespace morphhost
