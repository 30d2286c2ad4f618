// `morphhost run`: a command of the module on one object or a batch, with
// the outputs planned and checked before anything runs.
#include "tools/morphhost/io/plan.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

namespace fs = std::filesystem;

namespace {

// Runs the command on object `i` of the run's objects in `engine` and writes
// it; fills the object's report entry and returns its exit status. `place`
// and `count`: the object's place in its batch and the batch's size (a
// worker of -j N is given some objects of the batch).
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
    bool pageWritten = false;
    try {
        ObjectHandle object = LoadObject(input);
        SetNormals(*object, options.normals);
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

// Where each worker's objects begin, and the batch's end: a worker of -j N
// is given a run of consecutive objects, so that the start of a process (its
// load of the program and the module) is paid once for several small
// objects; few enough that every worker has a share of the batch, that a
// worker that dies costs few objects, and that the names fit a command line
// (Windows takes 32767 characters).
std::vector<std::size_t> WorkerStarts(const std::vector<std::string> &inputs, int jobs) {
    const std::size_t count = inputs.size(), shares = static_cast<std::size_t>(jobs) * 8;
    const std::size_t per = std::max<std::size_t>(1, std::min<std::size_t>(32, (count + shares - 1) / shares));
    std::vector<std::size_t> starts;
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (starts.empty() || i - starts.back() == per || length + inputs[i].size() > 16384) {
            starts.push_back(i);
            length = 0;
        }
        length += inputs[i].size() + 3;
    }
    starts.push_back(count);
    return starts;
}

// The report entry of an object whose worker gave none.
Json FailedEntry(const std::string &input, const std::optional<OutputTarget> &output, const std::string &why) {
    Json entry;
    PutText(entry, "input", input);
    if (output) PutText(entry, "output", output->name);
    else entry["output"] = nullptr;
    PutText(entry, "error", why);
    entry["exitStatus"] = EXIT_UNUSABLE;
    entry["written"] = false;
    return entry;
}

} // namespace

int RunCommand(const RunOptions &options) {
    const bool worker = options.workerObject >= 0;
    if (worker && (options.inputs.empty() ||
                   static_cast<long>(options.workerObject) + static_cast<long>(options.inputs.size()) >
                       static_cast<long>(options.workerCount)))
        throw UsageError("a worker process takes objects within its batch");
    Plan plan = PlanOutputs(options);
    const std::size_t count = options.inputs.size();
    Engine engine(options.module, options.view, options.faults);
    engine.resolveCommand(options.command);
    if (worker) {
        // Consecutive objects of a batch run by its parent, which planned and
        // checked the batch's outputs. Each object's part of the report is
        // added to the parent's file as soon as it is done, one line each, so
        // that what was written before the worker died is still reported.
        std::ofstream report(fs::u8path(options.workerReport), std::ios::binary | std::ios::app);
        if (!report) throw UsageError("cannot write the worker report " + Quoted(options.workerReport));
        int status = EXIT_CLEAN;
        for (std::size_t i = 0; i < count; ++i) {
            if (i > 0) engine.reloadModule();
            Json entry;
            status = std::max(status, RunObject(engine, options, plan, i,
                                                static_cast<std::size_t>(options.workerObject) + i,
                                                static_cast<std::size_t>(options.workerCount), entry));
            report << entry.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
            report.flush();
        }
        if (!report) throw UsageError("cannot write the worker report " + Quoted(options.workerReport));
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
        // Worker k: "run COMMAND OPTIONS --worker-object FIRST --worker-count
        // N --worker-report FILE -- OBJECT...", its objects from FIRST on.
        const std::vector<std::size_t> starts = WorkerStarts(options.inputs, options.jobs);
        const std::size_t workers = starts.size() - 1;
        auto firstOf = [&starts](std::size_t k) { return starts[k]; };
        auto endOf = [&starts](std::size_t k) { return starts[k + 1]; };
        const std::vector<WorkerResult> results = RunWorkers(
            [&](std::size_t k, const std::string &reportFile) {
                std::vector<std::string> args = {"run", options.command};
                args.insert(args.end(), options.workerOptions.begin(), options.workerOptions.end());
                args.insert(args.end(), {"--worker-object", std::to_string(firstOf(k)), "--worker-count",
                                         std::to_string(count), "--worker-report", reportFile, "--"});
                args.insert(args.end(), options.inputs.begin() + static_cast<std::ptrdiff_t>(firstOf(k)),
                            options.inputs.begin() + static_cast<std::ptrdiff_t>(endOf(k)));
                return args;
            },
            [&](std::size_t k) {
                std::vector<std::string> outputs;
                for (std::size_t i = firstOf(k); i < endOf(k); ++i)
                    if (plan.outputs[i]) outputs.push_back(plan.outputs[i]->path);
                return outputs;
            },
            workers, options.jobs);
        for (std::size_t k = 0; k < workers; ++k) {
            // The entries the worker wrote, one a line; a line cut short by
            // its death is no entry.
            std::vector<Json> entries;
            const std::string &text = results[k].reportPart;
            for (std::size_t at = 0; at < text.size();) {
                const std::size_t end = text.find('\n', at);
                if (end == std::string::npos) break;
                Json entry = Json::parse(text.substr(at, end - at), nullptr, false);
                if (entry.is_discarded() || !entry.is_object()) break;
                entries.push_back(entry);
                at = end + 1;
            }
            for (std::size_t i = firstOf(k); i < endOf(k); ++i) {
                if (i - firstOf(k) < entries.size()) {
                    objects.push_back(entries[i - firstOf(k)]);
                    continue;
                }
                // A worker that died gave no entry for its object.
                const std::string why = "the worker process " +
                                        (results[k].ended.empty() ? std::string("wrote no report") : results[k].ended);
                Note(options.inputs[i] + ": " + why);
                objects.push_back(FailedEntry(options.inputs[i], plan.outputs[i], why));
            }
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
    } else if (plan.viewPage) {
        if (objects[0].value("viewWritten", false))
            Inform("no output named (-o FILE or --output-dir DIR): the object was not written, only the page");
    } else {
        Inform("no output named (-o FILE or --output-dir DIR): nothing was written");
    }
    return status;
}

} // namespace morphhost
