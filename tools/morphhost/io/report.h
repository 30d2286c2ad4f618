// The JSON report of morphhost runs (--report), built with nlohmann/json.
//
// Texts that are not valid UTF-8 (map or file names from an object or the
// command line) cannot stand in JSON as they are: such a member holds the
// text with U+FFFD in place of each bad byte, and a member beside it named
// KEY + "Bytes" holds the exact bytes in hexadecimal, so the name can be
// recovered. Control characters are escaped as JSON escapes them (\n, \u0001).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host.h"

namespace morphhost {

using Json = nlohmann::ordered_json;

// Sets `object[key]` to `text` as described above.
void PutText(Json &object, const std::string &key, const std::string &text);

// The run record's members: activation result, messages, edits (with their roads), undo
// groups, commands executed, host faults, points moved and values written.
void PutRunRecord(Json &report, const host::RunRecord &record);
// The panels shown, each with its controls as it closed.
void PutPanels(Json &report, const std::vector<host::PanelRecord> &panels);

// The document as written to a file: indented, ending with a line break.
std::string ReportText(const Json &report);

} // namespace morphhost
