// `morphhost run`: a command of the module on one object or a batch, with
// the outputs planned and checked before anything runs.
#include "tools/morphhost/run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "host/gltf/gltf.h"
#include "host/lwo2/lwo2.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/files.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"
#include "tools/morphhost/workers.h"
#include "tools/morphhost/wrap.h"
#include "tools/morphhost/names/short_names.h"

namespace morphhost {

namespace {

std::string Quoted(const std::string &path) { return "'" + EscapedLine(path) + "'"; }

} // namespace

Plan PlanOutputs(const RunOptions &options) {
    Plan plan;
    const std::vector<std::string> &inputs = options.inputs;
    plan.outputs.resize(inputs.size());
    if (std::count_if(inputs.begin(), inputs.end(), IsStandardInput) > 1)
        throw UsageError("standard input is named as more than one object");
    FileKeys keys;
    std::unordered_map<FileKey, std::size_t, FileKeyHash> inputKeys, outputKeys;
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (std::optional<FileKey> key = keys.ofInput(inputs[i])) inputKeys.emplace(*key, i);
    if (!options.output.empty()) {
        if (inputs.size() > 1)
            throw UsageError("-o takes one object; use --output-dir for " + std::to_string(inputs.size()));
        if (IsDirectory(options.output))
            throw UsageError("output " + Quoted(options.output) + " is a folder; use --output-dir");
        plan.outputs[0] = CheckOutputTarget(options.output, "output");
        outputKeys.emplace(keys.ofTarget(*plan.outputs[0]), 0);
    } else if (!options.outputDir.empty()) {
        const bool exists = IsDirectory(options.outputDir);
        if (!exists && PathExists(options.outputDir))
            throw UsageError("output folder " + Quoted(options.outputDir) + " is not a folder");
        plan.makeFolder = !exists;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (IsStandardInput(inputs[i]))
                throw UsageError("standard input has no file name to write into --output-dir; use -o");
            const std::string name = JoinPath(options.outputDir, BaseName(inputs[i]));
            if (exists) {
                plan.outputs[i] = CheckOutputTarget(name, "output");
            } else {
                plan.outputs[i] = OutputTarget();
                plan.outputs[i]->name = plan.outputs[i]->path = name;
            }
            const FileKey key = keys.ofTarget(*plan.outputs[i]);
            auto earlier = outputKeys.emplace(key, i);
            if (!earlier.second)
                throw UsageError("objects " + Quoted(inputs[earlier.first->second]) + " and " + Quoted(inputs[i]) +
                                 " would both be written to " + Quoted(name));
            auto input = inputKeys.find(key);
            if (input != inputKeys.end())
                throw UsageError("output " + Quoted(name) + " is the input " + Quoted(inputs[input->second]) +
                                 "; name it with -o to replace it");
        }
    }
    const bool toStandardOutput = plan.outputs[0] && plan.outputs[0]->kind == TargetKind::StandardOutput;
    if (toStandardOutput && options.view.showPanels)
        throw UsageError("standard output cannot take both the object (-o -) and --show-panels");
    if (!options.report.empty()) {
        plan.report = CheckOutputTarget(options.report, "report");
        const bool reportToStandardOutput = plan.report->kind == TargetKind::StandardOutput;
        if (reportToStandardOutput && (toStandardOutput || options.view.showPanels))
            throw UsageError("standard output cannot take the report as well as the object or the panels");
        const FileKey key = keys.ofTarget(*plan.report);
        if (!reportToStandardOutput && (inputKeys.count(key) || outputKeys.count(key)))
            throw UsageError("report " + Quoted(options.report) + " is also an object file");
    }
    // Leftovers of runs that were killed, beside the targets: told, not
    // touched; by the parent of -j N only, which checked the whole batch.
    if (options.workerObject >= 0) return plan;
    std::vector<std::string> folders;
    for (const std::optional<OutputTarget> &output : plan.outputs)
        if (output && output->kind == TargetKind::Replace &&
            (folders.empty() || folders.back() != FolderOf(output->path)))
            folders.push_back(FolderOf(output->path));
    if (plan.report && plan.report->kind == TargetKind::Replace) folders.push_back(FolderOf(plan.report->path));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string &folder : folders) NoteLeftovers(folder);
    return plan;
}

namespace {

// Runs the command on object `i` of the run's objects in `engine` and writes
// it; fills the object's report entry and returns its exit status. `place`
// and `count`: the object's place in its batch and the batch's size (a
// worker of -j N is given its one object of the batch).
int RunObject(Engine &engine, const RunOptions &options, const Plan &plan, std::size_t i, std::size_t place,
              std::size_t count, Json &entry) {
    const bool batch = count > 1;
    const std::string &input = options.inputs[i];
    const std::optional<OutputTarget> &output = plan.outputs[i];
    if (batch)
        Inform("[" + std::to_string(place + 1) + "/" + std::to_string(count) + "] " + input +
               (output ? " -> " + output->name : ""));
    engine.setLabel(batch ? input : "");
    PutText(entry, "input", input);
    if (output) PutText(entry, "output", output->name);
    else entry["output"] = nullptr;
    const auto begin = std::chrono::steady_clock::now();
    int status;
    bool saved = false;
    RunOutcome outcome;
    std::vector<std::string> fileNotes;
    try {
        ObjectHandle object = LoadObject(input);
        outcome = engine.run(*object, options.command, options.state, options.panelScript, entry);
        status = outcome.status;
        if (options.strict && !outcome.unclean.empty()) {
            // --strict: the object fails and is not written.
            status = std::max<int>(status, EXIT_MESSAGE);
            // The reason is on the lines above unless -q left them out.
            const std::string why = CurrentVerbosity() == Verbosity::Quiet ? outcome.unclean : "the run was not clean";
            Note((batch ? input + ": " : std::string()) + "--strict: " + why +
                 (output ? "; " + Quoted(output->name) + " was not written" : std::string()));
            PutText(entry, "strict", outcome.unclean);
        } else if (output) {
            // Written also when the command changed nothing, so that a
            // batch's outputs are complete. The folder is made at the first
            // write (by whichever worker of -j N gets there first), so that a
            // run that writes nothing leaves no folder.
            if (plan.makeFolder) MakeFolder(options.outputDir);
            SaveObject(*object, *output);
            saved = true;
        }
        fileNotes = FileNotes(*object);
    } catch (const UsageError &error) {
        // This object is not written; the others of a batch still are.
        NoteError(batch ? input + ": " : std::string(), error);
        PutText(entry, "error", error.what());
        status = EXIT_UNUSABLE;
    }
    engine.setLabel("");
    entry["exitStatus"] = status;
    entry["written"] = saved;
    if (!fileNotes.empty()) entry["fileNotes"] = fileNotes;
    // -v: "in.lwo -> out.lwo: 120 points moved, 240 values written, 0.02 s".
    NoteSummary(input + (output ? " -> " + output->name + (saved ? "" : " (not written)") : std::string()), outcome,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    return status;
}

} // namespace

int RunCommand(const RunOptions &options) {
    const bool worker = options.workerObject >= 0;
    if (worker && (options.inputs.size() != 1 || options.workerObject >= options.workerCount))
        throw UsageError("a worker process takes one object, within its batch");
    Plan plan = PlanOutputs(options);
    const std::size_t count = options.inputs.size();
    Engine engine(options.module, options.view, options.faults);
    engine.resolveCommand(options.command);
    if (worker) {
        // One object of a batch run by its parent, which planned and checked
        // the batch's outputs: its part of the report goes to the parent's file.
        Json entry;
        const int status = RunObject(engine, options, plan, 0, static_cast<std::size_t>(options.workerObject),
                                     static_cast<std::size_t>(options.workerCount), entry);
        WriteOutput(CheckOutputTarget(options.workerReport, "worker report"),
                    entry.dump(-1, ' ', false, Json::error_handler_t::replace));
        return status;
    }

    const bool batch = count > 1;
    Json report;
    report["command"] = engine.resolveCommand(options.command);
    PutText(report, "module", engine.modulePath());
    Json objects = Json::array();
    int status = EXIT_CLEAN;
    std::size_t written = 0, failed = 0;
    if (batch && options.jobs > 1) {
        // Worker i: "run COMMAND OPTIONS --worker-object i --worker-count N
        // --worker-report FILE -- OBJECT".
        const std::vector<WorkerResult> results = RunWorkers(
            [&](std::size_t i, const std::string &reportFile) {
                std::vector<std::string> args = {"run", options.command};
                args.insert(args.end(), options.workerOptions.begin(), options.workerOptions.end());
                args.insert(args.end(), {"--worker-object", std::to_string(i), "--worker-count", std::to_string(count),
                                         "--worker-report", reportFile, "--", options.inputs[i]});
                return args;
            },
            [&](std::size_t i) { return plan.outputs[i] ? plan.outputs[i]->path : std::string(); }, count,
            options.jobs);
        for (std::size_t i = 0; i < count; ++i) {
            Json entry;
            if (!results[i].reportPart.empty()) entry = Json::parse(results[i].reportPart, nullptr, false);
            if (results[i].reportPart.empty() || entry.is_discarded() || !entry.is_object()) {
                // A worker that died gave no entry of its own.
                const std::string why = "the worker process " + (results[i].ended.empty() ? std::string("wrote no report")
                                                                                           : results[i].ended);
                Note(options.inputs[i] + ": " + why);
                entry = Json();
                PutText(entry, "input", options.inputs[i]);
                if (plan.outputs[i]) PutText(entry, "output", plan.outputs[i]->name);
                else entry["output"] = nullptr;
                PutText(entry, "error", why);
                entry["exitStatus"] = EXIT_UNUSABLE;
                entry["written"] = false;
            }
            objects.push_back(entry);
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            // Each object of a batch starts from a fresh load of the module,
            // as it does in a worker process of -j N.
            if (i > 0) engine.reloadModule();
            Json entry;
            RunObject(engine, options, plan, i, i, count, entry);
            objects.push_back(entry);
        }
    }
    for (const Json &entry : objects) {
        const int objectStatus = entry.value("exitStatus", static_cast<int>(EXIT_UNUSABLE));
        status = std::max(status, objectStatus);
        if (entry.value("written", false)) ++written;
        if (objectStatus == EXIT_UNUSABLE) ++failed;
    }
    report["objects"] = objects;
    report["exitStatus"] = status;
    report["written"] = written;
    bool reportFailed = false;
    if (plan.report) {
        try {
            WriteOutput(*plan.report, ReportText(report));
        } catch (const UsageError &error) {
            Note(error.what());
            status = EXIT_UNUSABLE;
            reportFailed = true;
        }
    }
    // Every output is whole or absent; when the run fails after some were
    // put in place, the last lines say which were written and which not.
    if (!options.output.empty() || !options.outputDir.empty()) {
        if (batch)
            Inform(std::to_string(count) + " objects: " + std::to_string(written) + " written, " +
                   std::to_string(failed) + " failed; exit status " + std::to_string(status));
        else if (!objects[0].value("written", false) && objects[0].contains("error"))
            // A file of that name from an earlier run is left as it was.
            Note(plan.outputs[0]->kind != TargetKind::StandardOutput ? Quoted(plan.outputs[0]->name) + " was not written"
                 : StandardOutputBytes() == 0 ? std::string("nothing was written to standard output")
                                              : "what was written to standard output is incomplete");
        else if (reportFailed)
            Note((plan.outputs[0]->kind == TargetKind::StandardOutput ? std::string("the object on standard output")
                                                                       : Quoted(plan.outputs[0]->name)) +
                 " was written; the report " + Quoted(options.report) + " was not");
    } else {
        Inform("no output named (-o FILE or --output-dir DIR): nothing was written");
    }
    return status;
}

} // namespace morphhost
