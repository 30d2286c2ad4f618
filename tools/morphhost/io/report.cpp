/*
 * Turns the records of a run into a JSON tree, and the tree into text. PutRunRecord and PutPanels
 * each add their own members to a report object the caller holds, and neither reads what the other
 * wrote; ReportText then serialises whatever has been gathered. Json keeps insertion order, so the
 * order of the assignments here is the order of the members in the output, and setting a key again
 * replaces its value in place.
 */
#include "tools/morphhost/io/report.h"

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

void PutText(Json &object, const std::string &key, const std::string &text) {
    if (IsValidUtf8(text)) {
        object[key] = text;
        return;
    }
    object[key] = WithValidUtf8(text);
    // Present only for invalid text, so a reader can take the member's existence as the sign that
    // the one before it was altered.
    object[key + "Bytes"] = HexBytes(text);
}

namespace {

// The form flag picks the members: a form control has an id and an enabled state, any other has an
// x and y position instead.
Json ControlJson(const host::ControlRecord &control, bool form) {
    Json json;
    json["index"] = control.index;
    if (form) json["id"] = control.id;
    json["kind"] = control.kind;
    json["label"] = control.label;
    switch (control.value) {
    case host::ControlRecord::Value::None: json["value"] = nullptr; break;
    case host::ControlRecord::Value::Integer: json["value"] = control.integer; break;
    case host::ControlRecord::Value::Number: json["value"] = control.numbers[0]; break;
    case host::ControlRecord::Value::Vector:
        // Three numbers in braces become an array; nlohmann/json makes an object only from pairs
        // that begin with a string.
        json["value"] = {control.numbers[0], control.numbers[1], control.numbers[2]};
        break;
    case host::ControlRecord::Value::Text: json["value"] = control.text; break;
    }
    // Left out altogether when there is no item, unlike a control without a value, which gets an
    // explicit null.
    if (control.hasItem) json["item"] = control.item;
    if (!form) {
        json["x"] = control.x;
        json["y"] = control.y;
    }
    json["draw"] = control.draw == host::DrawState::Shown     ? "shown"
                   : control.draw == host::DrawState::Ghosted ? "ghosted"
                                                             : "hidden";
    if (form) json["enabled"] = control.enabled;
    return json;
}

Json ArgumentJson(const host::CommandArgumentRecord &argument) {
    Json json;
    switch (argument.type) {
    case ARGUMENT_STRING: json["type"] = "string", PutText(json, "value", argument.text); break;
    case ARGUMENT_INTEGER: json["type"] = "integer", json["value"] = argument.integer; break;
    case ARGUMENT_FLOAT: json["type"] = "float", json["value"] = argument.number; break;
    case ARGUMENT_VECTOR:
        json["type"] = "vector";
        json["value"] = {argument.vector[0], argument.vector[1], argument.vector[2]};
        break;
    // A type not handled above is reported as its raw code with no value member, so a type that is
    // not a string marks an argument that was not decoded.
    default: json["type"] = argument.type; break;
    }
    return json;
}

} // namespace

void PutRunRecord(Json &report, const host::RunRecord &record) {
    report["activationResult"] = record.result;
    // A default Json is null, so the list is made an array first: a run without messages then
    // gives [] and not null. The other lists below start the same way.
    Json messages = Json::array();
    for (const host::MessageRecord &message : record.messages) {
        Json entry;
        entry["kind"] = host::MessageKindName(message.kind);
        PutText(entry, "text", message.text);
        if (message.hasSecond) PutText(entry, "second", message.second);
        else entry["second"] = nullptr;
        messages.push_back(entry);
    }
    report["messages"] = messages;
    Json edits = Json::array();
    for (const host::EditRecord &edit : record.edits) {
        Json entry;
        entry["selectionCode"] = edit.selectionCode;
        entry["refused"] = edit.refused;
        // A negative code becomes null: -1 gives null, while 0 stays 0. Both branches are Json so
        // that the conditional has one type.
        entry["endCode"] = edit.endCode < 0 ? Json(nullptr) : Json(edit.endCode);
        entry["endCount"] = edit.endCount;
        // The roads the command took through the edit, as its host build asks.
        Json roads;
        roads["scan"] = host::ScanKindName(edit.roads.scan());
        roads["write"] = host::WriteStyleName(edit.roads.write());
        roads["position"] = host::PositionLookupName(edit.roads.position());
        entry["roads"] = roads;
        edits.push_back(entry);
    }
    report["edits"] = edits;
    Json undo = Json::array();
    // One flat list in record order: a group inside another reads begin, begin, end, end.
    for (const host::UndoRecord &event : record.undo) undo.push_back(event.event == host::UndoEvent::Begin ? "begin" : "end");
    report["undoGroups"] = undo;
    Json commands = Json::array();
    for (const host::CommandRecord &command : record.commands) {
        Json entry;
        entry["name"] = command.name;
        entry["code"] = command.code;
        Json arguments = Json::array();
        for (const host::CommandArgumentRecord &argument : command.arguments) arguments.push_back(ArgumentJson(argument));
        entry["arguments"] = arguments;
        entry["selectionCode"] = command.selectionCode;
        entry["result"] = command.result;
        commands.push_back(entry);
    }
    report["commandsExecuted"] = commands;
    Json faults = Json::array();
    // An array element has no key to put a bytes member beside, so here bad bytes are replaced and
    // their exact values are not kept.
    for (const std::string &fault : record.faults) faults.push_back(WithValidUtf8(fault));
    report["hostFaults"] = faults;
    report["pointsMoved"] = record.pointsMoved;
    report["valuesWritten"] = record.valuesWritten;
}

void PutPanels(Json &report, const std::vector<host::PanelRecord> &panels) {
    Json list = Json::array();
    for (const host::PanelRecord &panel : panels) {
        const bool form = panel.toolkit == host::PanelRecord::Toolkit::Form;
        Json entry;
        entry["toolkit"] = form ? "form" : "controls";
        entry["title"] = panel.title;
        entry["closed"] = panel.closed;
        entry["accepted"] = panel.accepted;
        // The final values: as the panel closed (as it stood when it never did).
        const host::PanelSnapshot &last = panel.closed ? panel.atClose : panel.atOpen;
        Json controls = Json::array();
        for (const host::ControlRecord &control : last.controls) controls.push_back(ControlJson(control, form));
        entry["controls"] = controls;
        list.push_back(entry);
    }
    report["panels"] = list;
}

std::string ReportText(const Json &report) {
    // Every text was made valid UTF-8 on the way in; replace is the last guard.
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace morphhost
