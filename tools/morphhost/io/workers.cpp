// Starting, waiting for and passing on the output of morphhost's worker
// processes, on Linux (fork and exec) and on Windows (CreateProcessW, in a
// job object), and stopping them with their parent.
#include "tools/morphhost/io/workers.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <system_error>

#include "host/output_file.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/io/signals.h"
#include "tools/morphhost/text/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace morphhost {

namespace fs = std::filesystem;

namespace {

// A folder of our own for the workers' files, removed with everything in it.
class WorkFolder {
public:
    WorkFolder() {
        std::random_device random;
        const fs::path base = fs::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            char name[40];
            std::snprintf(name, sizeof name, "morphhost-jobs-%08x", static_cast<unsigned>(random()));
            std::error_code error;
            // Made exclusively: an existing folder of that name is never used.
            if (fs::create_directory(base / name, error)) {
                path_ = base / name;
                return;
            }
        }
        throw UsageError("cannot make a folder for the worker processes in " + EscapedLine(base.u8string()));
    }
    ~WorkFolder() { remove(); }
    void remove() {
        std::error_code error;
        if (!path_.empty()) fs::remove_all(path_, error);
        path_.clear();
    }
    std::string file(std::size_t object, const char *what) const {
        return (path_ / (std::to_string(object) + "." + what)).u8string();
    }

private:
    fs::path path_;
};

std::string ReadAll(const std::string &path) {
    std::ifstream in(fs::u8path(path), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PassOn(const std::string &text, std::FILE *stream) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

#ifdef _WIN32

using Process = HANDLE;

// A command line that the C runtime of the worker splits back into `args`.
std::wstring QuotedArgument(const std::wstring &arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE InheritableFile(const std::string &path) {
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &security, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw UsageError("cannot make the worker file " + EscapedLine(path));
    return file;
}

// The job object the workers are put in: closed by the system when the
// parent ends in any way, which ends every worker still in it.
HANDLE WorkersJob() {
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (!made) return made;
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        if (!SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            return HANDLE(nullptr);
        }
        return made;
    }();
    return job;
}

Process Start(const std::vector<std::string> &args, const std::string &out, const std::string &err, long &id) {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    if (length == 0 || length >= 32768) throw UsageError("cannot find morphhost's own file to start workers");
    std::wstring line = QuotedArgument(self);
    for (const std::string &arg : args) line += L" " + QuotedArgument(WideFromUtf8(arg));
    HANDLE outFile = InheritableFile(out), errFile = InheritableFile(err);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outFile;
    startup.hStdError = errFile;
    PROCESS_INFORMATION process{};
    // A start that fails at once is tried again a few times (seen now and
    // then on a loaded machine) before the batch is given up.
    BOOL started = FALSE;
    DWORD startError = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) Sleep(200 * attempt);
        // Started suspended, so that it runs only once it is in the job.
        started = CreateProcessW(self, &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                                 &process);
        if (!started) startError = GetLastError();
    }
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) throw UsageError("cannot start a worker process (error " + std::to_string(startError) + ")");
    // A system that cannot nest jobs leaves the worker outside one: it still
    // runs, and ends with its console's events.
    if (HANDLE job = WorkersJob()) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
    CloseHandle(process.hThread);
    id = static_cast<long>(process.dwProcessId);
    return process.hProcess;
}

// Waits for one of the processes; returns its index and sets its result.
std::size_t WaitForOne(const std::vector<Process> &running, WorkerResult &result) {
    const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, INFINITE);
    const std::size_t index = which - WAIT_OBJECT_0;
    if (index >= running.size()) throw UsageError("lost track of the worker processes");
    DWORD code = 3;
    GetExitCodeProcess(running[index], &code);
    CloseHandle(running[index]);
    result.status = code <= 3 ? static_cast<int>(code) : 3;
    if (code > 3) result.ended = "ended with code " + std::to_string(code);
    return index;
}

#else

using Process = pid_t;

// Forked and exec'd rather than spawned, so that the worker asks, before it
// runs, for SIGTERM when its parent dies (and ends at once when the parent
// is already gone). Called with the signals held back (HoldSignals); the
// worker starts with them let through, and with the parent's handlers gone.
Process Start(const std::vector<std::string> &args, const std::string &out, const std::string &err, long &id) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw UsageError("cannot find morphhost's own file to start workers");
    self[length] = '\0';
    std::vector<char *> argv;
    argv.push_back(self);
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    int report[2]; // the worker's exec error, if any; closed by a successful exec
    if (pipe2(report, O_CLOEXEC) != 0) throw UsageError(std::string("cannot start a worker process: ") + std::strerror(errno));
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        int error = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(3);
        const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (outFd < 0 || errFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0) {
            error = errno;
        } else {
            RestoreDefaultSignals();
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execv(self, argv.data());
            error = errno;
        }
        const ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        const int error = errno;
        close(report[0]);
        throw UsageError(std::string("cannot start a worker process: ") + std::strerror(error));
    }
    int error = 0;
    ssize_t got;
    do got = read(report[0], &error, sizeof error);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    if (got > 0) {
        waitpid(pid, nullptr, 0);
        throw UsageError(std::string("cannot start a worker process: ") + std::strerror(error));
    }
    id = static_cast<long>(pid);
    return pid;
}

// Waits for one of the processes; returns its index and sets its result.
// The process is forgotten by the signal handler before it is reaped, so
// that a signal is never passed on to a process id reused by another.
std::size_t WaitForOne(const std::vector<Process> &running, WorkerResult &result) {
    for (;;) {
        siginfo_t info{};
        if (waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) != 0) {
            if (errno == EINTR) continue;
            throw UsageError(std::string("lost track of the worker processes: ") + std::strerror(errno));
        }
        const pid_t pid = info.si_pid;
        HoldSignals(true);
        UnwatchWorker(pid);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        HoldSignals(false);
        for (std::size_t i = 0; i < running.size(); ++i) {
            if (running[i] != pid) continue;
            if (WIFEXITED(status)) {
                const int code = WEXITSTATUS(status);
                result.status = code <= 3 ? code : 3;
                if (code > 3) result.ended = "ended with code " + std::to_string(code);
            } else {
                result.status = 3;
                result.ended = "ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
            }
            return i;
        }
    }
}

#endif

} // namespace

std::vector<WorkerResult> RunWorkers(const WorkerArguments &argumentsOf,
                                     const std::function<std::vector<std::string>(std::size_t i)> &outputsOf,
                                     std::size_t count, int jobs) {
    WorkFolder folder;
    std::vector<WorkerResult> results(count);
    std::vector<Process> running;
    std::vector<std::size_t> objects; // the object of each running process
    std::vector<long> ids;            // and its process id
    std::vector<uint64_t> starts;     // and when it started, as its temporary files' names say
    std::vector<bool> done(count, false);
    std::size_t next = 0, shown = 0;
    auto showFinished = [&]() {
        for (; shown < count && done[shown]; ++shown) {
            PassOn(ReadAll(folder.file(shown, "out")), stdout);
            PassOn(ReadAll(folder.file(shown, "err")), stderr);
        }
    };
    // Waits for one worker; a worker that did not exit of itself leaves its
    // temporary file (if it was writing) for its parent to remove.
    auto waitForOne = [&]() {
        WorkerResult result;
        const std::size_t index = WaitForOne(running, result);
        const std::size_t object = objects[index];
        if (!result.ended.empty()) {
            std::vector<std::string> folders;
            for (const std::string &output : outputsOf(object)) folders.push_back(FolderOf(output));
            std::sort(folders.begin(), folders.end());
            folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
            for (const std::string &where : folders)
                RemoveTemporariesOf(where, static_cast<unsigned long>(ids[index]), starts[index]);
        }
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
        objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(index));
        ids.erase(ids.begin() + static_cast<std::ptrdiff_t>(index));
        starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(index));
        return std::make_pair(object, result);
    };
    BeginWatchingWorkers();
    try {
        while (shown < count) {
            // No worker is started once a signal came.
            while (next < count && running.size() < static_cast<std::size_t>(jobs) && !CaughtSignal()) {
                const std::vector<std::string> args = argumentsOf(next, folder.file(next, "json"));
                long id = 0;
                HoldSignals(true);
                try {
                    running.push_back(Start(args, folder.file(next, "out"), folder.file(next, "err"), id));
                } catch (...) {
                    HoldSignals(false);
                    throw;
                }
                WatchWorker(id);
                HoldSignals(false);
                objects.push_back(next);
                ids.push_back(id);
                // Read while the worker is ours to ask about (not yet
                // reaped on Linux, its handle open on Windows).
                starts.push_back(host::ProcessStartTime(static_cast<unsigned long>(id)));
                ++next;
            }
            if (running.empty()) break;
            const std::pair<std::size_t, WorkerResult> ended = waitForOne();
            WorkerResult result = ended.second;
            result.reportPart = ReadAll(folder.file(ended.first, "json"));
            results[ended.first] = result;
            done[ended.first] = true;
            if (!CaughtSignal()) showFinished();
        }
    } catch (...) {
        // The workers already started are waited for, so none outlives the run.
        while (!running.empty()) waitForOne();
        EndWatchingWorkers();
        throw;
    }
    const int signal = CaughtSignal();
    EndWatchingWorkers();
    if (signal) {
        // Every worker has ended and left nothing: the jobs folder goes, then
        // the program ends as the signal would have ended it.
        folder.remove();
        EndBySignal(signal);
    }
    return results;
}

} // namespace morphhost
