// Starting, waiting for and passing on the output of morphhost's worker
// processes, on Linux (posix_spawn) and on Windows (CreateProcessW).
#include "tools/morphhost/io/workers.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <system_error>

#include "tools/morphhost/cli.h"
#include "tools/morphhost/text/text.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char **environ;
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
    ~WorkFolder() {
        std::error_code error;
        fs::remove_all(path_, error);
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

Process Start(const std::vector<std::string> &args, const std::string &out, const std::string &err) {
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
        started = CreateProcessW(self, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        if (!started) startError = GetLastError();
    }
    CloseHandle(outFile);
    CloseHandle(errFile);
    if (!started) throw UsageError("cannot start a worker process (error " + std::to_string(startError) + ")");
    CloseHandle(process.hThread);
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

Process Start(const std::vector<std::string> &args, const std::string &out, const std::string &err) {
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) throw UsageError("cannot find morphhost's own file to start workers");
    self[length] = '\0';
    std::vector<char *> argv;
    argv.push_back(self);
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw UsageError(std::string("cannot start a worker process: ") + std::strerror(error));
    return pid;
}

std::size_t WaitForOne(const std::vector<Process> &running, WorkerResult &result) {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0 && errno == EINTR) continue;
        if (pid < 0) throw UsageError(std::string("lost track of the worker processes: ") + std::strerror(errno));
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

std::vector<WorkerResult> RunWorkers(const std::vector<std::string> &args, std::size_t count, int jobs) {
    WorkFolder folder;
    std::vector<WorkerResult> results(count);
    std::vector<Process> running;
    std::vector<std::size_t> objects; // the object of each running process
    std::vector<bool> done(count, false);
    std::size_t next = 0, shown = 0;
    auto showFinished = [&]() {
        for (; shown < count && done[shown]; ++shown) {
            PassOn(ReadAll(folder.file(shown, "out")), stdout);
            PassOn(ReadAll(folder.file(shown, "err")), stderr);
        }
    };
    try {
        while (shown < count) {
            while (next < count && running.size() < static_cast<std::size_t>(jobs)) {
                std::vector<std::string> workerArgs = args;
                workerArgs.insert(workerArgs.end(), {"--worker-object", std::to_string(next), "--worker-report",
                                                     folder.file(next, "json")});
                running.push_back(Start(workerArgs, folder.file(next, "out"), folder.file(next, "err")));
                objects.push_back(next);
                ++next;
            }
            if (running.empty()) break;
            WorkerResult result;
            const std::size_t index = WaitForOne(running, result);
            const std::size_t object = objects[index];
            result.reportPart = ReadAll(folder.file(object, "json"));
            results[object] = result;
            done[object] = true;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(index));
            objects.erase(objects.begin() + static_cast<std::ptrdiff_t>(index));
            showFinished();
        }
    } catch (...) {
        // The workers already started are waited for, so none outlives the run.
        WorkerResult ignored;
        while (!running.empty()) running.erase(running.begin() + static_cast<std::ptrdiff_t>(WaitForOne(running, ignored)));
        throw;
    }
    return results;
}

} // namespace morphhost
