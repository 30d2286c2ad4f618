// The signal and console handlers that remove the temporary file being
// written, and pass signals on to the workers of a -j parent.
#include "tools/morphhost/io/signals.h"

#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <signal.h>
#include <unistd.h>
#endif

#include "host/output_file.h"

namespace morphhost {

namespace {

constexpr int kWatched = 64; // -j takes at most 64
volatile std::sig_atomic_t watching = 0;
volatile std::sig_atomic_t caught = 0;

#ifdef _WIN32
HANDLE cleanedUp = nullptr; // set once a -j parent has removed what its workers left

// Runs on a thread of its own. Every process of the console gets the event,
// the workers of a -j parent included. The parent keeps a Ctrl-C or
// Ctrl-Break (TRUE) and ends once its workers have; for a closed console, a
// log-off or a shutdown, which end the process when this returns, it waits
// (a few seconds at most) for that clean-up first.
BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        host::RemovePendingTemporary();
        if (!watching) return FALSE;
        caught = static_cast<int>(event) + 1;
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
        if (cleanedUp) WaitForSingleObject(cleanedUp, 4000);
        return FALSE;
    default: return FALSE;
    }
}
#else
volatile std::sig_atomic_t workers[kWatched]; // process ids; 0 for a free place
bool handled[NSIG] = {};                       // the signals whose handler is ours

// Only calls that are safe in a signal handler.
void OnSignal(int signal) {
    const int saved = errno;
    if (watching) {
        caught = signal;
        for (int i = 0; i < kWatched; ++i)
            if (workers[i] > 0) kill(static_cast<pid_t>(workers[i]), signal);
        errno = saved;
        return;
    }
    host::RemovePendingTemporary();
    EndBySignal(signal);
}
#endif

} // namespace

void InstallSignalHandlers() {
#ifdef _WIN32
    cleanedUp = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored when the program started (nohup) stays ignored.
        struct sigaction old {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        if (sigaction(signal, &action, nullptr) == 0) handled[signal] = true;
    }
#endif
}

void BeginWatchingWorkers() {
    caught = 0;
    watching = 1;
}

void EndWatchingWorkers() {
    watching = 0;
#ifdef _WIN32
    if (cleanedUp) SetEvent(cleanedUp);
#endif
}

#ifdef _WIN32
void WatchWorker(long) {}
void UnwatchWorker(long) {}
void HoldSignals(bool) {}
void RestoreDefaultSignals() {}
#else
void RestoreDefaultSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (handled[signal]) sigaction(signal, &action, nullptr);
}

void WatchWorker(long pid) {
    for (int i = 0; i < kWatched; ++i)
        if (workers[i] == 0) {
            workers[i] = static_cast<std::sig_atomic_t>(pid);
            return;
        }
}

void UnwatchWorker(long pid) {
    for (int i = 0; i < kWatched; ++i)
        if (workers[i] == pid) workers[i] = 0;
}

void HoldSignals(bool hold) {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        if (handled[signal]) sigaddset(&set, signal);
    sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}
#endif

int CaughtSignal() { return caught; }

void EndBySignal(int signal) {
#ifdef _WIN32
    (void)signal;
    // How the system ends a console process on Ctrl-C.
    ExitProcess(STATUS_CONTROL_C_EXIT);
#else
    // The default action, raised with the signal let through: the program
    // ends as the signal would have ended it.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    raise(signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    _exit(128 + signal);
#endif
}

} // namespace morphhost
