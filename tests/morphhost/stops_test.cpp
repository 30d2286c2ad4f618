// Runs that are stopped: signals to the parent of a -j batch at random times
// (no worker goes on, no folder or temporary file is left, every output is
// its old or its whole new self), a worker killed outright and a parent
// killed outright, a signal that nohup made the program ignore, a signal
// during a write to a long path; and leftover temporary files told only
// when their process is gone, never a live one's (batches run many times).
#include <filesystem>
#include <random>

#include "fixture.h"

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#endif

using namespace mhtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::vector<std::string> Temporaries(const std::string &folder) {
    std::vector<std::string> found;
    for (const std::string &name : ListDir(folder))
        if (name.rfind(".morphhost-", 0) == 0) found.push_back(name);
    return found;
}

// `count` objects in/oN.lwo of `points` points each, with a 'SPOT' map "pose" on all.
std::vector<std::string> WriteBatch(const TempDir &dir, int count, uint32_t points) {
    LayerSpec layer{1, "big", {}, {}};
    MapValues pose{"SPOT", "pose", 3, {}};
    for (uint32_t i = 0; i < points; ++i) {
        layer.points.push_back({float(i), 1, 2});
        pose.values.push_back({i, {0, 0, 0}});
    }
    layer.maps.push_back(pose);
    const std::vector<uint8_t> bytes = BuildLwo2({layer});
    fs::create_directories(fs::u8path(dir.file("in")));
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back("in/o" + std::to_string(i) + ".lwo");
        WriteBytes(dir.file(names.back()), bytes);
    }
    return names;
}

// The arguments of a -j batch of `inputs` into out/ (its workers' files in
// tmp/); both folders made.
std::vector<std::string> BatchArgs(const TempDir &dir, const std::vector<std::string> &inputs, const char *jobs,
                                   std::vector<std::string> more = {}) {
    fs::create_directories(fs::u8path(dir.file("tmp")));
    fs::create_directories(fs::u8path(dir.file("out")));
    std::vector<std::string> args = {"run", "SetAbsMorphVal"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    args.insert(args.end(), {"--current-morph", "pose", "-j", jobs, "--output-dir", "out"});
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A batch of 8 small objects with -j 8, run 50 times over into the same
// folder: no run takes a worker's temporary file for a leftover.
TEST_F(MorphhostTest, BatchesInWorkersNeverTakeALiveFileForALeftover) {
    const std::vector<std::string> args = BatchArgs(dir, WriteBatch(dir, 8, 4), "8");
    for (int run = 0; run < 50; ++run) {
        Result r = Run(args);
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_FALSE(Has(r.err, "left by a morphhost run")) << "run " << run << ": " << r.err;
    }
    EXPECT_EQ(ListDir(dir.file("out")).size(), 8u);
    EXPECT_EQ(Temporaries(dir.file("out")), std::vector<std::string>{});
}

// A temporary file is a leftover when no process of its id started when it
// says: a live process's file is not one, a file of an id now reused by
// another process is, and so is one of the earlier form, without a start time.
TEST_F(MorphhostTest, LeftoversAreToldByProcessIdAndStartTime) {
    const unsigned long self = host::CurrentProcessId();
    const uint64_t started = host::ProcessStartTime(self);
    ASSERT_NE(started, 0u);
    const std::string live = ".morphhost-" + std::to_string(self) + "-" + std::to_string(started) + "-0.tmp";
    const std::string reused = ".morphhost-" + std::to_string(self) + "-" + std::to_string(started + 1) + "-0.tmp";
    const std::string older = ".morphhost-2147483646-7.tmp";
    for (const std::string &name : {live, reused, older}) WriteText(dir.file(name), "half an object");
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "-o", "out.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Two of the three, the first of them by name.
    EXPECT_TRUE(Has(r.err, "holds 2 temporary files left by a morphhost run that was killed (" +
                               std::min(older, reused) + ", ...)"))
        << r.err;
    for (const std::string &name : {live, reused, older}) EXPECT_TRUE(Exists(dir.file(name))) << name;
}

#ifndef _WIN32

struct Started {
    pid_t pid = -1;
    std::string err; // the file that takes its standard error
};

// Starts morphhost in `dir` with its temporary folder `tmp` (where a -j
// parent makes its jobs folder), standard output and error in files, and
// SIGHUP ignored when `ignoreHangUp` (as nohup starts a program).
Started Start(const TempDir &dir, const std::vector<std::string> &args, const std::string &tmp,
              bool ignoreHangUp = false) {
    static int counter = 0;
    Started started;
    started.err = dir.file("err" + std::to_string(counter++) + ".txt");
    const std::string program = MorphhostProgram();
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(program.c_str()));
    for (const std::string &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    started.pid = fork();
    if (started.pid == 0) {
        const int err = open(started.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int out = open("/dev/null", O_WRONLY);
        if (err < 0 || out < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(dir.path().c_str()) != 0 ||
            setenv("TMPDIR", tmp.c_str(), 1) != 0)
            _exit(127);
        if (ignoreHangUp) signal(SIGHUP, SIG_IGN);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return started;
}

// Waits at most `seconds` for the process; its wait status, or -1 (the
// process is then killed) when it did not end in time.
int WaitFor(pid_t pid, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid) return status;
        if (ended < 0) return -1;
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The processes whose working folder is `folder` (the test's workers).
std::vector<pid_t> ProcessesIn(const std::string &folder) {
    std::vector<pid_t> found;
    const fs::path wanted = fs::canonical(folder);
    std::error_code error;
    for (fs::directory_iterator it("/proc", error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code gone;
        const fs::path cwd = fs::read_symlink(it->path() / "cwd", gone);
        if (!gone && cwd == wanted) found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

// Waits (a few seconds at most) until `folder` holds a temporary file; its name, or "".
std::string WaitForTemporary(const std::string &folder, pid_t running) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < until) {
        const std::vector<std::string> found = Temporaries(folder);
        if (!found.empty()) return found.front();
        // Ended first: not reaped here, so that its status can still be had.
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(running), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == running)
            return "";
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return "";
}

// Waits until a worker is seen writing into `folder`; the name of the
// output it writes (the one object of its -j process, read from its command
// line), or "".
std::string WaitForOutputBeingWritten(const std::string &folder, pid_t parent) {
    const std::string temporary = WaitForTemporary(folder, parent);
    host::TemporaryName name;
    if (temporary.empty() || !host::IsTemporaryName(temporary, name)) return "";
    const std::vector<uint8_t> bytes = ReadBytes("/proc/" + std::to_string(name.pid) + "/cmdline");
    const std::string line(bytes.begin(), bytes.end());
    // The last argument: its object, "in/oN.lwo".
    const std::size_t end = line.size() && line.back() == '\0' ? line.size() - 1 : line.size();
    const std::size_t begin = line.rfind('\0', end ? end - 1 : 0);
    const std::string object = line.substr(begin == std::string::npos ? 0 : begin + 1, end - (begin + 1));
    return object.rfind("in/", 0) == 0 ? object.substr(3) : "";
}

std::string ReadText(const std::string &path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// SIGINT, SIGTERM and SIGHUP to the parent of a -j batch of large objects,
// at random times: it ends by that signal once its workers have; none goes
// on, the jobs folder and every temporary file are gone, and each output is
// the old file or the whole new one, and stays so.
TEST_F(MorphhostTest, SignalsToABatchParentStopEveryWorker) {
    const std::vector<std::string> inputs = WriteBatch(dir, 12, 200000);
    fs::create_directories(fs::u8path(dir.file("tmp")));
    // The whole new output, and an old one in place of each before every trial.
    Result one = Run({"run", "SetAbsMorphVal", inputs[0], "--current-morph", "pose", "-o", "new.lwo"});
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<uint8_t> whole = ReadBytes(dir.file("new.lwo")), old = original;
    const std::vector<std::string> args = BatchArgs(dir, inputs, "4");
    std::mt19937 random(20270104);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    int stopped = 0;
    for (int trial = 0; trial < 9; ++trial) {
        const int signal = signals[trial % 3];
        fs::create_directories(fs::u8path(dir.file("out")));
        for (std::size_t i = 0; i < inputs.size(); ++i) WriteBytes(dir.file("out/o" + std::to_string(i) + ".lwo"), old);
        Started parent = Start(dir, args, dir.file("tmp"));
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 1500));
        kill(parent.pid, signal);
        const int status = WaitFor(parent.pid, 120);
        ASSERT_NE(status, -1) << "the parent did not end; " << ReadText(parent.err);
        const bool bySignal = WIFSIGNALED(status) && WTERMSIG(status) == signal;
        EXPECT_TRUE(bySignal || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "signal " << signal << ": " << status << "; " << ReadText(parent.err);
        if (bySignal) ++stopped;
        EXPECT_EQ(ProcessesIn(dir.path()), std::vector<pid_t>{}) << "signal " << signal;
        EXPECT_EQ(ListDir(dir.file("tmp")), std::vector<std::string>{}) << "signal " << signal;
        std::vector<std::vector<uint8_t>> seen;
        for (int look = 0; look < 2; ++look) {
            if (look == 1) std::this_thread::sleep_for(std::chrono::milliseconds(300));
            EXPECT_EQ(ListDir(dir.file("out")).size(), inputs.size()) << "signal " << signal;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const std::vector<uint8_t> bytes = ReadBytes(dir.file("out/o" + std::to_string(i) + ".lwo"));
                EXPECT_TRUE(bytes == old || bytes == whole) << "output " << i << ", signal " << signal;
                if (look == 0) seen.push_back(bytes);
                else EXPECT_TRUE(bytes == seen[i]) << "output " << i << " changed after the parent ended";
            }
        }
        fs::remove_all(fs::u8path(dir.file("out")));
    }
    EXPECT_GT(stopped, 0) << "no signal met a running batch";

    // A signal sent while a worker writes reaches that worker: its write
    // stops and its output stays the old one (larger objects, tried a few
    // times: on a busy machine a write may end between its being seen and
    // the signal).
    const std::vector<std::string> large = WriteBatch(dir, 4, 800000);
    const std::vector<std::string> largeArgs = BatchArgs(dir, large, "2");
    bool stoppedAWrite = false;
    for (int trial = 0; trial < 5 && !stoppedAWrite; ++trial) {
        fs::create_directories(fs::u8path(dir.file("out")));
        for (std::size_t i = 0; i < large.size(); ++i) WriteBytes(dir.file("out/o" + std::to_string(i) + ".lwo"), old);
        Started parent = Start(dir, largeArgs, dir.file("tmp"));
        const std::string seen = WaitForOutputBeingWritten(dir.file("out"), parent.pid);
        if (!seen.empty()) kill(parent.pid, SIGTERM);
        const int status = WaitFor(parent.pid, 120);
        ASSERT_NE(status, -1) << ReadText(parent.err);
        if (!seen.empty()) stoppedAWrite = ReadBytes(dir.file("out/" + seen)) == old;
        EXPECT_EQ(Temporaries(dir.file("out")), std::vector<std::string>{});
        fs::remove_all(fs::u8path(dir.file("out")));
    }
    EXPECT_TRUE(stoppedAWrite) << "a worker writing when its parent was signalled finished its write";
}

// A worker killed outright fails its object (status 3, not written), and
// the parent removes the temporary file it was writing, and nothing else:
// not a file of another process that had the worker's id (another start
// time in its name), nor a link put at a name of the worker's own.
TEST_F(MorphhostTest, AWorkerKilledOutrightFailsItsObjectAndLeavesNoFile) {
    const std::vector<std::string> inputs = WriteBatch(dir, 3, 400000);
    const std::vector<std::string> args = BatchArgs(dir, inputs, "3", {"--report", "r.json"});
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
        Started parent = Start(dir, args, dir.file("tmp"));
        const std::string temporary = WaitForTemporary(dir.file("out"), parent.pid);
        host::TemporaryName name;
        std::vector<std::string> planted;
        if (!temporary.empty() && host::IsTemporaryName(temporary, name)) {
            const std::string id = ".morphhost-" + std::to_string(name.pid) + "-";
            planted = {id + std::to_string(name.start + 1) + "-0.tmp", id + std::to_string(name.start) + "-9999.tmp"};
            WriteText(dir.file("out/" + planted[0]), "another process's file");
            fs::create_symlink(fs::u8path(dir.file("in/o0.lwo")), fs::u8path(dir.file("out/" + planted[1])));
            killed = kill(static_cast<pid_t>(name.pid), SIGKILL) == 0;
        }
        const int status = WaitFor(parent.pid, 120);
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << status << "; " << ReadText(parent.err);
        if (!killed) {
            fs::remove_all(fs::u8path(dir.file("out")));
            fs::create_directories(fs::u8path(dir.file("out")));
            continue;
        }
        EXPECT_EQ(WEXITSTATUS(status), 3) << ReadText(parent.err);
        EXPECT_TRUE(Has(ReadText(parent.err), "the worker process ended by signal 9")) << ReadText(parent.err);
        std::sort(planted.begin(), planted.end());
        EXPECT_EQ(Temporaries(dir.file("out")), planted);
        EXPECT_EQ(ListDir(dir.file("out")).size(), 4u);
        const Json report = ReadReport(dir.file("r.json"));
        EXPECT_EQ(report["exitStatus"].number, 3);
        EXPECT_EQ(report["written"].number, 2);
    }
    EXPECT_TRUE(killed) << "no worker was met writing";
    EXPECT_EQ(ListDir(dir.file("tmp")), std::vector<std::string>{});
}

// A parent killed outright takes its workers with it: each stops (and
// removes what it was writing) instead of going on alone.
TEST_F(MorphhostTest, WorkersEndWithTheirParent) {
    const std::vector<std::string> inputs = WriteBatch(dir, 8, 800000);
    const std::vector<std::string> args = BatchArgs(dir, inputs, "4");
    // The worker seen writing stops before its output is in place (tried a
    // few times: on a busy machine a write may end between its being seen
    // and the kill).
    bool stoppedAWrite = false;
    for (int trial = 0; trial < 5 && !stoppedAWrite; ++trial) {
        fs::remove_all(fs::u8path(dir.file("out")));
        fs::create_directories(fs::u8path(dir.file("out")));
        Started parent = Start(dir, args, dir.file("tmp"));
        const std::string seen = WaitForOutputBeingWritten(dir.file("out"), parent.pid);
        kill(parent.pid, SIGKILL);
        WaitFor(parent.pid, 30);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!ProcessesIn(dir.path()).empty() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(ProcessesIn(dir.path()), std::vector<pid_t>{});
        EXPECT_LT(ListDir(dir.file("out")).size(), inputs.size());
        EXPECT_EQ(Temporaries(dir.file("out")), std::vector<std::string>{});
        stoppedAWrite = !seen.empty() && !Exists(dir.file("out/" + seen));
    }
    EXPECT_TRUE(stoppedAWrite) << "a worker went on with its write after its parent was killed";
    // The parent killed outright leaves its jobs folder; nothing else.
    for (const std::string &name : ListDir(dir.file("tmp"))) fs::remove_all(fs::u8path(dir.file("tmp/" + name)));
}

// A signal ignored when the program started (nohup) is not caught: the
// write it meets goes on to the end.
TEST_F(MorphhostTest, AHangUpThatNohupIgnoresDoesNotStopAWrite) {
    const std::vector<std::string> inputs = WriteBatch(dir, 1, 400000);
    bool met = false;
    for (int attempt = 0; attempt < 5 && !met; ++attempt) {
        fs::remove(fs::u8path(dir.file("out.lwo")));
        Started run =
            Start(dir, {"run", "SetAbsMorphVal", inputs[0], "--current-morph", "pose", "-o", "out.lwo"}, dir.path(), true);
        if (WaitForTemporary(dir.path(), run.pid).empty()) continue;
        met = kill(run.pid, SIGHUP) == 0;
        const int status = WaitFor(run.pid, 60);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "; " << ReadText(run.err);
        EXPECT_TRUE(Exists(dir.file("out.lwo")));
    }
    EXPECT_TRUE(met) << "the signal never met a write";
}

// A signal during a write to a long path removes the temporary file: its
// path is kept for the handler whatever its length.
TEST_F(MorphhostTest, ASignalDuringAWriteToALongPathLeavesNoFile) {
    const std::vector<std::string> inputs = WriteBatch(dir, 1, 400000);
    const std::string folder = dir.file(std::string(120, 'f'));
    fs::create_directories(fs::u8path(folder));
    bool met = false;
    for (int attempt = 0; attempt < 5 && !met; ++attempt) {
        Started run = Start(dir,
                            {"run", "SetAbsMorphVal", inputs[0], "--current-morph", "pose", "-o",
                             std::string(120, 'f') + "/out.lwo"},
                            dir.path());
        if (WaitForTemporary(folder, run.pid).empty()) continue;
        met = kill(run.pid, SIGTERM) == 0;
        const int status = WaitFor(run.pid, 60);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
        EXPECT_EQ(Temporaries(folder), std::vector<std::string>{});
    }
    EXPECT_TRUE(met) << "the signal never met a write";
}

#endif

} // namespace
