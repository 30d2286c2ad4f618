// What morphhost does when it is interrupted: SIGINT, SIGTERM and SIGHUP (Ctrl-C,
// Ctrl-Break and a closed console on Windows) remove the temporary file being
// written, then end the program as the signal would (status 128 + N from a
// shell on Linux). A SIGKILL cannot be caught: its leftover is a
// ".morphhost-PID-N.tmp" file beside the target, told by later runs.
#pragma once

namespace morphhost {

// Installs the handlers; called once, first thing in main.
void InstallSignalHandlers();

} // namespace morphhost
