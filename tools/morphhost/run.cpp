// `morphhost run`: a command of the module on one object or a batch, with
// the outputs planned and checked before anything runs.
#include "tools/morphhost/run.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unordered_map>

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/files.h"
#include "tools/morphhost/subcommands.h"
#include "tools/morphhost/text.h"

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
    // Leftovers of runs that were killed, beside the targets: told, not touched.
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

int RunCommand(const RunOptions &options) {
    Plan plan = PlanOutputs(options);
    Engine engine(options.module, options.view, options.faults);
    engine.checkCommand(options.command);

    const std::size_t count = options.inputs.size();
    const bool batch = count > 1;
    Json report;
    report["command"] = options.command;
    PutText(report, "module", engine.modulePath());
    Json objects = Json::array();
    int status = EXIT_CLEAN;
    std::size_t written = 0, failed = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &input = options.inputs[i];
        const std::optional<OutputTarget> &output = plan.outputs[i];
        if (batch)
            Note("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + input +
                 (output ? " -> " + output->name : ""));
        engine.setLabel(batch ? input : "");
        Json entry;
        PutText(entry, "input", input);
        if (output) PutText(entry, "output", output->name);
        else entry["output"] = nullptr;
        int objectStatus;
        bool saved = false;
        try {
            ObjectHandle object = LoadObject(input);
            objectStatus = engine.run(*object, options.command, options.state, options.panelScript, entry).status;
            // Written also when the command changed nothing, so that a
            // batch's outputs are complete.
            if (output) {
                // Made at the first write, so that a run that writes nothing leaves no folder.
                if (plan.makeFolder) MakeFolder(options.outputDir), plan.makeFolder = false;
                SaveObject(*object, *output);
                saved = true;
                ++written;
            }
        } catch (const UsageError &error) {
            // This object is not written; the others of a batch still are.
            NoteError(batch ? input + ": " : std::string(), error);
            PutText(entry, "error", error.what());
            objectStatus = EXIT_UNUSABLE;
            ++failed;
        }
        entry["exitStatus"] = objectStatus;
        entry["written"] = saved;
        objects.push_back(entry);
        status = std::max(status, objectStatus);
    }
    engine.setLabel("");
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
            Note(std::to_string(count) + " objects: " + std::to_string(written) + " written, " +
                 std::to_string(failed) + " failed; exit status " + std::to_string(status));
        else if (failed != 0)
            // A file of that name from an earlier run is left as it was.
            Note(plan.outputs[0]->kind != TargetKind::StandardOutput ? Quoted(plan.outputs[0]->name) + " was not written"
                 : StandardOutputBytes() == 0 ? std::string("nothing was written to standard output")
                                              : "what was written to standard output is incomplete");
        else if (reportFailed)
            Note((plan.outputs[0]->kind == TargetKind::StandardOutput ? std::string("the object on standard output")
                                                                       : Quoted(plan.outputs[0]->name)) +
                 " was written; the report " + Quoted(options.report) + " was not");
    } else {
        Note("no output named (-o FILE or --output-dir DIR): nothing was written");
    }
    return status;
}

} // namespace morphhost
