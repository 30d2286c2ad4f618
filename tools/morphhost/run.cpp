// `morphhost run`: a command of the module on one object or a batch, with
// the outputs planned and checked before anything runs.
#include "tools/morphhost/run.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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
    if (!options.output.empty()) {
        if (inputs.size() > 1)
            throw UsageError("-o takes one object; use --output-dir for " + std::to_string(inputs.size()));
        if (IsDirectory(options.output))
            throw UsageError("output " + Quoted(options.output) + " is a folder; use --output-dir");
        plan.outputs[0] = CheckOutputTarget(options.output, "output");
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
            for (std::size_t k = 0; k < i; ++k)
                if (SameFile(plan.outputs[k]->path, plan.outputs[i]->path))
                    throw UsageError("objects " + Quoted(inputs[k]) + " and " + Quoted(inputs[i]) +
                                     " would both be written to " + Quoted(name));
            for (const std::string &input : inputs)
                if (!IsStandardInput(input) && SameFile(plan.outputs[i]->path, input))
                    throw UsageError("output " + Quoted(name) + " is the input " + Quoted(input) +
                                     "; name it with -o to replace it");
        }
    }
    const bool toStandardOutput = plan.outputs[0] && plan.outputs[0]->kind == TargetKind::StandardOutput;
    if (toStandardOutput && options.view.showPanels)
        throw UsageError("standard output cannot take both the object (-o -) and --show-panels");
    if (!options.report.empty()) {
        plan.report = CheckOutputTarget(options.report, "report");
        if (plan.report->kind == TargetKind::StandardOutput && (toStandardOutput || options.view.showPanels))
            throw UsageError("standard output cannot take the report as well as the object or the panels");
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const bool input = !IsStandardInput(inputs[i]) && SameFile(plan.report->path, inputs[i]);
            const bool output = plan.outputs[i] && plan.report->kind != TargetKind::StandardOutput &&
                                SameFile(plan.report->path, plan.outputs[i]->path);
            if (input || output)
                throw UsageError("report " + Quoted(options.report) + " is also an object file");
        }
    }
    return plan;
}

int RunCommand(const RunOptions &options) {
    Plan plan = PlanOutputs(options);
    Engine engine(options.module, options.view, options.faults);
    engine.checkCommand(options.command);
    if (plan.makeFolder) MakeFolder(options.outputDir);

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
    if (plan.report) {
        try {
            WriteOutput(*plan.report, ReportText(report));
        } catch (const UsageError &error) {
            Note(error.what());
            status = EXIT_UNUSABLE;
        }
    }
    if (!options.output.empty() || !options.outputDir.empty()) {
        if (batch)
            Note(std::to_string(count) + " objects: " + std::to_string(written) + " written, " +
                 std::to_string(failed) + " failed; exit status " + std::to_string(status));
        else if (failed != 0)
            // A file of that name from an earlier run is left as it was.
            Note(plan.outputs[0]->kind == TargetKind::StandardOutput
                     ? std::string("nothing was written to standard output")
                     : Quoted(plan.outputs[0]->name) + " was not written");
    } else {
        Note("no output named (-o FILE or --output-dir DIR): nothing was written");
    }
    return status;
}

} // namespace morphhost
