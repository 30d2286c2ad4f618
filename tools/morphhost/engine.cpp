#include "tools/morphhost/engine.h"

#include <cstdio>
#include <cstdlib>

#include "host/exception_text.h"
#include "host/host.h"
#include "host/object_file.h"
#include "host/panels/toolkit.h"
#include "tools/morphhost/finite.h"
#include "tools/morphhost/space.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/names/hints.h"
#include "tools/morphhost/names/resolve.h"
#include "tools/morphhost/names/short_names.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/panel_image.h"
#include "tools/morphhost/text/numbers.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace {

// A message the module showed, as one line of standard error.
std::string MessageLine(const std::string &label, const host::MessageRecord &message) {
    std::string line = std::string(host::MessageKindName(message.kind)) + ": " + label + message.text;
    if (message.hasSecond) line += " / " + message.second;
    return EscapedLine(line);
}

std::string Joined(const std::vector<std::string> &texts) {
    std::string text;
    for (const std::string &t : texts) text += (text.empty() ? "" : "; ") + t;
    return text;
}

// A refused item names the items there are: "... no item "Leann" (items:
// "-- None --", "Tall")". The control is found by the "#N" the toolkit's
// message names, in the last panel of the run.
std::string WithItems(const std::string &error, const std::vector<host::PanelRecord> &panels) {
    const std::size_t control = error.find("control #");
    if (panels.empty() || control == std::string::npos || error.find("no item", control) == std::string::npos)
        return error;
    const int index = std::atoi(error.c_str() + control + 9);
    for (const host::ControlRecord &c : panels.back().atOpen.controls) {
        if (c.index != index || c.items.empty()) continue;
        std::string items;
        for (std::size_t i = 0; i < c.items.size() && i < 30; ++i)
            items += (i ? ", \"" : "\"") + c.items[i] + "\"";
        if (c.items.size() > 30) items += ", ...";
        return error + " (items: " + items + ")";
    }
    return error;
}

// The panel print of --show-panels with each named control's names after its
// line: "  #33 PopupControl ... shown  [src1]".
std::string WithNames(const std::string &text, const CommandNames *names) {
    if (!names || names->controls.empty()) return text;
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line.rfind("  #", 0) == 0) {
            char *rest = nullptr;
            const long index = std::strtol(line.c_str() + 3, &rest, 10);
            const unsigned long id = rest && rest[0] == ' ' && rest[1] == '0' && rest[2] == 'x'
                                         ? std::strtoul(rest + 3, nullptr, 16)
                                         : 0;
            std::string found;
            for (const ControlName &control : names->controls) {
                const bool match = control.index < 0 ? id != 0 && control.id == id
                                                     : control.index == index || control.altIndex == index;
                if (match) found += (found.empty() ? "" : ", ") + std::string(control.name);
            }
            if (!found.empty()) line += "  [" + found + "]";
        }
        out += line;
        if (end < text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

} // namespace

void NoteSummary(const std::string &subject, const RunOutcome &outcome, double seconds) {
    if (CurrentVerbosity() != Verbosity::Verbose) return;
    char time[32];
    std::snprintf(time, sizeof time, "%.2f s", seconds);
    const std::string foreground = outcome.foreground.empty() ? "" : outcome.foreground + ": ";
    NoteLine(EscapedLine(subject + ": " + foreground + std::to_string(outcome.pointsMoved) + " points moved, " +
                          std::to_string(outcome.valuesWritten) + " values written, " + time));
}

struct Engine::State {
    std::string modulePath; // as given; empty: host::DefaultModulePath()
    std::unique_ptr<host::LoadedModule> module;
    host::Host host;
    PanelViewOptions view;
    std::string label;
    // The run in progress: its name table and script, translated as its
    // first panel opens; errors of the observer, reported after the run.
    const CommandNames *names = nullptr;
    std::string script;
    bool translated = false;
    std::vector<std::string> observerErrors;
    unsigned panelNumber = 0;
    bool imageFolderMade = false;
    // The module's message lines of the run (each with its hint line, when
    // it has one), held until it is known whether the panel script failed:
    // its error is then shown first. Information boxes and hints are left
    // out with -q.
    std::vector<std::string> heldMessages;
    // The centre of the run's selection as a panel script types it; empty
    // when no point is selected.
    std::string selectionCentre;
    const std::string *centre() const { return selectionCentre.empty() ? nullptr : &selectionCentre; }
    std::string command;                  // the server name of the run in progress
    const host::Object *object = nullptr; // its object, for the maps named in hints

    void observe(const host::PanelRecord &record, host::PanelMoment moment);
};

// Called by the toolkit inside the module's modal open: nothing may be thrown
// from here, so failures are kept for the end of the run.
void Engine::State::observe(const host::PanelRecord &record, host::PanelMoment moment) {
    try {
        if (moment == host::PanelMoment::Open) ++panelNumber;
        if (moment == host::PanelMoment::Open && names && !translated && !names->switchName.empty()) {
            // Names with two controls follow the switch as the panel opened.
            translated = true;
            int switchValue = 0;
            const ControlName *control = FindControlName(*names, names->switchName);
            for (const host::ControlRecord &c : record.atOpen.controls)
                if (control && c.index == control->index) switchValue = c.integer;
            host.panels().setScript(ParseNamedScript(script, names, switchValue, centre()));
        }
        if (view.showPanels) {
            std::string text = WithNames(host::FormatPanel(record, moment), names);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        }
        if (!view.imageFolder.empty()) {
            // Made at the first picture, so that a run that draws none leaves no folder.
            if (!imageFolderMade) MakeFolder(view.imageFolder), imageFolderMade = true;
            OutputTarget target = CheckOutputTarget(
                JoinPath(view.imageFolder, PanelImageName(panelNumber, record.title, moment)), "panel image");
            WriteOutput(target, PanelSvg(record, moment, view.allControls));
        }
    } catch (const std::exception &error) {
        // Ours (a picture that cannot be written) as it stands; a library's in plain words.
        const UsageError *ours = dynamic_cast<const UsageError *>(&error);
        observerErrors.push_back(ours ? ours->what() : host::ExceptionText(error));
        if (moment == host::PanelMoment::Open) {
            host::PanelAction cancel;
            cancel.kind = host::PanelAction::Kind::Cancel;
            host.panels().setScript({cancel});
        }
    }
}

namespace {

std::unique_ptr<host::LoadedModule> LoadModuleFile(const std::string &modulePath) {
    std::string path = modulePath.empty() ? host::DefaultModulePath() : ModulePathOption(modulePath);
    std::string error;
    std::unique_ptr<host::LoadedModule> module = host::LoadModule(path, &error);
    if (!module) {
        if (error.rfind("cannot load module", 0) != 0) error = "cannot load module " + Quoted(path) + ": " + error;
        // The default is the module installed beside morphhost (or in ../lib/morphtools/); one copied away alone needs --module.
        if (modulePath.empty())
            error += " (morphhost looks beside itself, then in ../lib/morphtools/); name the module with --module FILE";
        throw UsageError(error);
    }
    return module;
}

} // namespace

Engine::Engine(const std::string &modulePath, const PanelViewOptions &view, const host::FaultPlan &faults)
    : state_(new State) {
    state_->modulePath = modulePath;
    state_->module = LoadModuleFile(modulePath);
    state_->view = view;
    state_->host.faults() = faults;
    State *state = state_.get();
    state_->host.onMessage = [state](const host::MessageRecord &message) {
        const std::string kind = host::MessageKindName(message.kind);
        if (CurrentVerbosity() == Verbosity::Quiet && message.kind == host::MessageKind::Info) return;
        state->heldMessages.push_back(MessageLine(state->label, message));
        const std::string hint = HintFor(state->command, kind, message.text, state->object);
        if (!hint.empty() && CurrentVerbosity() != Verbosity::Quiet)
            state->heldMessages.push_back(EscapedLine("hint: " + state->label + hint));
    };
    state_->host.panels().setObserver(
        [state](const host::PanelRecord &record, host::PanelMoment moment) { state->observe(record, moment); });
}

Engine::~Engine() {
    // The host lets go of the objects before the module is unloaded.
    state_->host.scene().clear();
}

const std::string &Engine::modulePath() const { return state_->module->path(); }

void Engine::reloadModule() {
    state_->host.scene().clear();
    state_->module.reset();
    state_->module = LoadModuleFile(state_->modulePath);
}

std::vector<std::string> Engine::commands() const {
    std::vector<std::string> names;
    for (const host::ServerInfo &server : state_->module->servers())
        if (server.className == COMMAND_SEQUENCE_CLASS) names.push_back(server.name);
    return names;
}

std::string Engine::resolveCommand(const std::string &command) const {
    const std::string server = ServerNameOf(command);
    std::vector<std::string> names = commands();
    for (const std::string &name : names)
        if (name == server) return name;
    for (const CommandAlias &alias : CommandAliases()) names.push_back(alias.shortName);
    throw UsageError("unknown command " + Quoted(command) + DidYouMean(command, names) +
                     "; morphhost list shows them");
}

void Engine::showHeldMessages() {
    for (const std::string &line : state_->heldMessages) NoteLine(line);
    state_->heldMessages.clear();
}

void Engine::setLabel(const std::string &label) { state_->label = label.empty() ? "" : EscapedLine(label) + ": "; }

RunOutcome Engine::run(LoadedObject &loaded, const std::string &commandName, const StateSpec &spec,
                       const std::string &panelScript, Json &report) {
    // Everything that can fail before the activation is resolved here.
    const std::string command = resolveCommand(commandName);
    host::Object &object = ObjectOf(loaded);
    std::vector<uint32_t> layers = ResolveLayers(object, spec.layers);
    std::vector<uint32_t> selection = ResolveSelection(object, layers, spec.select);
    // --space world: the foreground meshes that one node places each are
    // worked on in the scene; a mesh that several nodes place has no one
    // frame there and is refused. Only the commands whose result depends on
    // the frame (a centre, an axis, the axes' own components, a rounding in
    // the scene's units) are moved there: a blend of morphs and the
    // differences of a chain are the same in every frame, and the floats of
    // the scene, far from its origin, would only round them.
    const std::vector<Placement> placements = MeshPlacements(loaded);
    std::optional<WorldSpace> world;
    const bool framed = command == "Scale_Morph" || command == "Ruzera_Vazar" || command == "RozezEredaDaror" ||
                        command == "MorphModAnyAxis";
    if (spec.worldSpace && !placements.empty()) {
        std::vector<std::optional<Affine>> transforms(object.layers.size());
        for (uint32_t l : layers) {
            if (l >= placements.size()) continue;
            const Placement &p = placements[l];
            if (p.nodes > 1)
                throw UsageError("--space world: " + p.mesh + " is placed by " + std::to_string(p.nodes) +
                                 " nodes, so it has no one frame in the scene; leave it out with --layers, or run "
                                 "in each mesh's own frame (--space local)");
            if (p.posed)
                throw UsageError("--space world: " + p.mesh + " is skinned by joints that the file holds in a pose, "
                                 "so it has no one frame in the scene; leave it out with --layers, or run in each "
                                 "mesh's own frame (--space local)");
            transforms[l] = p.world;
        }
        if (framed) world.emplace(object, layers, transforms);
    }
    std::optional<CurrentMorph> morph;
    if (spec.currentMorph) morph = ResolveCurrentMorph(object, *spec.currentMorph);
    const CommandNames *names = NamesOf(command);
    state_->selectionCentre = SelectionCentreText(object, selection);
    std::vector<host::PanelAction> actions = ParseNamedScript(panelScript, names, 0, state_->centre());

    host::Host &h = state_->host;
    h.scene().clear();
    h.scene().attachObject(object);
    host::ModellerState &state = h.state();
    state.currentObject = 0;
    state.foregroundLayers.clear();
    for (uint32_t layer : layers) state.foregroundLayers.push_back(static_cast<int>(layer) + 1);
    state.selectPoints(object, selection);
    state.selectionMode = static_cast<int>(spec.selectionMode);
    if (morph) state.setCurrentMorph(morph->type, morph->name);
    else state.clearCurrentMorph();
    state.build = spec.build ? *spec.build : host::DEFAULT_HOST_BUILD;
    state.major = spec.major ? *spec.major : host::DEFAULT_HOST_MAJOR;

    host::PanelToolkit &panels = h.panels();
    panels.setHostBuild(state.build);
    panels.clearRecords();
    panels.setScript(actions);
    state_->names = names;
    state_->script = panelScript;
    state_->translated = false;
    state_->observerErrors.clear();

    Json stateJson;
    Json layerNumbers = Json::array();
    for (uint32_t l : layers) layerNumbers.push_back(object.layers[l].number);
    stateJson["layers"] = layerNumbers;
    Json foreground = Json::array();
    std::string foregroundText;
    for (uint32_t l : layers) {
        const host::Layer &layer = object.layers[l];
        Json entry;
        entry["number"] = layer.number;
        PutText(entry, "name", layer.name);
        entry["points"] = layer.pointCount;
        foreground.push_back(entry);
        foregroundText += (foregroundText.empty() ? "layers " : ", ") + std::to_string(layer.number) + " " +
                          QuotedName(layer.name) + " (" + std::to_string(layer.pointCount) + " points)";
    }
    stateJson["foreground"] = foreground;
    stateJson["selectedPoints"] = selection.size();
    if (morph) {
        Json current;
        PutText(current, "name", morph->name);
        current["type"] = host::FourCcText(morph->type);
        stateJson["currentMorph"] = current;
    } else {
        stateJson["currentMorph"] = nullptr;
    }
    stateJson["selectionMode"] = SelectionModeName(spec.selectionMode);
    stateJson["build"] = state.build;
    stateJson["major"] = state.major;
    report["state"] = stateJson;

    const FiniteBaseline finiteBefore = NonFiniteBefore(object);
    state_->heldMessages.clear();
    state_->command = command;
    state_->object = &object;
    try {
        h.run(*state_->module, command);
        if (world) world->restore();
    } catch (...) {
        showHeldMessages();
        throw;
    }
    const host::RunRecord &record = h.record();
    h.scene().clear();
    state_->names = nullptr;
    state_->object = nullptr;

    PutRunRecord(report, record);
    // Memory ran out inside a host service: the call failed and the module
    // went on without what it asked for, so nothing of the run is trusted
    // (whatever else went wrong after it).
    if (record.outOfMemory) {
        showHeldMessages();
        throw UsageError("out of memory (in a host service, running " + command + ")");
    }
    PutPanels(report, panels.panelRecords());
    std::vector<std::string> panelErrors;
    for (const std::string &error : panels.scriptErrors()) panelErrors.push_back(WithItems(error, panels.panelRecords()));
    // A script that was given and that nothing used (no panel was shown, or
    // none could be made) did not do what its user asked.
    if (!actions.empty() && panels.panelRecords().empty() && panels.unusedActions().size() >= actions.size()) {
        std::string why = "the command showed no panel";
        if (!record.messages.empty()) why += " (it showed \"" + EscapedLine(record.messages.front().text) + "\" first)";
        panelErrors.push_back("none of it was used: " + why);
    }
    std::vector<std::string> scriptErrors = state_->observerErrors;
    scriptErrors.insert(scriptErrors.end(), panelErrors.begin(), panelErrors.end());
    Json errors = Json::array(), unused = Json::array();
    for (const std::string &error : scriptErrors) errors.push_back(WithValidUtf8(error));
    if (scriptErrors.empty()) showHeldMessages();
    for (const host::PanelAction &action : panels.unusedActions()) unused.push_back(WithValidUtf8(action.text));
    report["scriptErrors"] = errors;
    report["unusedPanelActions"] = unused;
    // What the toolkit did otherwise than the script said (a value clamped to
    // a field's range, a key the panel did not use): told, not refused.
    Json notes = Json::array();
    for (const std::string &note : panels.scriptNotes()) {
        notes.push_back(WithValidUtf8(note));
        Inform(state_->label + note);
    }
    report["scriptNotes"] = notes;

    // A panel action that was refused or named no control is the script's
    // error; a module that broke the host's contract is the module's. Either
    // way the run's result cannot be trusted, and nothing of it is written.
    // The run went on after the script failed (the toolkit refuses an action
    // and the module carries on); what it showed follows the script's error.
    if (!scriptErrors.empty()) {
        UsageError error(!state_->observerErrors.empty() ? Joined(state_->observerErrors)
                                                         : "panel script: " + Joined(panelErrors));
        if (!state_->heldMessages.empty()) {
            error.after.push_back("morphhost: " + state_->label +
                                  "the command ran on after the script's error and showed (its result was not written):");
            error.after.insert(error.after.end(), state_->heldMessages.begin(), state_->heldMessages.end());
            state_->heldMessages.clear();
        }
        throw error;
    }
    if (!record.faults.empty()) throw UsageError("host fault in " + command + ": " + Joined(record.faults));
    if (std::optional<std::string> bad = FirstNonFinite(object, finiteBefore))
        throw UsageError(command + " made a number that is not finite (a value too large for the object's floats?): " +
                         *bad);
    if (std::optional<std::string> note = NonFiniteAsReadNote(object, finiteBefore)) Inform(state_->label + *note);
    std::string unusedNote;
    if (!panels.unusedActions().empty()) {
        unusedNote = std::to_string(panels.unusedActions().size()) + " panel action(s) were not used, from '" +
                     panels.unusedActions().front().text + "'";
        Inform(state_->label + unusedNote);
    }

    // A centre or axis taken in a mesh's own frame where a node places the
    // mesh otherwise in the scene: said once per mesh the run changed.
    if (!spec.worldSpace && (command == "Scale_Morph" || command == "Ruzera_Vazar") &&
        record.pointsMoved + record.valuesWritten > 0) {
        std::vector<uint8_t> selectedIn(object.layers.size(), 0);
        for (uint32_t p : selection) selectedIn[object.pointLayer[p]] = 1;
        for (uint32_t l : layers) {
            if (l >= placements.size() || !selectedIn[l] ||
                (placements[l].nodes <= 1 && !placements[l].posed && placements[l].identity()))
                continue;
            const Placement &p = placements[l];
            const bool oneFrame = p.nodes <= 1 && !p.posed;
            TellFileWarning(loaded, state_->label + p.mesh + ": " +
                                        (p.nodes > 1  ? "placed by " + std::to_string(p.nodes) + " nodes"
                                         : p.posed    ? "skinned by the joints of node " + p.node + ", held in a pose"
                                         : p.skinned  ? "the skin of its node " + p.node + " moves, turns or scales it in the scene"
                                                      : "its node " + p.node + " moves, turns or scales it in the scene") +
                                        "; " + command + " took the centre and the axis in the mesh's own frame" +
                                        (oneFrame ? " (--space world takes them in the scene)" : ""));
        }
    }

    RunOutcome outcome;
    const bool boxes = !record.messagesOf(host::MessageKind::Warning).empty() ||
                       !record.messagesOf(host::MessageKind::Error).empty();
    if (record.result == ACTIVATE_BAD_HOST) outcome.status = EXIT_BAD_HOST;
    else if (boxes) outcome.status = EXIT_MESSAGE;
    if (boxes) outcome.unclean = "the command showed a warning or an error";
    else if (!panels.scriptNotes().empty()) outcome.unclean = panels.scriptNotes().front();
    else if (!unusedNote.empty()) outcome.unclean = unusedNote;
    else outcome.unclean = FirstFileWarning(loaded); // a node's scale the run's centre ignores
    outcome.pointsMoved = record.pointsMoved;
    outcome.valuesWritten = record.valuesWritten;
    outcome.foreground = foregroundText;
    return outcome;
}

} // namespace morphhost
