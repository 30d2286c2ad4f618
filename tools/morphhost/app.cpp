/*
 * Turns the command line into option structs and hands control to the function behind the chosen
 * subcommand. RunApp declares those structs as locals, and the Add functions bind CLI11 options to
 * their fields by reference, so that parsing fills them in place. For run, the panel options of
 * the module's command are cut out before CLI11 sees the arguments, then merged into the panel
 * script after parsing. Checks that need several options together sit in subcommand callbacks,
 * which run inside the parse, or in RunApp after it. A batch with more than one job also gets a
 * filtered argument list for its worker processes, which needs the finished panel script and so
 * comes last before the dispatch.
 */
#include "tools/morphhost/app.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>

#include <CLI/CLI.hpp>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/engine.h"
#include "tools/morphhost/io/files.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/subcommands/run_options.h"
#include "tools/morphhost/subcommands/session.h"
#include "tools/morphhost/subcommands/subcommands.h"
#include "tools/morphhost/text/text.h"
#include "tools/morphhost/text/wrap.h"

namespace morphhost {

namespace {

// RunApp refuses a first word that is neither an option nor in this list before CLI11 parses
// anything, so a subcommand added with add_subcommand must be named here too. The error text in
// RunApp spells the same names out again.
const std::vector<std::string> kSubcommands = {"list", "info", "values", "diff", "view", "map", "run", "session", "help"};

// The separator goes in only when something is already there: "A" then "B" gives "A; B", and a
// first text stands alone.
void AppendPanel(std::string &script, const std::string &text) {
    if (!script.empty()) script += "; ";
    script += text;
}

// An option whose text is parsed by one of our parsers, so that its errors
// read like the others; given once.
CLI::Option *AddParsed(CLI::App &app, const std::string &name, const std::string &help,
                       std::function<void(const std::string &)> parse) {
    // When the option is absent, parse is not called and the field behind it keeps its default.
    return app.add_option_function<std::string>(name, std::move(parse), help);
}

// An option that takes an ordinal counted from 1: the bounds handed to ParseInteger are 1 and
// INT_MAX, so 0 is out of range. The field is held by reference and must outlive the parse.
void AddCount(CLI::App &app, const std::string &name, int &field, const std::string &help) {
    // Drops the two leading dashes, so "--refuse-edit" is named "refuse-edit" to ParseInteger. A
    // name with a single dash would lose its first letter.
    std::string option = name.substr(2);
    // The name is captured by copy, since the lambda runs during parsing, long after this function
    // has returned.
    AddParsed(app, name, help, [&field, option](const std::string &word) {
        field = ParseInteger(word, option, 1, INT_MAX);
    })->type_name("N");
}

// Shared by list, run, session and help, each with a string of its own.
void AddModule(CLI::App &app, std::string &module) {
    app.add_option("--module", module, "the module file to load (default: beside morphhost, else in ../lib/morphtools/)")->type_name("FILE");
}

// Shared by run and session. Giving --panel-image is what makes imageFolder non-empty, and the
// callback of run tests exactly that to refuse it for parallel batches.
void AddViewOptions(CLI::App &app, PanelViewOptions &view) {
    app.add_flag("--show-panels", view.showPanels, "print each panel as it opens and closes");
    app.add_option("--panel-image", view.imageFolder, "draw each panel as SVG files in this folder")->type_name("DIR");
    // --all is also a control of some panels, which then takes it: --all-controls is always this.
    app.add_flag("--all-controls,--all", view.allControls, "with --panel-image: hidden controls drawn dashed");
}

// Shared by run and session; each fills the fault plan inside its own options struct.
void AddFaultOptions(CLI::App &app, host::FaultPlan &faults) {
    // Everything registered from this index on is hidden at the end of the function. A new fault
    // option must therefore be added after this line, and an option meant to be seen must not be.
    const std::size_t before = app.get_options().size();
    // Without allow_extra_args(false) a repeatable option would go on taking words, and the
    // command or objects that follow would be read as services. Each use takes one word: two
    // services need --withhold twice.
    app.add_option("--withhold", faults.withheld, "a host service the lookup does not give (repeatable)")
        ->type_name("SERVICE")
        ->allow_extra_args(false);
    AddCount(app, "--refuse-edit", faults.refuseEdit, "refuse the n-th mesh edit");
    app.add_flag("--refuse-all-edits", faults.refuseAllEdits, "refuse every mesh edit");
    app.add_flag("--refuse-mesh-view", faults.refuseMeshView, "give no mesh view");
    AddCount(app, "--fail-allocation", faults.failAllocation, "fail the module's n-th allocation");
    AddCount(app, "--refuse-map-write", faults.refuseMapWrite, "refuse the n-th map value write");
    AddCount(app, "--no-write-selection", faults.noWriteSelection, "give no map for the n-th selection for writing");
    app.add_flag("--view-without-release", faults.viewWithoutRelease, "mesh views offer no release");
    AddCount(app, "--fail-panel-create", faults.failPanelCreate, "give no panel for the n-th panel create");
    AddCount(app, "--fail-control-add", faults.failControlAdd, "give no control for the n-th control add");
    AddCount(app, "--fail-fallible-call", faults.failFallibleCall, "fail the n-th fallible host call of any kind");
    AddCount(app, "--fail-service-memory", faults.failServiceMemory,
             "run out of memory inside the n-th host service call");
    // Listed by morphhost help faults, not in the main help.
    std::vector<CLI::Option *> options = app.get_options();
    // An empty group name keeps an option out of CLI11's help while it still parses as usual.
    for (std::size_t i = before; i < options.size(); ++i) options[i]->group("");
}

// Parses the word first and gives the finished list to set, so a word that ParseLayerList rejects
// by throwing changes nothing. The callers keep the list in different places: run in its state,
// info and values directly in their options.
CLI::Option *AddLayers(CLI::App &app, std::function<void(std::vector<int>)> set) {
    return AddParsed(app, "--layers", "foreground layers by number, or all (default: every layer)",
                     [set](const std::string &word) { set(ParseLayerList(word)); })
        ->type_name("N,...");
}

// Stores the selection as text. It is checked here so that a bad spec is reported as a command
// line error, before an object is opened.
CLI::Option *AddSelect(CLI::App &app, std::function<void(std::string)> set) {
    return AddParsed(app, "--select", "the points (default: all; morphhost help select)",
                     [set](const std::string &word) {
                         // The check comes before set, so a spec that it refuses by throwing is
                         // never stored.
                         CheckSelectSpec(word);
                         set(word);
                     })
        ->type_name("SPEC");
}

// -q, -v and --strict of run and session.
struct RunFlags {
    // One instance in RunApp serves run and session, and map shares its quiet field. Nothing here
    // stops both from being set: RunApp refuses that pair after the parse.
    bool quiet = false, verbose = false;
};

// The strict field and its help text come from the caller, because strict lives in each
// subcommand's own options and means something slightly different for run and session.
void AddOutputFlags(CLI::App &app, RunFlags &flags, bool &strict, const std::string &strictHelp) {
    app.add_flag("-q,--quiet", flags.quiet, "show only warnings and errors (no notes, hints or information boxes)");
    app.add_flag("-v,--verbose", flags.verbose, "also a summary line per object on standard error, naming its foreground layers");
    app.add_flag("--strict", strict, strictHelp);
}

// Registers run with its options and the checks between them. The lambdas keep a reference to o,
// so it must live until the parse is over. RunApp fills o.literalWords before the parse, for the
// callback at the end.
void AddRun(CLI::App &app, RunOptions &o, RunFlags &flags) {
    CLI::App *run = app.add_subcommand("run", "run a command of the module on objects");
    run->footer("Each named control of the command's panel is an option too: morphhost help COMMAND.\n"
                "More: morphhost help run, panel, exit, faults, COMMAND\n");
    // Positionals are filled in the order they are registered, so the first free word is the
    // command and the rest are objects. Registering the objects first would let them take the
    // command's name.
    run->add_option("command", o.command, "the command, by its short or full name (morphhost list)")
        ->required()
        ->type_name("COMMAND");
    run->add_option("objects", o.inputs, "LWO2 or glTF (.glb, .gltf) object files; - is standard input")->required()->type_name("OBJECT");
    run->add_option("-o,--output", o.output, "the result of the one object; - is standard output")->type_name("FILE");
    run->add_option("--output-dir", o.outputDir, "results of several objects, under their own names (made when missing)")
        ->type_name("DIR");
    // The comparison is exact, so "GLB" is refused. Leaving the option out leaves formatGlb as it
    // was.
    AddParsed(*run, "--format", "glb: write glTF objects (.gltf or .glb) as one binary .glb, buffers and images packed",
              [&o](const std::string &word) {
                  if (word != "glb") throw UsageError("format '" + EscapedLine(word) + "' is not glb");
                  o.formatGlb = true;
              })
        ->type_name("FORMAT");
    AddModule(*run, o.module);
    AddLayers(*run, [&o](std::vector<int> layers) { o.state.layers = layers; });
    AddSelect(*run, [&o](std::string spec) { o.state.select = spec; });
    AddParsed(*run, "--current-morph", "the current morph map (MORF or SPOT; TYPE:NAME picks one)",
              [&o](const std::string &word) {
                  if (word.empty()) throw UsageError("--current-morph needs a map name");
                  o.state.currentMorph = word;
              })
        ->type_name("NAME");
    AddParsed(*run, "--normals",
              "glTF normals and tangents where positions moved: keep, follow (the default: by the move's exact "
              "rule) or recompute (area-weighted, from the moved triangles)",
              [&o](const std::string &word) { o.normals = ParseNormals(word); })
        ->type_name("RULE");
    AddParsed(*run, "--space", "local (each glTF mesh in its own frame, the default) or world (in the scene, "
                               "through its node's transform)",
              [&o](const std::string &word) { o.state.worldSpace = ParseSpace(word); })
        ->type_name("SPACE");
    AddParsed(*run, "--selection-mode", "point, polygon or edge (default: point)",
              [&o](const std::string &word) { o.state.selectionMode = ParseSelectionMode(word); })
        ->type_name("MODE");
    AddParsed(*run, "--build", "host build number (default: the newest behaviour)",
              [&o](const std::string &word) { o.state.build = ParseBuild(word); })
        ->type_name("N");
    AddParsed(*run, "--major", "product major version", [&o](const std::string &word) { o.state.major = ParseMajor(word); })
        ->type_name("N");
    // Panel texts are joined in the order given, whichever option gave them.
    run->add_option_function<std::string>(
           "--panel", [&o](const std::string &text) { AppendPanel(o.panelScript, text); },
           "what the user does in the panel: \"A; A; ...\" (morphhost help panel)")
        ->trigger_on_parse()
        ->type_name("SCRIPT");
    // As with --panel, trigger_on_parse runs the function at each use, in command line order. With
    // a file f that holds "B", --panel A --panel-file f --panel C gives "A; B; C". The file is
    // read during the parse, so a problem in reading it shows up before the command starts.
    run->add_option_function<std::string>(
           "--panel-file",
           [&o](const std::string &path) {
               // Noted because the text alone no longer tells where it came from, and the callback
               // below must refuse standard input when worker processes are used.
               if (IsStandardInput(path)) o.panelFromStandardInput = true;
               AppendPanel(o.panelScript, ReadTextInput(path, "panel file"));
           },
           "the same from a file")
        ->trigger_on_parse()
        ->type_name("FILE");
    AddViewOptions(*run, o.view);
    run->add_option("--report", o.report, "JSON record of the run; - is standard output")->type_name("FILE");
    run->add_option("--view", o.viewPage, "an HTML page of the input against the output (morphhost help view)")
        ->type_name("PAGE");
    AddOutputFlags(*run, flags, o.strict,
                   "a warning or error box, a clamped value, an unused key or action, or a warning of "
                   "morphhost's about the object fails it: status 1, not written");
    // Windows waits for at most 64 processes at once.
    AddParsed(*run, "-j,--jobs", "run the objects of a batch in N worker processes, 1 to 64 (default: 1)",
              [&o](const std::string &word) { o.jobs = ParseInteger(word, "-j", 1, 64); })
        ->type_name("N");
    // A worker process of -j N: its first object's place in the batch, the
    // batch's size, where its report part goes.
    AddParsed(*run, "--worker-object", "",
              [&o](const std::string &word) { o.workerObject = ParseInteger(word, "--worker-object", 0, INT_MAX); })
        ->group("");
    // The three worker options have no help text and an empty group, so they stay out of the help.
    // The place counts from 0 and the batch size from 1. RunApp takes a place below 0 to mean that
    // this process is not a worker.
    AddParsed(*run, "--worker-count", "",
              [&o](const std::string &word) { o.workerCount = ParseInteger(word, "--worker-count", 1, INT_MAX); })
        ->group("");
    run->add_option("--worker-report", o.workerReport, "")->group("");
    AddFaultOptions(*run, o.faults);
    // Runs inside app.parse once the options of run have been stored, so it can compare fields
    // whatever order the options came in.
    run->callback([&o]() {
        // The same pair of conditions decides in RunApp whether worker options are built. With a
        // single object the limits below do not apply, so -j 4 with "-" as the one object passes.
        if (o.jobs > 1 && o.inputs.size() > 1) {
            // Workers cannot share standard input, and panel pictures are numbered across the batch.
            for (const std::string &input : o.inputs)
                if (IsStandardInput(input)) throw UsageError("-j runs objects in worker processes: standard input cannot be one");
            // The script has been read by now, but its source still counts: the flag set by
            // --panel-file is what is tested, not the text.
            if (o.panelFromStandardInput) throw UsageError("-j runs objects in worker processes: give --panel-file a file, not -");
            if (!o.view.imageFolder.empty()) throw UsageError("--panel-image numbers the panels across the batch: use -j 1");
        }
        // Refused even for one object, since each option names a different place for the same
        // result.
        if (!o.output.empty() && !o.outputDir.empty()) throw UsageError("-o and --output-dir exclude each other");
        // CLI11 takes a word such as "-0" (a negative number) as an object;
        // after "--" every word is one, whatever it starts with.
        const std::size_t optionLike = o.inputs.size() - std::min(o.literalWords, o.inputs.size());
        for (std::size_t i = 0; i < optionLike; ++i) {
            const std::string &input = o.inputs[i];
            // A lone "-" has size 1 and passes, since it stands for standard input.
            if (input.size() > 1 && input[0] == '-')
                throw UsageError("unknown option '" + EscapedLine(input) + "'; an object whose name starts with - is written ./" +
                                 EscapedLine(input) + " or after --");
        }
    });
}

// Registers session with the module, view, output and fault options that run has too. The objects,
// layers and panel texts have no options here.
void AddSession(CLI::App &app, SessionOptions &o, RunFlags &flags) {
    CLI::App *session = app.add_subcommand("session", "several runs in one load of the module");
    session->footer("More: morphhost help session\n");
    session->add_option("script", o.script, "the session script; - is standard input")->required()->type_name("SCRIPT");
    AddModule(*session, o.module);
    AddViewOptions(*session, o.view);
    session->add_option("--report", o.report, "JSON record of the session's runs; - is standard output")
        ->type_name("FILE");
    AddOutputFlags(*session, flags, o.strict,
                   "save only when every step ran clean (no warning or error box, clamped value, unused key or "
                   "action, nor a warning of morphhost's about an object)");
    AddFaultOptions(*session, o.faults);
}

// The returned subcommand lets RunApp ask after the parse whether it was the one chosen.
CLI::App *AddInfo(CLI::App &app, InfoOptions &o) {
    CLI::App *info = app.add_subcommand("info", "layers, points, bounds and vertex maps of objects");
    info->footer("More: morphhost help info\n");
    info->add_option("objects", o.inputs, "LWO2 or glTF (.glb, .gltf) object files; - is standard input")->required()->type_name("OBJECT");
    AddLayers(*info, [&o](std::vector<int> layers) { o.layers = layers; });
    AddSelect(*info, [&o](std::string spec) { o.select = spec; });
    info->add_flag("--json", o.json, "print JSON (morphhost help info gives its shape)");
    return info;
}

// Registers values. The map is kept as the text given: its TYPE:NAME form is not taken apart here.
CLI::App *AddValues(CLI::App &app, ValuesOptions &o) {
    CLI::App *values = app.add_subcommand("values", "base positions and map values of the chosen points");
    values->footer("More: morphhost help values\n");
    values->add_option("object", o.input, "an LWO2 or glTF (.glb, .gltf) object file; - is standard input")->required()->type_name("OBJECT");
    values->add_option("map", o.map, "a vertex map: NAME or TYPE:NAME")->required()->type_name("MAP");
    AddLayers(*values, [&o](std::vector<int> layers) { o.layers = layers; });
    AddSelect(*values, [&o](std::string spec) { o.select = spec; });
    // Only the two exact words are stored, so code that reads o.format after an explicit --format
    // has just these to tell apart.
    AddParsed(*values, "--format", "csv (the default) or json", [&o](const std::string &word) {
        if (word != "csv" && word != "json") throw UsageError("format '" + EscapedLine(word) + "' is not csv or json");
        o.format = word;
    })->type_name("FORMAT");
    return values;
}

// Both objects are required, so giving one alone ends in a parse error.
CLI::App *AddDiff(CLI::App &app, DiffOptions &o) {
    CLI::App *diff = app.add_subcommand("diff", "what differs between two objects (exit 0 same, 1 differ)");
    diff->footer("More: morphhost help compare\n");
    diff->add_option("a", o.a, "the first object; - is standard input")->required()->type_name("A");
    diff->add_option("b", o.b, "the second object")->required()->type_name("B");
    AddParsed(*diff, "--tolerance", "moves and changes at or below T count as none (default 0)",
              [&o](const std::string &word) {
                  // Stored before the sign is tested, which does no harm because the throw ends
                  // the parse. Exactly 0 is accepted.
                  o.tolerance = ParseNumber(word, "tolerance");
                  if (o.tolerance < 0) throw UsageError("tolerance '" + EscapedLine(word) + "' is below 0");
              })
        ->type_name("T");
    diff->add_flag("--json", o.json, "print JSON (morphhost help compare gives its shape)");
    return diff;
}

// The limits of one and two objects are enforced by CLI11, so ShowView is not called with none or
// with three.
CLI::App *AddView(CLI::App &app, ViewOptions &o) {
    CLI::App *view = app.add_subcommand("view", "an HTML page that shows objects and their morphs in a browser");
    view->footer("More: morphhost help view\n");
    view->add_option("objects", o.inputs, "one object, or a before and an after; - is standard input")
        ->required()
        ->expected(1, 2)
        ->type_name("OBJECT");
    view->add_option("-o,--output", o.output, "the page; - is standard output")->type_name("PAGE");
    return view;
}

// The step, the object and the step's words arrive as one list, because their number depends on
// the step. The quiet flag belongs to RunApp, which sets the verbosity from it.
CLI::App *AddMap(CLI::App &app, MapOptions &o, bool &quiet) {
    CLI::App *map = app.add_subcommand("map", "add, copy, rename, delete or weigh a morph map and write the object");
    map->footer("More: morphhost help map\n");
    map->add_option("step", o.step, "add|copy|rename|delete|weight, OBJECT, then the step's words")
        ->required()
        ->type_name("STEP OBJECT WORD...");
    map->add_option("-o,--output", o.output, "the result; - is standard output")->type_name("FILE");
    map->add_option("--output-dir", o.outputDir, "the result, under its own name (made when missing)")->type_name("DIR");
    map->add_flag("-q,--quiet", quiet, "show only warnings and errors (no notes)");
    map->add_flag("--strict", o.strict, "a warning of morphhost's about the object fails it: status 1, not written");
    // Splits the single list once the options are stored: {add, a.lwo, MORF, Smile} becomes the
    // input a.lwo and the step {add, MORF, Smile}. Neither the verb nor the number of its words is
    // checked here.
    map->callback([&o]() {
        // The verb, the object, then the verb's words.
        if (o.step.size() < 2) throw UsageError("map needs a step and an object: morphhost map add OBJECT TYPE NAME");
        // Must come before the erase, which moves the following words down over this element.
        o.input = o.step[1];
        o.step.erase(o.step.begin() + 1);
    });
    return map;
}

// What Parse returns when there is work left to do. It has to differ from the exit statuses Parse
// can return, since RunApp ends at once on anything else.
constexpr int kParsed = -1;

// The options of a run for its workers (see RunOptions::workerOptions), from
// `rest`, the arguments after "run" without the panel options. Each worker
// is given its own objects alone, so that a batch of N objects costs N, not
// N * N. Throws UsageError when the words left as positionals are not the
// command and the objects CLI11 found (an option spelling this reading does
// not know), rather than give workers a wrong line.
std::vector<std::string> OptionsForWorkers(const std::vector<std::string> &rest, const OptionArity &arity,
                                           const RunOptions &o) {
    // Options keep their order and spelling. Positionals are gathered just to be compared with
    // what CLI11 found; they are not returned.
    std::vector<std::string> options, positionals;
    // Options of the parent alone, with the value they take.
    auto dropped = [](const std::string &name) {
        return name == "-j" || name == "--jobs" || name == "--report" || name == "--panel" || name == "--panel-file" ||
               name == "--worker-object" || name == "--worker-count" || name == "--worker-report";
    };
    for (std::size_t i = 0; i < rest.size(); ++i) {
        const std::string &arg = rest[i];
        // Everything after "--" is a positional, even a word that starts with a dash. The
        // separator itself is not passed on.
        if (arg == "--") {
            positionals.insert(positionals.end(), rest.begin() + static_cast<std::ptrdiff_t>(i) + 1, rest.end());
            break;
        }
        // An empty word, a lone "-" and a word without a leading dash are positionals, unless the
        // option before took them as its value.
        if (arg.size() < 2 || arg[0] != '-') {
            positionals.push_back(arg);
            continue;
        }
        // Without an equals sign find gives npos, and substr then returns the whole word.
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // The next word is a value only when the option is known to take one and does not carry it
        // already: "--layers 1,2" takes two words, "--layers=1,2" one. An unknown spelling has
        // arity -1 and takes nothing.
        const bool takesNext = equals == std::string::npos && arity(name) == 1 && i + 1 < rest.size();
        // The second test catches a count written against the letter, such as "-j4", whose name is
        // not "-j". Leaving it in would pass the parent's job count on to the workers.
        if (dropped(name) || (name.size() > 2 && name.compare(0, 2, "-j") == 0)) {
            // The value goes with its option; otherwise the 4 of "-j 4" would be counted as a
            // positional.
            if (takesNext) ++i;
            continue;
        }
        options.push_back(arg);
        if (takesNext) options.push_back(rest[++i]);
    }
    // The cross-check on the reading above. In "-qo out.lwo" the name "-qo" is unknown, so out.lwo
    // lands among the positionals, the lists differ and the run is refused.
    std::vector<std::string> expected = o.inputs;
    expected.insert(expected.begin(), o.command);
    if (positionals != expected)
        throw UsageError("-j cannot tell the objects of this command line from its options; write each option "
                         "apart with its value, or use -j 1");
    // Workers get the one joined script in place of the --panel and --panel-file options dropped
    // above. This relies on RunApp having already merged the command's own panel options into
    // o.panelScript.
    if (!o.panelScript.empty()) options.insert(options.end(), {"--panel", o.panelScript});
    return options;
}

// The options of `subcommand` (of the program when it is none) nearest to
// each word of `args` that looks like an option and is none of them:
// " (did you mean '--select'?)".
std::string NearestOptions(CLI::App &app, const std::string &subcommand, const std::vector<std::string> &args,
                           std::vector<std::string> names) {
    // Stays on the program when the first word is an option or is missing, so that the program's
    // own options are then the candidates.
    CLI::App *scope = &app;
    // The empty filter makes CLI11 return every subcommand; without an argument the call returns
    // those that were parsed.
    for (CLI::App *sub : app.get_subcommands({}))
        if (sub->get_name() == subcommand) scope = sub;
    // CLI11 keeps names without their dashes. They are put back so that names can be compared with
    // words as typed, next to the panel option names the caller passed in.
    for (const CLI::Option *option : scope->get_options()) {
        for (const std::string &name : option->get_lnames()) names.push_back("--" + name);
        for (const std::string &name : option->get_snames()) names.push_back("-" + name);
    }
    // The worker options are for morphhost's own use, so they are never suggested. The fault
    // options stay in, though the help hides them as well.
    for (const char *hidden : {"--worker-object", "--worker-count", "--worker-report"})
        names.erase(std::remove(names.begin(), names.end(), hidden), names.end());
    std::vector<std::pair<std::string, std::string>> nearest; // a word, the option nearest to it
    for (const std::string &arg : args) {
        // "--word" or "-x", not a negative number.
        const bool option = arg.size() > 2 && arg[0] == '-' && arg[1] == '-';
        if (!option && !(arg.size() == 2 && arg[0] == '-' && std::isalpha(static_cast<unsigned char>(arg[1]))))
            continue;
        // Cuts off an attached value, so "--selct=all" is compared as "--selct".
        const std::string word = arg.substr(0, arg.find('='));
        // A word that is a real option is not the one CLI11 complained about.
        if (std::find(names.begin(), names.end(), word) != names.end()) continue;
        const std::string name = NearestName(word, names);
        if (!name.empty()) nearest.emplace_back(EscapedLine(word), name);
    }
    // With a single guess the pair needs no naming. With several, each guess is tied to its word:
    // " (did you mean '--layers' for --layrs, '--select' for --selct?)".
    if (nearest.size() == 1) return " (did you mean '" + nearest[0].second + "'?)";
    std::string hints;
    for (const auto &pair : nearest)
        hints += (hints.empty() ? " (did you mean '" : ", '") + pair.second + "' for " + pair.first;
    return hints.empty() ? hints : hints + "?)";
}

// Where the help on the arguments of `subcommand` is.
std::string HelpHint(const std::string &subcommand) {
    // diff's page is "compare": "diff" is also a command's short name.
    if (subcommand == "diff") return "morphhost diff --help, or morphhost help compare";
    // These have a help topic under their own name besides the --help of CLI11.
    if (subcommand == "run" || subcommand == "session" || subcommand == "info" || subcommand == "values" ||
        subcommand == "map" || subcommand == "view")
        return "morphhost " + subcommand + " --help, or morphhost help " + subcommand;
    // What is left of the list here is list and help, which are pointed to --help alone.
    if (std::find(kSubcommands.begin(), kSubcommands.end(), subcommand) != kSubcommands.end())
        return "morphhost " + subcommand + " --help";
    // Reached when the first word is an option or there are no arguments.
    return "morphhost --help";
}

// Parses the arguments: kParsed, or the exit status of a help request or of
// an error (3, with CLI11's message).
int Parse(CLI::App &app, std::vector<std::string> args, const std::vector<std::string> &panelOptions) {
    // Kept in typed order for the suggestions, because the list is reversed next and then emptied
    // by the parse.
    const std::vector<std::string> given = args;
    const std::string first = args.empty() ? std::string() : args.front();
    std::reverse(args.begin(), args.end()); // CLI11 takes the arguments last first, and consumes them
    try {
        // The option parsers and the callbacks of run and map run inside this call. In CLI11 both
        // help requests are ParseErrors as well, so their handlers must stand before the general
        // one, or --help would end as an error.
        app.parse(args);
    } catch (const CLI::CallForHelp &) {
        PrintHelpText(app.help());
        return EXIT_CLEAN;
    } catch (const CLI::CallForAllHelp &) {
        PrintHelpText(app.help("", CLI::AppFormatMode::All));
        return EXIT_CLEAN;
    } catch (const CLI::ParseError &e) {
        // An ExtrasError means words were left over, which is how a mistyped option shows up. For
        // other errors, such as a missing object, a suggested option name would mislead.
        const bool unexpected = dynamic_cast<const CLI::ExtrasError *>(&e) != nullptr;
        Note(e.what() + (unexpected ? NearestOptions(app, first, given, panelOptions) : std::string()));
        Note("see " + HelpHint(first));
        return EXIT_UNUSABLE;
    }
    return kParsed;
}

} // namespace

// Returns the exit status of the process. The structs declared along the way are what the
// registered options write to, so they must stay in scope until the parse is done.
int RunApp(const std::vector<std::string> &args) {
    CLI::App app("morphhost: runs the module's commands on LWO2 and glTF object files", "morphhost");
    app.allow_windows_style_options(false); // "/dev/null" is a file name everywhere
    // None is allowed as well, so that -V works alone; a bare call then reaches the end of this
    // function.
    app.require_subcommand(0, 1);
    app.footer("Topics: morphhost help run | session | info | values | compare | view\n"
               "                       | map | select | panel | exit | faults | COMMAND\n");
    bool version = false;
    app.add_flag("-V,--version", version, "the project's version and the module's path and command count");

    std::string listModule;
    bool listNames = false;
    CLI::App *list = app.add_subcommand("list", "the module's commands: short name, name, what it does");
    AddModule(*list, listModule);
    list->add_flag("--names", listNames, "only the commands' names, one a line (for scripts)");

    InfoOptions info;
    CLI::App *infoApp = AddInfo(app, info);
    ValuesOptions values;
    CLI::App *valuesApp = AddValues(app, values);
    DiffOptions diff;
    CLI::App *diffApp = AddDiff(app, diff);
    ViewOptions view;
    CLI::App *viewApp = AddView(app, view);
    RunFlags flags;
    MapOptions map;
    CLI::App *mapApp = AddMap(app, map, flags.quiet);

    RunOptions run;
    AddRun(app, run, flags);
    SessionOptions session;
    AddSession(app, session, flags);

    std::string topic, helpModule;
    CLI::App *help =
        app.add_subcommand("help", "help on a topic: a subcommand (compare for diff), panel, exit, faults, select, a command");
    help->add_option("topic", topic, "run, session, info, values, compare, view, map, panel, exit, faults, select or a command name")
        ->type_name("TOPIC");
    AddModule(*help, helpModule);

    // A mistyped subcommand gets the nearest one.
    if (!args.empty() && !args[0].empty() && args[0][0] != '-' &&
        std::find(kSubcommands.begin(), kSubcommands.end(), args[0]) == kSubcommands.end())
        throw UsageError("unknown command '" + EscapedLine(args[0]) + "'" + DidYouMean(args[0], kSubcommands) +
                         "; commands: list, info, values, diff, view, map, run, session, help");

    const std::string usage = app.help(); // before parsing, which selects a subcommand's help
    // The panel options of run's command are taken out first: they are the
    // command's, not run's.
    std::vector<std::string> parseArgs = args;
    // Names offered as suggestions for mistyped options; it stays empty for subcommands other than
    // run.
    std::vector<std::string> panelOptions;
    PanelOptions taken;
    CLI::App *runApp = app.get_subcommand("run");
    // Tells how many words an option of run takes: 1 with a value, 0 for a flag, -1 when run has
    // no such option. TakePanelOptions and OptionsForWorkers both use it, so they agree on which
    // words are values.
    const OptionArity runArity = [runApp](const std::string &name) {
        const CLI::Option *option = runApp->get_option_no_throw(name);
        if (!option) return -1;
        return option->get_expected_min() == 0 ? 0 : 1;
    };
    if (!args.empty() && args[0] == "run") {
        // Receives the words after "run". What it leaves in rest is parsed by CLI11, and its
        // script is merged in below.
        taken = TakePanelOptions(std::vector<std::string>(args.begin() + 1, args.end()), runArity);
        parseArgs.assign(1, "run");
        parseArgs.insert(parseArgs.end(), taken.rest.begin(), taken.rest.end());
        // Counts the words after the first "--": {move, a.lwo, --, -b, -c} gives 2. It has to
        // happen before Parse, because the callback of run reads the count there and CLI11 does
        // not report where the separator stood.
        const auto separator = std::find(taken.rest.begin(), taken.rest.end(), "--");
        if (separator != taken.rest.end())
            run.literalWords = static_cast<std::size_t>(taken.rest.end() - separator - 1);
        panelOptions = PanelOptionNames(taken.command);
    }
    int parsed = Parse(app, parseArgs, panelOptions);
    if (parsed != kParsed) return parsed;
    // Set before the checks below and before any subcommand runs. Quiet would win over verbose
    // here, but the next line refuses the two together.
    SetVerbosity(flags.quiet ? Verbosity::Quiet : flags.verbose ? Verbosity::Verbose : Verbosity::Normal);
    if (flags.quiet && flags.verbose) throw UsageError("-q and -v exclude each other");
    // Tested after the parse, because only then is it known whether --panel or --panel-file gave a
    // script too.
    if (!taken.script.empty()) {
        if (!run.panelScript.empty())
            throw UsageError("the panel options (" + taken.first +
                             ") and --panel or --panel-file cannot be mixed; write the whole panel one way");
        run.panelScript = taken.script;
    }
    // Comes after the panel script is settled, since the workers' options contain it. The test of
    // workerObject keeps a worker from starting workers of its own.
    if (runApp->parsed() && run.jobs > 1 && run.inputs.size() > 1 && run.workerObject < 0)
        run.workerOptions = OptionsForWorkers(taken.rest, runArity, run);
    // Comes before the subcommands, so -V wins when both are given: "morphhost -V list" shows the
    // version and lists nothing.
    if (version) return ShowVersion("");
    if (list->parsed()) return ListCommands(listModule, listNames);
    if (infoApp->parsed()) return ShowInfo(info);
    if (valuesApp->parsed()) return ShowValues(values);
    if (diffApp->parsed()) return ShowDiff(diff);
    if (viewApp->parsed()) return ShowView(view);
    if (mapApp->parsed()) return EditMaps(map);
    if (app.got_subcommand("run")) return RunCommand(run);
    if (app.got_subcommand("session")) return RunSession(session);
    // Gets the usage text made before the parse, since app.help() would by now describe the help
    // subcommand.
    if (help->parsed()) return ShowHelp(topic, helpModule, usage);
    // Reached when no subcommand was given, as each one is handled above. The help goes to
    // standard error with a failing status, so a script does not take it for a result.
    std::fputs(app.help().c_str(), stderr);
    return EXIT_UNUSABLE;
}

} // namespace morphhost
