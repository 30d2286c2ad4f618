/*
 * Turns a panel script that uses control names into the host's own panel actions. Each action is
 * split off, its control name and value word are rewritten to an index or id and a number, and the
 * result goes through the host's parser alone. The switch value is carried from action to action,
 * because the same name can mean a different control after the switch changes. Failures surface as
 * UsageError, and those tied to one action quote its position and the user's own wording.
 */
#include "tools/morphhost/names/resolve.h"

#include <cstdlib>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next word of `action` from `at`: [begin, end), blanks skipped.
void NextWord(const std::string &action, std::size_t at, std::size_t &begin, std::size_t &end) {
    // With no word left, both ends land on action.size(), so the caller gets an empty word and a
    // valid substr.
    begin = at;
    while (begin < action.size() && IsBlank(action[begin])) ++begin;
    end = begin;
    while (end < action.size() && !IsBlank(action[end])) ++end;
}

// A target the host's parser reads itself: #N, a quoted label, a 0x id.
bool IsHostTarget(const std::string &word) {
    // An empty word counts too, so an action with its target missing reaches the host's parser,
    // which reports it.
    return word.empty() || word[0] == '#' || word[0] == '"' || (word.size() > 1 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X'));
}

std::vector<std::string> NamesIn(const CommandNames &table) {
    std::vector<std::string> names;
    for (const ControlName &control : table.controls) names.push_back(control.name);
    return names;
}

std::string TargetText(const ControlName &control, bool second) {
    // A negative index marks a form control, which is addressed by its id in hex.
    if (control.index < 0) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "0x%x", control.id);
        return buffer;
    }
    // With the switch on, altIndex is used where there is one: Dedud_Aviv's src1 is "#33" in
    // absolute mode and "#10" in relative mode. A control without one keeps its index in both.
    return "#" + std::to_string(second && control.altIndex >= 0 ? control.altIndex : control.index);
}

// " (did you forget ';'?)" for an action with a second verb in it, outside
// quotes ("set scale 2 accept"), or "".
std::string ForgotSeparator(const std::string &action) {
    static const char *const kVerbs[] = {"set", "click", "key", "accept", "cancel"};
    bool quoted = false;
    std::string word;
    int words = 0;
    // Runs one step past the end and reads a blank there, so that the last word is closed and
    // checked like the others.
    for (std::size_t i = 0; i <= action.size(); ++i) {
        const char c = i < action.size() ? action[i] : ' ';
        if (quoted) {
            // A backslash skips the next character, so an escaped quote doesn't end the quoted
            // text.
            if (c == '\\') ++i;
            else if (c == '"') quoted = false;
            continue;
        }
        if (c == '"') {
            quoted = true;
            word.clear();
            continue;
        }
        if (!IsBlank(c)) {
            word += c;
            continue;
        }
        if (word.empty()) continue;
        // The first word is the action's own verb and is not suspect; in "set scale 2 accept" the
        // fourth word triggers the hint.
        if (++words > 1)
            for (const char *verb : kVerbs)
                if (word == verb) return " (did you forget ';'?)";
        word.clear();
    }
    return "";
}

// Always throws, and callers rely on it: RewriteAction goes on to dereference the control it has
// just refused as missing.
[[noreturn]] void Refuse(int position, const std::string &action, const std::string &why) {
    throw UsageError("panel script: panel action " + std::to_string(position) + " (" + EscapedLine(action) +
                     "): " + why + ForgotSeparator(action));
}

// One action in the host's words, with the switch value it is played under.
std::string RewriteAction(const std::string &action, const CommandNames &table, int position, bool second,
                          const std::string *selectionCentre, const ControlName *&named) {
    named = nullptr;
    std::size_t verbBegin, verbEnd;
    NextWord(action, 0, verbBegin, verbEnd);
    const std::string verb = action.substr(verbBegin, verbEnd - verbBegin);
    // Other verbs name no control, and an unknown one is left for the host's parser to refuse.
    if (verb != "set" && verb != "click") return action;
    std::size_t targetBegin, targetEnd;
    NextWord(action, verbEnd, targetBegin, targetEnd);
    const std::string target = action.substr(targetBegin, targetEnd - targetBegin);
    if (IsHostTarget(target)) return action;
    named = FindControlName(table, target);
    if (!named)
        Refuse(position, action,
               "no control named '" + EscapedLine(target) + "' in " + table.command +
                   DidYouMean(target, NamesIn(table)) + "; morphhost help " + table.command + " lists them");
    // Kept with its leading blanks, so it can be appended directly to the rewritten target.
    std::string rest = action.substr(targetEnd);
    if (verb == "set") {
        std::size_t valueBegin, valueEnd;
        NextWord(rest, 0, valueBegin, valueEnd);
        // Ends at the first blank, so for a quoted item with spaces this is just its first piece;
        // the whole item still passes on through rest.
        const std::string value = rest.substr(valueBegin, valueEnd - valueBegin);
        // A position typed as the centre of the selection's bounding box.
        if (value == "selection" && std::string(named->kind) == "distance3") {
            // A null centre means that no point is selected.
            if (!selectionCentre)
                Refuse(position, action, "no point is selected, so the selection has no centre");
            return action.substr(0, targetBegin) + TargetText(*named, second) + " " + *selectionCentre +
                   rest.substr(valueEnd);
        }
        // A value word becomes its position in the list: "set mode relative" on Dedud_Aviv turns
        // into "set #73 1".
        for (std::size_t k = 0; k < named->words.size(); ++k)
            if (value == named->words[k]) return action.substr(0, targetBegin) + TargetText(*named, second) + " " +
                                                  std::to_string(k) + rest.substr(valueEnd);
        // A bare word that is neither a value word nor a number: say what the
        // control takes rather than leave it to the host's "bad number".
        if (!value.empty() && value[0] != '"' && !LooksNumeric(rest) && *named->values) {
            const std::string word = "'" + EscapedLine(value) + "'";
            // Popups and choices without value words take quoted items, so "set src1 Tall" is
            // answered with the corrected form, set src1 "Tall".
            if (named->words.empty() && TakesItems(*named))
                Refuse(position, action,
                       word + " is not a number; an item is written in double quotes: set " + named->name + " \"" +
                           EscapedLine(value) + "\"");
            Refuse(position, action, word + " is not a value of " + named->name + ": " + named->values);
        }
    }
    return action.substr(0, targetBegin) + TargetText(*named, second) + rest;
}

} // namespace

// The host's parser checks the rest of a numeric-looking value.
bool LooksNumeric(const std::string &value) {
    // Tests the character set only, so an empty string or "--" passes as well; separators are
    // allowed because a value may hold several numbers.
    return value.find_first_not_of("0123456789.+-eE, \t") == std::string::npos;
}

bool TakesItems(const ControlName &control) {
    const std::string kind = control.kind;
    // Matching part of the kind covers control panels and forms alike, such as "PopupControl",
    // "TabChoiceControl" and "iChoice".
    return kind.find("Popup") != std::string::npos || kind.find("Choice") != std::string::npos;
}

bool IsButton(const ControlName &control) {
    // The exact comparison leaves out "BoolButtonControl", which holds an off/on value.
    return std::string(control.kind) == "ButtonControl" && control.words.empty();
}

// switchValue is the switch's value before the first action. Without a table, actions go to the
// host as written and no switch is followed.
std::vector<host::PanelAction> ParseNamedScript(const std::string &script, const CommandNames *table,
                                                int switchValue, const std::string *selectionCentre) {
    std::vector<host::PanelAction> actions;
    const ControlName *switchControl =
        table && !table->switchName.empty() ? FindControlName(*table, table->switchName) : nullptr;
    // Counts from 1 and skips empty actions, so a stray ";" doesn't shift the numbers in messages.
    int position = 0;
    std::vector<std::string> split;
    try {
        split = host::SplitPanelActions(script);
    } catch (const host::PanelScriptError &error) {
        throw UsageError(std::string("panel script: ") + error.what());
    }
    for (const std::string &raw : split) {
        std::size_t begin, end;
        NextWord(raw, 0, begin, end);
        if (begin == raw.size()) continue; // an empty action
        // Can't be npos, since blank actions were skipped just above.
        std::size_t last = raw.find_last_not_of(" \t");
        const std::string written = raw.substr(begin, last - begin + 1);
        ++position;
        const ControlName *named = nullptr;
        // Uses the switch value left by the earlier actions, so after "set mode relative" the next
        // src1 already means the relative row.
        const std::string text = table ? RewriteAction(written, *table, position, switchValue != 0, selectionCentre, named) : written;
        std::vector<host::PanelAction> parsed;
        try {
            parsed = host::ParsePanelScript(text);
        } catch (const host::PanelScriptError &error) {
            // The host names the action as the first of a script of one.
            std::string why = error.what();
            // Drops the host's own prefix up to "): ", since Refuse adds one with the real
            // position and the text as written.
            std::size_t cut = why.find("): ");
            Refuse(position, written, cut == std::string::npos ? why : why.substr(cut + 3));
        }
        for (host::PanelAction &action : parsed) {
            // The host saw a script of one action in rewritten form, so the position in the full
            // script and the user's wording are put back.
            action.position = position;
            action.text = written;
            if (switchControl) {
                // Compares the parsed index, not the name, so "set #73 1" is followed just like
                // "set mode relative".
                const bool setsSwitch = action.kind == host::PanelAction::Kind::Set &&
                                        action.target == host::PanelAction::Target::Index &&
                                        static_cast<int>(action.targetNumber) == switchControl->index &&
                                        action.value == host::PanelAction::Value::Number;
                if (setsSwitch) switchValue = action.numbers[0] != 0;
                // The switch key changes the value without naming the control, so it has to be
                // followed too: 0 becomes 1, anything else 0.
                if (action.kind == host::PanelAction::Kind::Key && table->switchKey != 0 &&
                    action.key == table->switchKey)
                    switchValue = !switchValue;
            }
            actions.push_back(action);
        }
    }
    return actions;
}

} // namespace morphhost
