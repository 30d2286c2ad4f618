// What morphhost does when it is interrupted: SIGINT, SIGTERM and SIGHUP (Ctrl-C,
// Ctrl-Break and a closed console on Windows) remove the temporary file being
// written, then end the program as the signal would (status 128 + N from a
// shell on Linux). A signal ignored when the program started (nohup) stays
// ignored. A SIGKILL cannot be caught: its leftover is a
// ".morphhost-PID-START-N.tmp" file beside the target, told by later runs.
//
// The parent of `run -j N` passes each such signal on to every worker it
// runs and keeps it: it stops starting workers, waits for the running ones,
// removes what they left, and only then ends by the same signal, so that no
// output is put in place after its status is returned.
#pragma once

namespace morphhost {

// Installs the handlers; called once, first thing in main.
void InstallSignalHandlers();

// While workers run: signals are passed on to the processes watched, and kept.
void BeginWatchingWorkers();
void EndWatchingWorkers();
// The process ids of the workers to pass signals to (at most 64 at a time).
// Linux: called with the signals held back (HoldSignals), so that none falls
// between a worker's start and its record, or its end and its removal.
void WatchWorker(long pid);
void UnwatchWorker(long pid);
// Holds the three signals back (true) or lets them through again (false).
void HoldSignals(bool hold);
// In a forked worker before its exec: the default actions back for the
// signals whose handler is ours (only calls safe after fork).
void RestoreDefaultSignals();
// The signal caught while watching (on Windows a console event), or 0.
int CaughtSignal();
// Ends the program as the signal caught would have.
[[noreturn]] void EndBySignal(int signal);

} // namespace morphhost
