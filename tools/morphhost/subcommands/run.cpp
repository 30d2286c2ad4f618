// `morphhost run`: a command of the module on one object or a batch, with
// the outputs planned and checked before anything runs.
#include "tools/morphhost/io/plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <unordered_map>

#include "host/gltf/gltf.h"
#include "host/lwo2/lwo2.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/files.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/io/workers.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"
#include "tools/morphhost/text/wrap.h"
#include "tools/morphhost/view/page.h"

namespace morphhost {

namespace {

// Runs the command on object `i` of the batch in `engine` and writes it;
// fills the object's report entry and returns its exit status.
int RunObject(Engine &engine, const RunOptions &options, const Plan &plan, std::size_t i, Json &entry) {
    const std::size_t count = options.inputs.size();
    const bool batch = count > 1;
    const std::string &input = options.inputs[i];
    const std::optional<OutputTarget> &output = plan.outputs[i];
    if (batch)
        Inform("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + input +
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
    bool pageWritten = false;
    try {
        ObjectHandle object = LoadObject(input);
        // The object as read, for the page of its run.
        ObjectHandle before = plan.viewPage ? CopyObject(*object) : nullptr;
        outcome = engine.run(*object, options.command, options.state, options.panelScript, entry);
        status = outcome.status;
        // --strict: an object whose run was not clean, or whose writing drew a
        // warning about the output, fails and is not written.
        // `toldAbove`: how the reason is named when it stands on the lines above.
        auto failStrict = [&](const std::string &unclean, const std::string &toldAbove) {
            status = std::max<int>(status, EXIT_MESSAGE);
            const std::string why = toldAbove.empty() ? unclean : toldAbove;
            Note((batch ? input + ": " : std::string()) + "--strict: " + why +
                 (output ? "; " + Quoted(output->name) + " was not written" : std::string()));
            PutText(entry, "strict", unclean);
        };
        if (options.strict && !outcome.unclean.empty()) {
            // The reason is on the lines above unless -q left them out.
            failStrict(outcome.unclean, CurrentVerbosity() != Verbosity::Quiet ? "the run was not clean" : "");
        } else if (output) {
            // Written also when the command changed nothing, so that a
            // batch's outputs are complete. The folder is made at the first
            // write (by whichever worker of -j N gets there first), so that a
            // run that writes nothing leaves no folder.
            if (plan.makeFolder) MakeFolder(options.outputDir);
            const std::string refused = SaveObject(*object, *output, options.strict, options.formatGlb);
            // The writer's warning was printed above, even with -q.
            if (!refused.empty()) failStrict(refused, "the object's writer warned about it");
            saved = refused.empty();
        }
        // The page goes with the object: written when it would be (whether
        // or not -o was given), after it.
        if (before && (!options.strict || outcome.unclean.empty())) {
            try {
                WriteViewPage({{before.get(), input},
                               {object.get(), input + " after " + engine.resolveCommand(options.command)}},
                              *plan.viewPage);
                pageWritten = true;
            } catch (const UsageError &error) {
                if (saved) Note(Quoted(output->name) + " was written; the page " + Quoted(options.viewPage) + " was not");
                throw;
            }
        }
        fileNotes = FileNotes(*object);
    } catch (const UsageError &error) {
        // This object is not written; the others of a batch still are.
        NoteError(batch ? input + ": " : std::string(), error);
        PutText(entry, "error", error.what());
        status = EXIT_UNUSABLE;
    } catch (const std::bad_alloc &) {
        // Memory ran out in reading, running or writing this object: the
        // same, and its memory is free again for the next object.
        const UsageError error("out of memory");
        NoteError(batch ? input + ": " : std::string(), error);
        PutText(entry, "error", error.what());
        status = EXIT_UNUSABLE;
    }
    engine.setLabel("");
    entry["exitStatus"] = status;
    entry["written"] = saved;
    if (plan.viewPage) entry["viewWritten"] = pageWritten;
    if (!fileNotes.empty()) entry["fileNotes"] = fileNotes;
    // -v: "in.lwo -> out.lwo: 120 points moved, 240 values written, 0.02 s".
    NoteSummary(input + (output ? " -> " + output->name + (saved ? "" : " (not written)") : std::string()), outcome,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    return status;
}

// The arguments of the run for its workers: without -j N.
std::vector<std::string> WorkerArguments(const std::vector<std::string> &arguments) {
    std::vector<std::string> args;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string &arg = arguments[i];
        if (arg == "-j" || arg == "--jobs") {
            ++i;
            continue;
        }
        if (arg.rfind("--jobs=", 0) == 0 || (arg.size() > 2 && arg.rfind("-j", 0) == 0)) continue;
        args.push_back(arg);
    }
    return args;
}

} // namespace

int RunCommand(const RunOptions &options) {
    Plan plan = PlanOutputs(options);
    const std::size_t count = options.inputs.size();
    const bool worker = options.workerObject >= 0;
    if (worker && static_cast<std::size_t>(options.workerObject) >= count)
        throw UsageError("--worker-object is beyond the objects of the run");
    Engine engine(options.module, options.view, options.faults);
    engine.resolveCommand(options.command);
    if (worker) {
        // One object of a batch run by its parent: its part of the report
        // goes to the parent's file.
        Json entry;
        const int status = RunObject(engine, options, plan, static_cast<std::size_t>(options.workerObject), entry);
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
        const std::vector<WorkerResult> results =
            RunWorkers(WorkerArguments(options.arguments), count, options.jobs);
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
            RunObject(engine, options, plan, i, entry);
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
    } else if (plan.viewPage) {
        if (objects[0].value("viewWritten", false))
            Inform("no output named (-o FILE or --output-dir DIR): the object was not written, only the page");
    } else {
        Inform("no output named (-o FILE or --output-dir DIR): nothing was written");
    }
    return status;
}

} // namespace morphhost
