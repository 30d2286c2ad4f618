// The signal and console handlers that remove the temporary file being written.
#include "tools/morphhost/io/signals.h"

#include <csignal>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include "host/output_file.h"

namespace morphhost {

namespace {

#ifdef _WIN32
// Runs on a thread of its own; returning FALSE lets the system's handler end
// the process with its usual status.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: host::RemovePendingTemporary(); break;
    default: break;
    }
    return FALSE;
}
#else
// Only calls that are safe in a signal handler; the handler was reset to the
// default by SA_RESETHAND, so the signal raised again, once this returns,
// ends the program as it would have.
void OnSignal(int signal) {
    host::RemovePendingTemporary();
    raise(signal);
}
#endif

} // namespace

void InstallSignalHandlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when the program started (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
#endif
}

} // namespace morphhost
