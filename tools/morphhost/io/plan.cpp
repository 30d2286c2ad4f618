// The plan of a run's outputs, checked before anything runs (see plan.h).
#include "tools/morphhost/io/plan.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// The name an object gets in --output-dir: its own, with ".glb" for its
// extension under --format glb ("a.gltf" gives "a.glb").
std::string OutputName(const std::string &input, bool glb) {
    if (!glb) return input;
    // Expects a bare file name, as a dot in a folder name would be found too. Only the last
    // extension goes: "a.b.gltf" gives "a.b.glb". A name without one gains it ("a" gives "a.glb"),
    // and a leading dot is no extension (".gltf" gives ".gltf.glb").
    const std::size_t dot = input.rfind('.');
    return (dot == std::string::npos || dot == 0 ? input : input.substr(0, dot)) + ".glb";
}

} // namespace

// Works in stages: inputs are keyed first, then the object outputs, the report and the page are
// each checked against what came before, so the order of the blocks matters. Needs at least one
// input, since outputs[0] is read whatever the options. A UsageError from any stage leaves no
// plan.
Plan PlanOutputs(const RunOptions &options) {
    Plan plan;
    const std::vector<std::string> &inputs = options.inputs;
    plan.outputs.resize(inputs.size());
    if (std::count_if(inputs.begin(), inputs.end(), IsStandardInput) > 1)
        throw UsageError("standard input is named as more than one object");
    FileKeys keys;
    std::unordered_map<FileKey, std::size_t, FileKeyHash> inputKeys, outputKeys;
    // Standard input has no key and is left out. An input named twice is accepted here, and
    // emplace keeps the index of the first.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (std::optional<FileKey> key = keys.ofInput(inputs[i])) inputKeys.emplace(*key, i);
    if (!options.output.empty()) {
        if (inputs.size() > 1)
            throw UsageError("-o takes one object; use --output-dir for " + std::to_string(inputs.size()));
        if (IsDirectory(options.output))
            throw UsageError("output " + Quoted(options.output) + " is a folder; use --output-dir");
        plan.outputs[0] = CheckOutputTarget(options.output, "output");
        // Not looked up among the inputs, because -o may replace its input; the key is kept for
        // the report and page checks below.
        outputKeys.emplace(keys.ofTarget(*plan.outputs[0]), 0);
    } else if (!options.outputDir.empty()) {
        const bool exists = IsDirectory(options.outputDir);
        // Asked again: another worker of the same run (-j N) may have made
        // the folder between the two looks.
        if (!exists && PathExists(options.outputDir) && !IsDirectory(options.outputDir))
            throw UsageError("output folder " + Quoted(options.outputDir) + " is not a folder");
        // Holds the first look even if another worker has made the folder since; MakeFolder
        // accepts one that is already there.
        plan.makeFolder = !exists;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            if (IsStandardInput(inputs[i]))
                throw UsageError("standard input has no file name to write into --output-dir; use -o");
            const std::string name = JoinPath(options.outputDir, OutputName(BaseName(inputs[i]), options.formatGlb));
            if (exists) {
                plan.outputs[i] = CheckOutputTarget(name, "output");
            } else {
                // No file can stand in a folder that is not there, so the target is filled in
                // directly, its other fields left at their defaults.
                plan.outputs[i] = OutputTarget();
                plan.outputs[i]->name = plan.outputs[i]->path = name;
            }
            const FileKey key = keys.ofTarget(*plan.outputs[i]);
            // When the key is taken, emplace changes nothing and points at the earlier entry,
            // whose value is the index of the input that claimed it. Inputs "a/x.lwo" and
            // "b/x.lwo" clash this way, and so do "x.gltf" and "x.glb" under --format glb.
            auto earlier = outputKeys.emplace(key, i);
            if (!earlier.second)
                throw UsageError("objects " + Quoted(inputs[earlier.first->second]) + " and " + Quoted(inputs[i]) +
                                 " would both be written to " + Quoted(name));
            // Catches an --output-dir that is the folder the inputs came from, however it is
            // spelled.
            auto input = inputKeys.find(key);
            if (input != inputKeys.end())
                throw UsageError("output " + Quoted(name) + " is the input " + Quoted(inputs[input->second]) +
                                 "; name it with -o to replace it");
        }
    }
    // Looking at the first output is enough, as -o takes a single object. The optional is empty
    // when neither -o nor --output-dir was given.
    const bool toStandardOutput = plan.outputs[0] && plan.outputs[0]->kind == TargetKind::StandardOutput;
    if (toStandardOutput && options.view.showPanels)
        throw UsageError("standard output cannot take both the object (-o -) and --show-panels");
    if (!options.report.empty()) {
        plan.report = CheckOutputTarget(options.report, "report");
        const bool reportToStandardOutput = plan.report->kind == TargetKind::StandardOutput;
        if (reportToStandardOutput && (toStandardOutput || options.view.showPanels))
            throw UsageError("standard output cannot take the report as well as the object or the panels");
        const FileKey key = keys.ofTarget(*plan.report);
        // The report's key is not added to outputKeys, so the page is compared with the report
        // separately below.
        if (!reportToStandardOutput && (inputKeys.count(key) || outputKeys.count(key)))
            throw UsageError("report " + Quoted(options.report) + " is also an object file");
    }
    if (!options.viewPage.empty()) {
        // One page of one object: a batch would need a page per object, and
        // its pages' names would be made up; run the objects one by one.
        if (inputs.size() > 1)
            throw UsageError("--view shows one object's run; give one object (here " + std::to_string(inputs.size()) +
                             "), and a run and a page for each");
        plan.viewPage = CheckOutputTarget(options.viewPage, "page");
        const bool pageToStandardOutput = plan.viewPage->kind == TargetKind::StandardOutput;
        // Standard output has one taker at most: the object, the panels, the report or the page.
        // This is tested before the keys so that the message names the real conflict.
        if (pageToStandardOutput &&
            (toStandardOutput || options.view.showPanels || (plan.report && plan.report->kind == TargetKind::StandardOutput)))
            throw UsageError("standard output cannot take the page as well as the object, the report or the panels");
        const FileKey key = keys.ofTarget(*plan.viewPage);
        if (!pageToStandardOutput &&
            (inputKeys.count(key) || outputKeys.count(key) || (plan.report && keys.ofTarget(*plan.report) == key)))
            throw UsageError("page " + Quoted(options.viewPage) + " is also an object file or the report");
    }
    // Leftovers of runs that were killed, beside the targets: told, not touched.
    std::vector<std::string> folders;
    // Comparing with the last folder added keeps a batch into one folder to a single entry; the
    // sort and unique below drop the repeats that remain, such as a report written beside the
    // objects.
    for (const std::optional<OutputTarget> &output : plan.outputs)
        if (output && output->kind == TargetKind::Replace &&
            (folders.empty() || folders.back() != FolderOf(output->path)))
            folders.push_back(FolderOf(output->path));
    if (plan.report && plan.report->kind == TargetKind::Replace) folders.push_back(FolderOf(plan.report->path));
    if (plan.viewPage && plan.viewPage->kind == TargetKind::Replace) folders.push_back(FolderOf(plan.viewPage->path));
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // Comes after every check, so a plan that is refused tells of no leftovers. A folder not made
    // yet yields none.
    for (const std::string &folder : folders) NoteLeftovers(folder);
    return plan;
}

} // namespace morphhost
