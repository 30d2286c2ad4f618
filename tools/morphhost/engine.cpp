#include "tools/morphhost/engine.h"

#include <cstdio>

#include "host/host.h"
#include "host/lwo2/lwo2.h"
#include "host/panels/toolkit.h"
#include "tools/morphhost/files.h"

namespace morphhost {

struct LoadedObject {
    std::string path;
    host::Lwo2File file;
};

void LoadedObjectDeleter::operator()(LoadedObject *object) const { delete object; }

namespace {

// One message line; line breaks inside a text are shown as "\n" so that each
// message stays one line of standard error.
std::string OneLine(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

void WriteControl(JsonWriter &json, const host::ControlRecord &control, bool form) {
    json.beginObject();
    json.key("index").value(control.index);
    if (form) json.key("id").value(control.id);
    json.key("kind").value(control.kind).key("label").value(control.label);
    json.key("value");
    switch (control.value) {
    case host::ControlRecord::Value::None: json.null(); break;
    case host::ControlRecord::Value::Integer: json.value(control.integer); break;
    case host::ControlRecord::Value::Number: json.value(control.numbers[0]); break;
    case host::ControlRecord::Value::Vector:
        json.beginArray();
        for (double n : control.numbers) json.value(n);
        json.endArray();
        break;
    case host::ControlRecord::Value::Text: json.value(control.text); break;
    }
    if (control.hasItem) json.key("item").value(control.item);
    if (!form) json.key("x").value(control.x).key("y").value(control.y);
    const char *draw = control.draw == host::DrawState::Shown     ? "shown"
                       : control.draw == host::DrawState::Ghosted ? "ghosted"
                                                                 : "hidden";
    json.key("draw").value(draw);
    if (form) json.key("enabled").value(control.enabled);
    json.endObject();
}

void WritePanels(JsonWriter &json, const std::vector<host::PanelRecord> &panels) {
    json.key("panels").beginArray();
    for (const host::PanelRecord &panel : panels) {
        bool form = panel.toolkit == host::PanelRecord::Toolkit::Form;
        json.beginObject();
        json.key("toolkit").value(form ? "form" : "controls");
        json.key("title").value(panel.title);
        json.key("closed").value(panel.closed).key("accepted").value(panel.accepted);
        // The final values: as the panel closed (as it stood when it never did).
        const host::PanelSnapshot &last = panel.closed ? panel.atClose : panel.atOpen;
        json.key("controls").beginArray();
        for (const host::ControlRecord &control : last.controls) WriteControl(json, control, form);
        json.endArray();
        json.endObject();
    }
    json.endArray();
}

void WriteArgument(JsonWriter &json, const host::CommandArgumentRecord &argument) {
    json.beginObject();
    switch (argument.type) {
    case ARGUMENT_STRING: json.key("type").value("string").key("value").value(argument.text); break;
    case ARGUMENT_INTEGER: json.key("type").value("integer").key("value").value(argument.integer); break;
    case ARGUMENT_FLOAT: json.key("type").value("float").key("value").value(argument.number); break;
    case ARGUMENT_VECTOR:
        json.key("type").value("vector").key("value").beginArray();
        for (double n : argument.vector) json.value(n);
        json.endArray();
        break;
    default: json.key("type").value(argument.type); break;
    }
    json.endObject();
}

void WriteRecord(JsonWriter &json, const host::RunRecord &record) {
    json.key("activationResult").value(record.result);
    json.key("messages").beginArray();
    for (const host::MessageRecord &message : record.messages) {
        json.beginObject().key("kind").value(host::MessageKindName(message.kind));
        json.key("text").value(message.text).key("second");
        if (message.hasSecond) json.value(message.second);
        else json.null();
        json.endObject();
    }
    json.endArray();
    json.key("edits").beginArray();
    for (const host::EditRecord &edit : record.edits) {
        json.beginObject().key("selectionCode").value(edit.selectionCode);
        json.key("refused").value(edit.refused).key("endCode");
        if (edit.endCode < 0) json.null();
        else json.value(edit.endCode);
        json.key("endCount").value(edit.endCount).endObject();
    }
    json.endArray();
    json.key("undoGroups").beginArray();
    for (const host::UndoRecord &undo : record.undo)
        json.value(undo.event == host::UndoEvent::Begin ? "begin" : "end");
    json.endArray();
    json.key("commandsExecuted").beginArray();
    for (const host::CommandRecord &command : record.commands) {
        json.beginObject().key("name").value(command.name).key("code").value(command.code);
        json.key("arguments").beginArray();
        for (const host::CommandArgumentRecord &argument : command.arguments) WriteArgument(json, argument);
        json.endArray();
        json.key("selectionCode").value(command.selectionCode).key("result").value(command.result);
        json.endObject();
    }
    json.endArray();
    json.key("hostFaults").beginArray();
    for (const std::string &fault : record.faults) json.value(fault);
    json.endArray();
    json.key("pointsMoved").value(static_cast<unsigned long long>(record.pointsMoved));
    json.key("valuesWritten").value(static_cast<unsigned long long>(record.valuesWritten));
}

} // namespace

void PrintMessageLine(const std::string &kind, const std::string &text, const std::string *second) {
    std::string line = kind + ": " + OneLine(text);
    if (second) line += " / " + OneLine(*second);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

struct Engine::State {
    std::unique_ptr<host::LoadedModule> module;
    host::Host host;
    bool showPanels = false;
};

Engine::Engine(const std::string &, const std::string &modulePath, bool showPanels)
    : state_(new State) {
    std::string path = modulePath.empty() ? host::DefaultModulePath() : modulePath;
    std::string error;
    state_->module = host::LoadModule(path, &error);
    if (!state_->module) throw UsageError("cannot load module '" + path + "': " + error);
    state_->showPanels = showPanels;
    state_->host.onMessage = [](const host::MessageRecord &message) {
        PrintMessageLine(host::MessageKindName(message.kind), message.text,
                         message.hasSecond ? &message.second : nullptr);
    };
    if (showPanels) {
        state_->host.panels().setObserver([](const host::PanelRecord &record, host::PanelMoment moment) {
            std::string text = host::FormatPanel(record, moment);
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
        });
    }
}

Engine::~Engine() {
    // The host lets go of the objects before the module is unloaded.
    state_->host.scene().clear();
}

const std::string &Engine::modulePath() const { return state_->module->path(); }

std::vector<std::string> Engine::commands() const {
    std::vector<std::string> names;
    for (const host::ServerInfo &server : state_->module->servers())
        if (server.className == COMMAND_SEQUENCE_CLASS) names.push_back(server.name);
    return names;
}

ObjectHandle Engine::load(const std::string &path) const {
    ObjectHandle loaded(new LoadedObject);
    loaded->path = path;
    std::string error;
    if (!host::ReadLwo2File(path, loaded->file, error))
        throw UsageError("cannot read '" + path + "': " + WithoutPathPrefix(error, path));
    return loaded;
}

const host::Object &Engine::object(const LoadedObject &loaded) { return loaded.file.object; }

namespace {

// The texts joined by "; ".
std::string Joined(const std::vector<std::string> &texts) {
    std::string text;
    for (const std::string &t : texts) text += (text.empty() ? "" : "; ") + t;
    return text;
}

std::vector<host::PanelAction> ParseActions(const std::string &panelScript) {
    try {
        return host::ParsePanelScript(panelScript);
    } catch (const host::PanelScriptError &error) {
        throw UsageError(std::string("panel script: ") + error.what());
    }
}

} // namespace

RunOutcome Engine::run(LoadedObject &loaded, const std::string &command, const StateSpec &spec,
                       const std::string &panelScript, JsonWriter &report) {
    // Everything that can fail before the activation is resolved here, before
    // anything is written to the report.
    if (!state_->module->find(command)) throw UsageError("unknown command '" + command + "'");
    host::Object &object = loaded.file.object;
    std::vector<uint32_t> layers = ResolveLayers(object, spec.layers);
    std::vector<uint32_t> selection = ResolveSelection(object, layers, spec.select);
    std::optional<CurrentMorph> morph;
    if (spec.currentMorph) morph = ResolveCurrentMorph(object, *spec.currentMorph);
    std::vector<host::PanelAction> actions = ParseActions(panelScript);

    host::Host &h = state_->host;
    h.scene().clear();
    h.scene().attachObject(object);
    host::ModellerState &state = h.state();
    state.currentObject = 0;
    state.foregroundLayers.clear();
    for (uint32_t layer : layers) state.foregroundLayers.push_back(object.layers[layer].number);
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

    report.key("state").beginObject();
    report.key("layers").beginArray();
    for (int number : state.foregroundLayers) report.value(number);
    report.endArray();
    report.key("selectedPoints").value(static_cast<unsigned long long>(selection.size()));
    report.key("currentMorph");
    if (morph) report.beginObject().key("name").value(morph->name).key("type").value(host::FourCcText(morph->type)).endObject();
    else report.null();
    report.key("selectionMode").value(SelectionModeName(spec.selectionMode));
    report.key("build").value(state.build).key("major").value(state.major);
    report.endObject();

    h.run(*state_->module, command);
    const host::RunRecord &record = h.record();
    h.scene().clear();

    WriteRecord(report, record);
    WritePanels(report, panels.panelRecords());
    report.key("scriptErrors").beginArray();
    for (const std::string &error : panels.scriptErrors()) report.value(error);
    report.endArray();
    report.key("unusedPanelActions").beginArray();
    for (const host::PanelAction &action : panels.unusedActions()) report.value(action.text);
    report.endArray();

    // A panel action that was refused or named no control is the script's
    // error; a module that broke the host's contract is the module's. Either
    // way the run's result cannot be trusted, and nothing of it is written.
    if (!panels.scriptErrors().empty()) throw UsageError("panel script: " + Joined(panels.scriptErrors()));
    if (!record.faults.empty()) throw UsageError("module fault in " + command + ": " + Joined(record.faults));
    if (!panels.unusedActions().empty())
        std::fprintf(stderr, "morphhost: %zu panel action(s) were not used, from '%s'\n",
                     panels.unusedActions().size(), panels.unusedActions().front().text.c_str());

    RunOutcome outcome;
    if (record.result == ACTIVATE_BAD_HOST) outcome.status = EXIT_BAD_HOST;
    else if (!record.messagesOf(host::MessageKind::Warning).empty() ||
             !record.messagesOf(host::MessageKind::Error).empty())
        outcome.status = EXIT_MESSAGE;
    return outcome;
}

void Engine::save(const LoadedObject &loaded, const std::string &path, const std::string &target) const {
    std::string error;
    if (!host::WriteLwo2File(loaded.file, path, error))
        throw UsageError("cannot write '" + (target.empty() ? path : target) +
                         "': " + WithoutPathPrefix(error, path));
}

} // namespace morphhost
