#include "tools/morphhost/subcommands/session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <unordered_map>

#include "platform/map_types.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/files.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/map.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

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

void CheckLayers(const std::string &argument) { ParseLayerList(argument); }
void CheckMode(const std::string &argument) { ParseSelectionMode(argument); }
void CheckSpace(const std::string &argument) { ParseSpace(argument); }
void CheckNormals(const std::string &argument) { ParseNormals(argument); }
void CheckBuild(const std::string &argument) { ParseBuild(argument); }
void CheckMajor(const std::string &argument) { ParseMajor(argument); }
void CheckMap(const std::string &argument) { CheckMapStep(SplitStepWords(argument)); }

// A script verb: what its argument must be, and how far it can be checked
// without an object.
struct Verb {
    const char *word;
    StepKind kind;
    const char *needs;                       // named when the argument is missing
    bool unquote;                            // a file or map argument: quotes dropped
    void (*check)(const std::string &);      // throws UsageError naming the word at fault
};

const Verb kVerbs[] = {
    {"load", StepKind::Load, "a file name", true, nullptr},
    {"layers", StepKind::Layers, "layer numbers N,...", false, CheckLayers},
    {"select", StepKind::Select, "a selection (morphhost help select)", true, CheckSelectSpec},
    {"current-morph", StepKind::CurrentMorph, "a map name or none", true, nullptr},
    {"selection-mode", StepKind::SelectionMode, "point, polygon or edge", false, CheckMode},
    {"space", StepKind::Space, "local or world", false, CheckSpace},
    {"normals", StepKind::Normals, "keep, follow or recompute", false, CheckNormals},
    {"build", StepKind::Build, "a build number", false, CheckBuild},
    {"major", StepKind::Major, "a major version", false, CheckMajor},
    {"run", StepKind::Run, "a command name", false, nullptr},
    {"save", StepKind::Save, "a file name", true, nullptr},
    {"map", StepKind::Map, "add, copy, rename, delete or weight and its words", false, CheckMap},
};

// Checks a step's argument as far as it can be checked without an object.
void CheckStep(SessionStep &step, const Verb &verb) {
    if (step.argument.empty()) throw UsageError("'" + std::string(verb.word) + "' needs " + verb.needs);
    if (verb.unquote) step.argument = Unquote(step.argument);
    if (verb.check) verb.check(step.argument);
    if (step.kind == StepKind::Run) {
        // The command name, then the panel actions.
        std::size_t blank = step.argument.find_first_of(" \t");
        step.command = step.argument.substr(0, blank);
        step.argument = blank == std::string::npos ? "" : Trim(step.argument.substr(blank));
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
            if (!found) {
                std::vector<std::string> words;
                for (const Verb &candidate : kVerbs) words.push_back(candidate.word);
                throw UsageError("unknown step '" + EscapedLine(verb) + "'" + DidYouMean(verb, words) +
                                 "; morphhost help session lists the steps");
            }
            step.kind = found->kind;
            CheckStep(step, *found);
            if ((step.kind == StepKind::Run || step.kind == StepKind::Save || step.kind == StepKind::Map) && !loaded)
                throw UsageError("'" + verb + "' before any 'load'");
            if (step.kind == StepKind::Load) loaded = true;
        } catch (const UsageError &error) {
            throw UsageError(scriptName + ":" + std::to_string(lineNumber) + ": " + error.what());
        }
        if (steps.size() >= kMostSessionSteps)
            throw UsageError(scriptName + ":" + std::to_string(lineNumber) + ": the script has more than " +
                             std::to_string(kMostSessionSteps) + " steps");
        steps.push_back(step);
    }
    if (steps.empty()) throw UsageError(scriptName + ": the script has nothing to do");
    return steps;
}

namespace {

// The files a script names with load, read leniently from its text, so that
// the report of a script that does not parse replaces none of them either.
std::vector<std::string> LoadedFiles(const std::string &text) {
    std::vector<std::string> files;
    std::stringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = Trim(raw);
        if (line.compare(0, 5, "load ") == 0 || line.compare(0, 5, "load\t") == 0)
            files.push_back(Unquote(Trim(line.substr(5))));
    }
    return files;
}

// The report's target, refused when it is the script or an object the
// session loads: writing it would replace one of them.
OutputTarget CheckReportTarget(const SessionOptions &options, const std::vector<std::string> &loaded) {
    OutputTarget target = CheckOutputTarget(options.report, "report");
    if (target.kind == TargetKind::StandardOutput) return target;
    FileKeys keys;
    const FileKey key = keys.ofTarget(target);
    const std::optional<FileKey> script = keys.ofInput(options.script);
    if (script && *script == key) throw UsageError("report " + Quoted(options.report) + " is the session's script");
    for (const std::string &file : loaded) {
        const std::optional<FileKey> object = keys.ofInput(file);
        if (object && *object == key)
            throw UsageError("report " + Quoted(options.report) + " is also an object the session loads");
    }
    return target;
}

// The report of a session that failed before its first step: the error, and
// nothing written.
void WriteFailedReport(const OutputTarget &target, const SessionOptions &options, const std::string &scriptName,
                       const UsageError &error) {
    Json report;
    PutText(report, "module", options.module);
    PutText(report, "script", scriptName);
    report["runs"] = Json::array();
    report["error"] = WithValidUtf8(error.what());
    report["exitStatus"] = EXIT_UNUSABLE;
    report["written"] = Json::array();
    try {
        WriteOutput(target, ReportText(report));
    } catch (const UsageError &reportError) {
        Note(reportError.what());
    }
}

// The steps of a session whose targets and commands were checked.
int RunCheckedSteps(const SessionOptions &options, const std::string &scriptName,
                    const std::vector<SessionStep> &steps, bool &savingStarted, Engine &engine,
                    const std::map<std::string, OutputTarget> &targets,
                    const std::optional<OutputTarget> &reportTarget) {
    Json report;
    PutText(report, "module", engine.modulePath());
    PutText(report, "script", scriptName);
    report["runs"] = Json::array();

    // Saves wait for the end of the session: a failed session writes nothing.
    // A saved object loaded again is read from what the save made of it.
    std::map<std::string, std::vector<uint8_t>> saves;
    std::vector<std::string> saveOrder;
    StateSpec state;
    ObjectHandle current;
    std::string currentPath;
    int status = EXIT_CLEAN;
    std::string unclean; // --strict: the first step that did not run clean, and why
    NormalsOption normals = NormalsOption::Follow; // the step normals: how the next saves write them
    // A failed session still writes its report (when it can), with the
    // error and what was written; the error then ends the session.
    auto fail = [&](const UsageError &error, const Json &written) {
        report["error"] = WithValidUtf8(error.what());
        report["exitStatus"] = EXIT_UNUSABLE;
        report["written"] = written;
        if (reportTarget) {
            try {
                WriteOutput(*reportTarget, ReportText(report));
            } catch (const UsageError &reportError) {
                Note(reportError.what());
            }
        }
        throw error;
    };
    for (const SessionStep &step : steps) {
        try {
            switch (step.kind) {
            case StepKind::Load: {
                auto saved = saves.find(step.argument);
                current = saved != saves.end() ? LoadObjectBytes(step.argument, saved->second)
                                               : LoadObject(step.argument);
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
            case StepKind::Space: state.worldSpace = ParseSpace(step.argument); break;
            case StepKind::Normals: normals = ParseNormals(step.argument); break;
            case StepKind::Build: state.build = ParseBuild(step.argument); break;
            case StepKind::Major: state.major = ParseMajor(step.argument); break;
            case StepKind::Run: {
                // A run that fails ends the session; its record is kept for the report.
                Json run;
                run["line"] = step.line;
                run["command"] = step.command;
                PutText(run, "object", currentPath);
                try {
                    const auto begin = std::chrono::steady_clock::now();
                    RunOutcome outcome = engine.run(*current, step.command, state, step.argument, run);
                    NoteSummary(scriptName + ":" + std::to_string(step.line) + ": " + step.command + " on " +
                                    currentPath,
                                outcome, std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
                    if (options.strict && !outcome.unclean.empty()) {
                        outcome.status = std::max<int>(outcome.status, EXIT_MESSAGE);
                        if (unclean.empty())
                            unclean = scriptName + ":" + std::to_string(step.line) + ": " + outcome.unclean;
                    }
                    run["exitStatus"] = outcome.status;
                    status = std::max(status, outcome.status);
                } catch (const UsageError &error) {
                    run["exitStatus"] = EXIT_UNUSABLE;
                    PutText(run, "error", error.what());
                    report["runs"].push_back(run);
                    throw;
                }
                report["runs"].push_back(run);
                break;
            }
            case StepKind::Map: {
                const std::vector<std::string> words = SplitStepWords(step.argument);
                ApplyMapStep(ObjectOf(*current), words, GltfOf(*current) != nullptr);
                break;
            }
            case StepKind::Save: {
                if (!saves.count(step.argument)) saveOrder.push_back(step.argument);
                std::string warning;
                SetNormals(*current, normals);
                saves[step.argument] = EncodeObject(*current, step.argument, &warning);
                // --strict: a warning of the writer about the output is a step that did not run clean.
                if (options.strict && !warning.empty()) {
                    status = std::max<int>(status, EXIT_MESSAGE);
                    if (unclean.empty()) unclean = scriptName + ":" + std::to_string(step.line) + ": " + warning;
                }
                break;
            }
            }
        } catch (const UsageError &error) {
            // Nothing of the session is written but its report.
            fail(error.prefixed(scriptName + ":" + std::to_string(step.line) + ": "), Json::array());
        }
    }
    report["exitStatus"] = status;
    // Every saved file is whole or absent; when one cannot be written after
    // others were, the last lines say which were written and which not.
    Json written = Json::array();
    // With --strict, saves are written only when every step ran clean.
    if (!unclean.empty()) {
        saveOrder.clear();
        PutText(report, "strict", unclean);
    }
    savingStarted = true; // from here a failure tells which saves were written
    for (std::size_t i = 0; i < saveOrder.size(); ++i) {
        const std::string &name = saveOrder[i];
        const std::vector<uint8_t> &bytes = saves[name];
        try {
            WriteOutput(targets.at(name), bytes.data(), bytes.size());
        } catch (const UsageError &error) {
            std::string done, notDone;
            for (std::size_t k = 0; k < saveOrder.size(); ++k)
                (k < i ? done : notDone) += (k < i ? (done.empty() ? "" : ", ") : (notDone.empty() ? "" : ", ")) +
                                            Quoted(saveOrder[k]);
            UsageError failed(error.what());
            failed.after.push_back("morphhost: " + EscapedLine((done.empty() ? std::string("nothing was written")
                                                                               : "written: " + done) +
                                                               "; not written: " + notDone));
            fail(failed, written);
        }
        written.push_back(WithValidUtf8(name));
    }
    report["written"] = written;
    if (reportTarget) WriteOutput(*reportTarget, ReportText(report));
    if (!unclean.empty()) Note("the session did not save (--strict): " + unclean);
    else if (saveOrder.empty()) Inform("the session saved nothing: nothing was written");
    return status;
}

int RunSteps(const SessionOptions &options, const std::string &scriptName, const std::vector<SessionStep> &steps,
             bool &savingStarted) {
    std::vector<std::string> loaded;
    for (const SessionStep &step : steps)
        if (step.kind == StepKind::Load) loaded.push_back(step.argument);
    std::optional<OutputTarget> reportTarget;
    if (!options.report.empty()) reportTarget = CheckReportTarget(options, loaded);
    // A failure from here on is written in the report too, unless the report
    // is a saved object.
    bool reportUsable = reportTarget.has_value(), checked = false;
    try {
        // Every save target is checked before anything runs.
        std::map<std::string, OutputTarget> targets;
        for (const SessionStep &step : steps) {
            try {
                if (step.kind == StepKind::Load && IsStandardInput(step.argument) && IsStandardInput(options.script))
                    throw UsageError("standard input holds the script; it cannot be loaded as an object");
                if (step.kind == StepKind::Save && !targets.count(step.argument))
                    targets.emplace(step.argument, CheckOutputTarget(step.argument, "output"));
            } catch (const UsageError &error) {
                throw UsageError(scriptName + ":" + std::to_string(step.line) + ": " + error.what());
            }
        }
        // Two spellings of one file (a linked folder, another case on Windows)
        // are refused, as in run: one would silently take the other's place.
        FileKeys keys;
        std::unordered_map<FileKey, std::string, FileKeyHash> saveKeys;
        for (const auto &target : targets) {
            auto earlier = saveKeys.emplace(keys.ofTarget(target.second), target.first);
            if (!earlier.second)
                throw UsageError("saves " + Quoted(earlier.first->second) + " and " + Quoted(target.first) +
                                 " name one file");
        }
        if (reportTarget && reportTarget->kind != TargetKind::StandardOutput &&
            saveKeys.count(keys.ofTarget(*reportTarget))) {
            reportUsable = false;
            throw UsageError("report " + Quoted(options.report) + " is also a saved object");
        }
        // Standard output takes one of: a saved object, the report, the panels.
        const int onStandardOutput = static_cast<int>(targets.count("-")) + (options.view.showPanels ? 1 : 0) +
                                     (reportTarget && reportTarget->kind == TargetKind::StandardOutput ? 1 : 0);
        if (onStandardOutput > 1)
            throw UsageError("standard output can take only one of a saved object, the report and --show-panels");

        Engine engine(options.module, options.view, options.faults);
        for (const SessionStep &step : steps) {
            if (step.kind != StepKind::Run) continue;
            try {
                engine.resolveCommand(step.command);
            } catch (const UsageError &error) {
                throw UsageError(scriptName + ":" + std::to_string(step.line) + ": " + error.what());
            }
        }
        checked = true;
        return RunCheckedSteps(options, scriptName, steps, savingStarted, engine, targets, reportTarget);
    } catch (const UsageError &error) {
        // The steps write their own report when they fail.
        if (reportUsable && !checked) WriteFailedReport(*reportTarget, options, scriptName, error);
        throw;
    }
}

} // namespace

int RunSession(const SessionOptions &options) {
    std::string scriptName = IsStandardInput(options.script) ? "<stdin>" : options.script;
    std::string text;
    std::vector<SessionStep> steps;
    try {
        text = ReadTextInput(options.script, "script");
        steps = ParseSessionScript(text, scriptName);
    } catch (const UsageError &error) {
        // A script that cannot be read or does not parse still gets its
        // report, when that replaces neither the script nor an object it loads.
        if (!options.report.empty()) {
            std::optional<OutputTarget> target;
            try {
                target = CheckReportTarget(options, LoadedFiles(text));
            } catch (const UsageError &) {
            }
            if (target) WriteFailedReport(*target, options, scriptName, error);
        }
        throw;
    }
    bool savingStarted = false;
    try {
        return RunSteps(options, scriptName, steps, savingStarted);
    } catch (const UsageError &error) {
        // A session that would have saved says, last, that it did not (a
        // failure among the saves says itself which were written).
        NoteError("", error);
        for (const SessionStep &step : steps)
            if (step.kind == StepKind::Save && !savingStarted) {
                Note("the session did not save: nothing was written");
                break;
            }
        return EXIT_UNUSABLE;
    }
}

} // namespace morphhost
