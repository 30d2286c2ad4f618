// morphhost: runs the module's commands on LWO2 object files.
//
//   morphhost list [--module FILE]
//   morphhost info OBJECT.lwo
//   morphhost run COMMAND OBJECT.lwo... [options]
//   morphhost session SCRIPT [--module FILE] [--show-panels] [--report FILE]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/files.h"
#include "tools/morphhost/json.h"
#include "tools/morphhost/session.h"

namespace morphhost {

namespace {

const char kUsage[] =
    "usage: morphhost list [--module FILE]\n"
    "       morphhost info OBJECT.lwo\n"
    "       morphhost run COMMAND OBJECT.lwo... [options]\n"
    "       morphhost session SCRIPT [--module FILE] [--show-panels] [--report FILE]\n"
    "options of run:\n"
    "  -o FILE | --output-dir DIR     where the results go (one / several objects)\n"
    "  --module FILE                  the module to load (default: beside morphhost)\n"
    "  --layers N,...                 foreground layers by number (default: the first)\n"
    "  --select SPEC                  all, none, indices 0-9,15, or map:NAME (default: all)\n"
    "  --current-morph NAME           the current morph map (MORF or SPOT)\n"
    "  --selection-mode MODE          point, polygon or edge (default: point)\n"
    "  --build N, --major N           host build number and major version\n"
    "  --panel \"A; A\", --panel-file F what the user does in the panel\n"
    "  --show-panels                  print each panel as it opens and closes\n"
    "  --report FILE                  JSON record of the run\n";

void Note(const std::string &text) { std::fprintf(stderr, "morphhost: %s\n", text.c_str()); }

int ListCommands(const std::string &program, const std::vector<std::string> &args) {
    SessionOptions options = ParseSessionArguments(args);
    if (!options.script.empty()) throw UsageError("unexpected argument '" + options.script + "'");
    if (options.showPanels || !options.report.empty())
        throw UsageError("list takes only '--module'");
    Engine engine(program, options.module, false);
    for (const std::string &name : engine.commands()) std::printf("%s\n", name.c_str());
    return EXIT_CLEAN;
}

int ShowInfo(const std::vector<std::string> &args) {
    if (args.size() != 1 || args[0].empty() || (args[0][0] == '-' && args[0] != "-"))
        throw UsageError(args.empty() ? "info needs one object file"
                                      : "info takes one object file, not '" +
                                            (args.size() > 1 ? args[1] : args[0]) + "'");
    host::Lwo2File file;
    std::string error;
    if (!host::ReadLwo2File(args[0], file, error))
        throw UsageError("cannot read '" + args[0] + "': " + WithoutPathPrefix(error, args[0]));
    const host::Object &object = file.object;
    std::printf("object: %s\n", args[0].c_str());
    std::printf("points: %zu\n", object.pointCount());
    std::printf("layers: %zu\n", object.layers.size());
    for (const host::Layer &layer : object.layers)
        std::printf("  layer %d \"%s\": %u points\n", layer.number, layer.name.c_str(),
                    layer.pointCount);
    std::printf("vertex maps: %zu\n", object.maps.size());
    for (const host::VertexMap &map : object.maps) {
        std::size_t values = map.countValues(0, object.pointCount());
        std::printf("  %s \"%s\": dimension %d, %zu values\n", host::FourCcText(map.type).c_str(),
                    map.name.c_str(), map.dimension, values);
    }
    return EXIT_CLEAN;
}

// The output path of each input, checked before anything runs: outputs must
// not collide, and an --output-dir output must not be one of the inputs (an
// input is replaced only when named with -o).
std::vector<std::string> PlanOutputs(const RunOptions &options) {
    std::vector<std::string> outputs(options.inputs.size());
    for (const std::string &input : options.inputs)
        if (!IsReadableFile(input)) throw UsageError("cannot read '" + input + "'");
    if (!options.output.empty()) {
        if (IsDirectory(options.output))
            throw UsageError("output '" + options.output + "' is a folder; use --output-dir");
        outputs[0] = options.output;
    } else if (!options.outputDir.empty()) {
        if (!IsDirectory(options.outputDir))
            throw UsageError("output folder '" + options.outputDir + "' does not exist");
        for (std::size_t i = 0; i < options.inputs.size(); ++i) {
            outputs[i] = JoinPath(options.outputDir, BaseName(options.inputs[i]));
            for (std::size_t k = 0; k < i; ++k)
                if (outputs[k] == outputs[i])
                    throw UsageError("objects '" + options.inputs[k] + "' and '" + options.inputs[i] +
                                     "' would both be written to '" + outputs[i] + "'");
            for (const std::string &input : options.inputs)
                if (SameFile(outputs[i], input))
                    throw UsageError("output '" + outputs[i] + "' is the input '" + input +
                                     "'; name it with -o to replace it");
        }
    }
    if (!options.report.empty()) {
        for (std::size_t i = 0; i < options.inputs.size(); ++i)
            if (SameFile(options.report, options.inputs[i]) || options.report == outputs[i])
                throw UsageError("report '" + options.report + "' is also an object file");
    }
    return outputs;
}

int RunCommand(const std::string &program, const std::vector<std::string> &args) {
    RunOptions options = ParseRunArguments(args);
    std::vector<std::string> outputs = PlanOutputs(options);
    Engine engine(program, options.module, options.showPanels);
    std::vector<std::string> commands = engine.commands();
    if (std::find(commands.begin(), commands.end(), options.command) == commands.end())
        throw UsageError("unknown command '" + options.command + "' (morphhost list shows them)");

    const std::size_t count = options.inputs.size();
    JsonWriter report;
    report.beginObject().key("command").value(options.command);
    report.key("module").value(engine.modulePath());
    report.key("objects").beginArray();
    int status = EXIT_CLEAN;
    std::size_t ran = 0, written = 0, failed = 0;
    // Outputs are put in place after the report is written, so that a run
    // that ends with status 3 writes nothing.
    PendingFiles pending;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string &input = options.inputs[i];
        if (count > 1)
            Note("[" + std::to_string(i + 1) + "/" + std::to_string(count) + "] " + input +
                 (outputs[i].empty() ? "" : " -> " + outputs[i]));
        JsonWriter entry;
        entry.beginObject().key("input").value(input);
        entry.key("output");
        if (outputs[i].empty()) entry.null();
        else entry.value(outputs[i]);
        int objectStatus;
        try {
            ObjectHandle object = engine.load(input);
            RunOutcome outcome =
                engine.run(*object, options.command, options.state, options.panelScript, entry);
            if (!outputs[i].empty()) engine.save(*object, pending.add(outputs[i]), outputs[i]);
            objectStatus = outcome.status;
            ++ran;
            if (!outputs[i].empty()) ++written;
        } catch (const UsageError &error) {
            // This object is not written; the others of a batch still are.
            Note(error.what());
            entry.key("error").value(std::string(error.what()));
            objectStatus = EXIT_UNUSABLE;
            ++failed;
        }
        entry.key("exitStatus").value(objectStatus).endObject();
        // Splices the object's record into the report's array.
        report.raw(entry.text());
        status = std::max(status, objectStatus);
    }
    report.endArray().key("exitStatus").value(status).endObject();
    // When no object ran to the end, nothing at all is written.
    if (ran > 0) {
        if (!options.report.empty()) WriteTextFile(options.report, report.text() + "\n");
        pending.commit();
    }
    if (count > 1)
        Note(std::to_string(count) + " objects: " + std::to_string(ran) + " ran, " +
             std::to_string(written) + " written, " + std::to_string(failed) + " failed; exit status " +
             std::to_string(status));
    return status;
}

int Dispatch(const std::string &program, const std::vector<std::string> &args) {
    if (args.empty()) {
        std::fputs(kUsage, stderr);
        return EXIT_UNUSABLE;
    }
    const std::string &verb = args[0];
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (verb == "--help" || verb == "-h" || verb == "help") {
        std::fputs(kUsage, stdout);
        return EXIT_CLEAN;
    }
    if (verb == "list") return ListCommands(program, rest);
    if (verb == "info") return ShowInfo(rest);
    if (verb == "run") return RunCommand(program, rest);
    if (verb == "session") return RunSession(program, rest);
    throw UsageError("unknown word '" + verb + "' (list, info, run or session)");
}

} // namespace

} // namespace morphhost

int main(int argc, char **argv) {
#ifdef _WIN32
    // The same bytes on every system: no "\r\n" in place of line ends.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string program = argc > 0 ? argv[0] : "morphhost";
    try {
        return morphhost::Dispatch(program, args);
    } catch (const morphhost::UsageError &error) {
        morphhost::Note(error.what());
        return morphhost::EXIT_UNUSABLE;
    } catch (const std::exception &error) {
        morphhost::Note(error.what());
        return morphhost::EXIT_UNUSABLE;
    }
}
