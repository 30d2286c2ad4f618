/*
 * Reads a session script into steps, then plays them in order against one engine. The parser vets
 * each line's word, argument form and order, and run commands are looked up in the engine, all
 * before the first step is played. Steps such as layers, select or build only change a shared
 * state, which each later run receives with the object loaded last. Saves are held back until
 * every step has passed and the report, if asked for, is written; a load of a file saved earlier
 * in the script reads the held copy.
 */
#include "tools/morphhost/session.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/files.h"
#include "tools/morphhost/json.h"

namespace morphhost {

namespace {

// The carriage return counts as a blank, so scripts with CRLF line ends parse alike; text of
// blanks alone becomes "".
std::string Trim(const std::string &text) {
    const char *blanks = " \t\r\n";
    std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return "";
    std::size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// A file or map argument: the rest of the line, without surrounding double
// quotes when it has them (so names with blanks can be written either way).
std::string Unquote(const std::string &text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

struct Verb {
    const char *word;
    StepKind kind;
};

const Verb kVerbs[] = {
    {"load", StepKind::Load},
    {"layers", StepKind::Layers},
    {"select", StepKind::Select},
    {"current-morph", StepKind::CurrentMorph},
    {"selection-mode", StepKind::SelectionMode},
    {"build", StepKind::Build},
    {"major", StepKind::Major},
    {"run", StepKind::Run},
    {"save", StepKind::Save},
};

// Checks a step's argument as far as it can be checked without an object.
void CheckStep(SessionStep &step, const std::string &verb) {
    auto need = [&](const char *what) {
        if (step.argument.empty()) throw UsageError("'" + verb + "' needs " + what);
    };
    // Parse results are dropped here: the step keeps its argument as text and RunSession parses it
    // again when the step is played. The calls are made for their throw, so that a bad value is
    // reported before the engine is built.
    switch (step.kind) {
    case StepKind::Load:
    case StepKind::Save:
        need("a file name");
        step.argument = Unquote(step.argument);
        break;
    case StepKind::Layers:
        need("layer numbers N,...");
        ParseLayerList(step.argument);
        break;
    case StepKind::Select:
        need("a selection (all, none, indices or map:NAME)");
        step.argument = Unquote(step.argument);
        // Only the form is checked; whether a named map or index exists depends on the object it
        // is later applied to.
        CheckSelectSpec(step.argument);
        break;
    case StepKind::CurrentMorph:
        need("a map name or none");
        step.argument = Unquote(step.argument);
        break;
    case StepKind::SelectionMode:
        need("point, polygon or edge");
        ParseSelectionMode(step.argument);
        break;
    case StepKind::Build:
        need("a build number");
        ParseInteger(step.argument, "build", 0, 4095);
        break;
    case StepKind::Major:
        need("a major version");
        ParseInteger(step.argument, "major version", 0, 15);
        break;
    case StepKind::Run: {
        need("a command name");
        // "run scale 2 0" arrives with "scale 2 0" as its argument and leaves the command "scale"
        // and the argument "2 0". Without a blank, substr takes the whole text and the argument
        // becomes empty.
        std::size_t blank = step.argument.find_first_of(" \t");
        step.command = step.argument.substr(0, blank);
        step.argument = blank == std::string::npos ? "" : Trim(step.argument.substr(blank));
        break;
    }
    }
}

} // namespace

std::vector<SessionStep> ParseSessionScript(const std::string &text, const std::string &scriptName) {
    std::vector<SessionStep> steps;
    std::stringstream in(text);
    std::string raw;
    int lineNumber = 0;
    bool loaded = false;
    while (std::getline(in, raw)) {
        // Counted before blank and comment lines are skipped, so that messages and the report give
        // the line's true place in the script.
        ++lineNumber;
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#') continue;
        std::size_t blank = line.find_first_of(" \t");
        std::string verb = line.substr(0, blank);
        SessionStep step;
        step.line = lineNumber;
        step.argument = blank == std::string::npos ? "" : Trim(line.substr(blank));
        const Verb *found = nullptr;
        for (const Verb &candidate : kVerbs)
            if (verb == candidate.word) found = &candidate;
        try {
            if (!found) throw UsageError("unknown word '" + verb + "'");
            step.kind = found->kind;
            CheckStep(step, verb);
            // RunSession dereferences the current object for run and save, so a load must precede
            // them. State steps such as layers may come first.
            if ((step.kind == StepKind::Run || step.kind == StepKind::Save) && !loaded)
                throw UsageError("'" + verb + "' before any 'load'");
            if (step.kind == StepKind::Load) loaded = true;
        } catch (const UsageError &error) {
            throw UsageError(scriptName + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
        steps.push_back(step);
    }
    if (steps.empty()) throw UsageError(scriptName + ": the script has nothing to do");
    return steps;
}

namespace {

// Saves waiting for the end of the session: each was written whole to a
// temporary file and is renamed into place only when the session ends without
// an error, so that a failed session writes nothing.
class PendingSaves {
public:
    // Runs also when an exception leaves RunSession; after a complete commit the list is empty and
    // nothing is discarded.
    ~PendingSaves() {
        for (const auto &entry : entries_) DiscardFile(entry.temporary);
    }
    // The temporary file that stands for `path` in this session, if any.
    const std::string *find(const std::string &path) const {
        for (const auto &entry : entries_)
            if (entry.target == path) return &entry.temporary;
        return nullptr;
    }
    // Records the temporary name before the caller writes to it, so the file of a save that throws
    // partway is still discarded by the destructor.
    std::string add(const std::string &path) {
        std::string temporary = TemporaryPathFor(path);
        for (auto &entry : entries_) {
            if (entry.target == path) {
                // A later save of the same file replaces the earlier one.
                DiscardFile(entry.temporary);
                entry.temporary = temporary;
                return temporary;
            }
        }
        entries_.push_back({path, temporary});
        return temporary;
    }
    void commit() {
        for (auto &entry : entries_) {
            CommitFile(entry.temporary, entry.target);
            // Clearing the name keeps the destructor from discarding by it should a later commit
            // throw.
            entry.temporary.clear();
        }
        entries_.clear();
    }

private:
    struct Entry {
        std::string target, temporary;
    };
    std::vector<Entry> entries_;
};

} // namespace

int RunSession(const std::string &programPath, const std::vector<std::string> &args) {
    SessionOptions options = ParseSessionArguments(args);
    if (options.script.empty()) throw UsageError("session needs a script file");
    std::string scriptName = options.script == "-" ? "<stdin>" : options.script;
    std::string text;
    if (options.script == "-") {
        text.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        text = ReadTextFile(options.script, "script");
    }
    std::vector<SessionStep> steps = ParseSessionScript(text, scriptName);

    Engine engine(programPath, options.module, options.showPanels);
    std::vector<std::string> commands = engine.commands();
    for (const SessionStep &step : steps) {
        if (step.kind == StepKind::Run &&
            std::find(commands.begin(), commands.end(), step.command) == commands.end())
            throw UsageError(scriptName + ":" + std::to_string(step.line) + ": unknown command '" +
                             step.command + "'");
    }

    JsonWriter report;
    report.beginObject().key("module").value(engine.modulePath()).key("script").value(scriptName);
    report.key("runs").beginArray();

    PendingSaves saves;
    // Carries over from step to step: a load replaces the object but leaves these settings in
    // force.
    StateSpec state;
    ObjectHandle current;
    std::string currentPath;
    int status = EXIT_CLEAN;
    for (const SessionStep &step : steps) {
        try {
            switch (step.kind) {
            case StepKind::Load: {
                // An earlier save of this path is still under its temporary name, so that file is
                // read; currentPath keeps the script's own name for the report.
                const std::string *pending = saves.find(step.argument);
                current = engine.load(pending ? *pending : step.argument);
                currentPath = step.argument;
                break;
            }
            case StepKind::Layers: state.layers = ParseLayerList(step.argument); break;
            case StepKind::Select: state.select = step.argument; break;
            case StepKind::CurrentMorph:
                if (step.argument == "none") state.currentMorph.reset();
                else state.currentMorph = step.argument;
                break;
            case StepKind::SelectionMode:
                state.selectionMode = ParseSelectionMode(step.argument);
                break;
            case StepKind::Build:
                // The bounds match those in CheckStep and start at 0, so the cast to unsigned
                // loses nothing.
                state.build = static_cast<uint32_t>(ParseInteger(step.argument, "build", 0, 4095));
                break;
            case StepKind::Major:
                state.major =
                    static_cast<uint32_t>(ParseInteger(step.argument, "major version", 0, 15));
                break;
            case StepKind::Run: {
                engine.check(*current, step.command, state, step.argument);
                report.beginObject();
                report.key("line").value(step.line).key("command").value(step.command);
                report.key("object").value(currentPath);
                // The report is passed with this run's entry open, so what run adds to it falls
                // between "object" and "exitStatus".
                RunOutcome outcome = engine.run(*current, step.command, state, step.argument, report);
                report.key("exitStatus").value(outcome.status);
                report.endObject();
                // The highest status wins: runs giving 1, 2 and 1 end as 2. A status by itself
                // does not stop the session; later steps still play and the saves are committed,
                // while an exception ends it early.
                status = std::max(status, outcome.status);
                break;
            }
            case StepKind::Save: engine.save(*current, saves.add(step.argument)); break;
            }
        } catch (const UsageError &error) {
            // Nothing of the session is written: the pending saves are discarded.
            throw UsageError(scriptName + ":" + std::to_string(step.line) + ": " + error.what());
        }
    }
    report.endArray().key("exitStatus").value(status).endObject();
    // The report first: if it cannot be written, the saves are discarded with it.
    if (!options.report.empty()) WriteTextFile(options.report, report.text() + "\n");
    saves.commit();
    return status;
}

} // namespace morphhost
