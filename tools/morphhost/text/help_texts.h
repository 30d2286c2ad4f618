// The help pages of morphhost's subcommands and topics, as `morphhost help
// TOPIC` shows them (each subcommand's --help points to its page). In one
// place, so that the pages and the manual page can be read side by side.
#pragma once

namespace morphhost {

extern const char kRunHelp[];     // run: its options, outputs and batches
extern const char kFaultsHelp[];  // the host's fault options of run and session
extern const char kSessionHelp[]; // the session script grammar
extern const char kPanelHelp[];   // the panel-script grammar
extern const char kExitHelp[];    // the exit statuses
extern const char kInfoHelp[];
extern const char kValuesHelp[];
extern const char kDiffHelp[];
extern const char kMapHelp[];
extern const char kViewHelp[];
extern const char kSelectHelp[];  // selection specs

} // namespace morphhost
