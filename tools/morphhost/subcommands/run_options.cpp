// Panel options of `run` and the plain form of panel-script examples.
#include "tools/morphhost/subcommands/run_options.h"

#include "tools/morphhost/cli.h"
#include "tools/morphhost/names/resolve.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// A lone "-" counts as an ordinary word. "--" does pass this test, so callers deal with it
// beforehand.
bool LooksLikeOption(const std::string &arg) { return arg.size() > 1 && arg[0] == '-'; }

// A value as a panel action writes it: a value word or a number as it
// stands, an item text in double quotes (\" and \\ escaped).
std::string ActionValue(const ControlName &control, const std::string &value) {
    // Text that already begins with a quote is taken as written in action form and is not quoted
    // twice.
    if (!value.empty() && value[0] == '"') return value;
    for (const std::string &word : control.words)
        if (value == word) return value;
    // Numbers and vectors as they stand; the host's parser says what is wrong with them.
    if (!TakesItems(control) || (!value.empty() && LooksNumeric(value))) return value;
    // Reached only for a control that takes items, with text that is neither a value word nor a
    // number. Left "A" becomes "Left \"A\"", and an empty value becomes a pair of quotes, so the
    // action still has a value.
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

} // namespace

// Works in two passes. The first finds the command, because its table of controls decides which
// "--" words are panel options; the second turns those into script actions and passes the other
// words on in `rest`, in their order.
PanelOptions TakePanelOptions(const std::vector<std::string> &args, const OptionArity &arity) {
    PanelOptions taken;
    // The command: the first word that is no option nor the value of one.
    std::string command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--") break;
        if (!LooksLikeOption(arg)) {
            command = arg;
            break;
        }
        // Steps over the separate value of an option. In "-o out.lwo NAME" the word out.lwo would
        // otherwise be taken for the command; with "=" the value is part of the same word.
        if (arg.find('=') == std::string::npos && arity(arg) == 1) ++i;
    }
    taken.command = command;
    const CommandNames *table = NamesOf(ServerNameOf(command));
    // With no controls to match, the arguments go through unchanged, and an unknown command is not
    // reported here.
    if (!table || table->controls.empty()) {
        taken.rest = args;
        return taken;
    }
    std::vector<std::string> actions;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--") {
            // The "--" itself is passed on too, so whoever parses `rest` still sees where options
            // end.
            taken.rest.insert(taken.rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            break;
        }
        const std::size_t equals = arg.find('=');
        // Without '=' the position is npos, and substr then gives the whole word.
        const std::string name = arg.substr(0, equals);
        // The controls are tried before the options of run, so a control of the same name wins for
        // this command.
        const ControlName *control =
            arg.size() > 2 && arg.compare(0, 2, "--") == 0 ? FindControlName(*table, name.substr(2)) : nullptr;
        if (!control) {
            taken.rest.push_back(arg);
            // The value of an option of run is never a panel option.
            if (LooksLikeOption(arg) && equals == std::string::npos && arity(arg) == 1 && i + 1 < args.size())
                taken.rest.push_back(args[++i]);
            continue;
        }
        // Keeps the first panel option as the user typed it, without its value.
        if (taken.first.empty()) taken.first = name;
        if (IsButton(*control)) {
            if (equals != std::string::npos)
                throw UsageError(name + " is a button of " + table->command + ": it takes no value");
            actions.push_back("click " + std::string(control->name));
            continue;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next word is taken whatever it looks like, so a negative number such as -5 can
            // be a value without '='.
            value = args[++i];
        } else {
            throw UsageError(name + " needs a value" + (*control->values ? ": " + std::string(control->values) : "") +
                             " (morphhost help " + command + ")");
        }
        // The name comes from the table and not from the command line, so the script carries the
        // table's spelling.
        actions.push_back("set " + std::string(control->name) + " " + ActionValue(*control, value));
    }
    // Without panel options the script stays empty, with not even an "accept" in it.
    if (actions.empty()) return taken;
    for (const std::string &action : actions) taken.script += action + "; ";
    // A value option and a button together give, for instance, "set A 2; click B; accept". Actions
    // keep the order of the command line.
    taken.script += "accept";
    return taken;
}

// An unknown command gives an empty list, not an error.
std::vector<std::string> PanelOptionNames(const std::string &command) {
    std::vector<std::string> names;
    if (const CommandNames *table = NamesOf(ServerNameOf(command)))
        for (const ControlName &control : table->controls) names.push_back("--" + std::string(control.name));
    return names;
}

// Text made up of the listed characters needs no quoting; the rest, empty text included, goes in
// single quotes. Inside those a single quote can't be escaped, so it closes the quotes, adds \'
// and opens them again: it's becomes 'it'\''s'.
std::string ShellWord(const std::string &text) {
    if (!text.empty() &&
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_.,:+-/@%=") ==
            std::string::npos)
        return text;
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

namespace {

// The words of one action: verb, target, the rest (the value as written).
bool SplitAction(const std::string &action, std::string &verb, std::string &target, std::string &value) {
    // Only the first two blanks split, so a value keeps its own: set A "Left Ear" gives set, A and
    // "Left Ear" with its quotes. Parts that are absent leave their strings untouched, so callers
    // pass in empty ones.
    const std::size_t first = action.find(' ');
    verb = action.substr(0, first);
    if (first == std::string::npos) return true;
    const std::size_t second = action.find(' ', first + 1);
    target = action.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (second != std::string::npos) value = action.substr(second + 1);
    return true;
}

// The text of a value written in double quotes, or false when it has escapes.
bool Unquoted(const std::string &value, std::string &text) {
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return false;
    text = value.substr(1, value.size() - 2);
    return text.find_first_of("\\\"") == std::string::npos;
}

} // namespace

std::string WithShortName(const std::string &example, const CommandNames &table) {
    const CommandAlias *alias = FindCommandAlias(table.command);
    // The trailing blank makes the match end at a whole word, so a longer command that begins with
    // this name is left alone.
    const std::string named = "morphhost run " + std::string(table.command) + " ";
    if (alias && example.compare(0, named.size(), named) == 0)
        return "morphhost run " + std::string(alias->shortName) + " " + example.substr(named.size());
    return example;
}

// Rewrites --panel 'set A 2; click B; accept' as --A 2 --B. When a part has no plain form the
// example is returned with its script intact, changed at most by the short name, so a reader never
// gets half a translation.
std::string PlainExample(const std::string &example, const CommandNames &table) {
    std::string line = WithShortName(example, table);
    const std::string marker = "--panel '";
    const std::size_t begin = line.find(marker);
    if (begin == std::string::npos) return line;
    const std::size_t end = line.find('\'', begin + marker.size());
    if (end == std::string::npos) return line;
    const std::string script = line.substr(begin + marker.size(), end - begin - marker.size());
    // Each entry is one action of the script, without the "; " that separated it from the next.
    std::vector<std::string> actions;
    std::size_t at = 0;
    // With <= a script that ends in "; " still yields a last, empty action, which then fails the
    // test for "accept".
    while (at <= script.size()) {
        std::size_t next = script.find("; ", at);
        actions.push_back(script.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) break;
        at = next + 2;
    }
    // TakePanelOptions ends its scripts with "accept" by itself, so only an example that ends so
    // can be put as options, and the word is dropped.
    if (actions.empty() || actions.back() != "accept") return line;
    actions.pop_back();
    std::string options;
    for (const std::string &action : actions) {
        std::string verb, target, value, text;
        SplitAction(action, verb, target, value);
        const ControlName *control = FindControlName(table, target);
        if (!control) return line;
        // A button is written without a value and the other controls need one, matching what
        // TakePanelOptions accepts. Quoted item text loses its inner quotes unless it looks like a
        // number: "2" keeps them and is printed as '"2"', since a bare 2 would be read back as a
        // number and not as an item's text.
        if (verb == "click" && value.empty() && IsButton(*control)) options += " --" + target;
        else if (verb == "set" && !value.empty() && !IsButton(*control))
            options += " --" + target + " " + (Unquoted(value, text) && !LooksNumeric(text) ? ShellWord(text) : ShellWord(value));
        else
            return line;
    }
    // Trailing blanks are trimmed because each option brings its own leading one.
    std::string before = line.substr(0, begin);
    while (!before.empty() && before.back() == ' ') before.pop_back();
    // `end` is the closing quote of the script, so what followed it is appended unchanged.
    return before + options + line.substr(end + 1);
}

} // namespace morphhost
