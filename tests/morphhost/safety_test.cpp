// What morphhost must never do with files and inputs: write through a second,
// predictable temporary file; take two names of one file for two outputs;
// report a failure without saying what it did write; pass infinities on as
// success; pass a script that nothing used; read a huge non-object file
// whole; leave its temporary file behind when interrupted; write binary data
// to a terminal. Full disks are private tmpfs mounts in a mount namespace of
// the test's own, skipped where one cannot be made.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "fixture.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace mhtest;
namespace fs = std::filesystem;

namespace {

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

const std::vector<std::string> kSetPose = {"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "--select", "0"};

std::vector<std::string> SetPose(std::vector<std::string> rest) {
    std::vector<std::string> args = kSetPose;
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

std::vector<std::string> Leftovers(const std::string &folder) {
    std::vector<std::string> found;
    for (const std::string &name : ListDir(folder))
        if (name.rfind(".morphhost-", 0) == 0) found.push_back(name);
    return found;
}

#ifndef _WIN32
struct ShellResult {
    int status = -1; // the shell's exit status
    std::string out; // standard output and error
};

// Runs a shell script (paths in it in single quotes) and gathers what it printed.
ShellResult Shell(const std::string &script) {
    ShellResult result;
    std::FILE *pipe = popen(("(" + script + ") 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string Q(const std::string &text) { return "'" + text + "'"; }

// Runs `script` in a mount namespace of its own with a small tmpfs mounted
// at FULL (a folder of the test's own) and filled to the last page, which is
// freed again when `onePageFree` is set; nothing of it is seen outside.
// Status 77: no namespace or tmpfs could be made here.
ShellResult OnFullDisk(const std::string &folder, const std::string &script, bool onePageFree) {
    const std::string full = folder + "/full";
    fs::create_directories(full);
    const std::string setup = "mount -t tmpfs -o size=128k,mode=0777 morphhost-test " + Q(full) + " || exit 77; " +
                              "head -c 4096 /dev/zero > " + Q(full + "/page") + "; " + "cat /dev/zero > " +
                              Q(full + "/fill") + " 2>/dev/null; " + (onePageFree ? "rm " + Q(full + "/page") + "; " : "") +
                              "cd " + Q(folder) + " && FULL=" + Q(full) + " M=" + Q(MorphhostProgram()) + "; " + script;
    std::string escaped;
    for (char c : setup) escaped += c == '\'' ? std::string("'\\''") : std::string(1, c);
    const std::string unshare = geteuid() == 0 ? "unshare -m" : "unshare -rm";
    return Shell(unshare + " sh -c '" + escaped + "'");
}
#endif

// --- One temporary file, made exclusively --------------------------------

#ifndef _WIN32
// The whole write opens one new file: the temporary file, created with
// O_EXCL and O_NOFOLLOW (so that a link or a FIFO planted at its name is
// never followed); no writer of a format opens a second one of its own.
TEST_F(MorphhostTest, AnObjectIsWrittenThroughOneExclusiveTemporaryFile) {
    if (Shell("strace -V").status != 0) GTEST_SKIP() << "strace is not installed";
    // LeakSanitizer cannot work under a tracer.
    const ShellResult r = Shell("cd " + Q(dir.path()) + " && ASAN_OPTIONS=detect_leaks=0 strace -f -e trace=open,openat,creat -o trace.txt " +
                                Q(MorphhostProgram()) +
                                " run SetAbsMorphVal obj.lwo --current-morph pose --select 0 -o out.lwo");
    if (Has(r.out, "PTRACE") || Has(r.out, "Operation not permitted")) GTEST_SKIP() << "no ptrace here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> bytes = ReadBytes(dir.file("trace.txt"));
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> created;
    std::stringstream trace(text);
    for (std::string line; std::getline(trace, line);)
        if (Has(line, "O_CREAT")) created.push_back(line);
    ASSERT_EQ(created.size(), 1u) << text;
    EXPECT_TRUE(Has(created[0], ".morphhost-") && Has(created[0], "O_EXCL") && Has(created[0], "O_NOFOLLOW"))
        << created[0];
    EXPECT_EQ(ReadObject(dir.file("out.lwo")).object.pointCount(), 6u);
}

// The rename that puts the file in place is made lasting by flushing the
// folder that holds it (not the file's path, which is no folder).
TEST_F(MorphhostTest, TheFolderIsFlushedAfterTheRename) {
    if (Shell("strace -V").status != 0) GTEST_SKIP() << "strace is not installed";
    fs::create_directories(dir.file("out"));
    const ShellResult r = Shell("cd " + Q(dir.path()) +
                                " && ASAN_OPTIONS=detect_leaks=0 strace -e trace=rename,openat,fsync -o trace.txt " +
                                Q(MorphhostProgram()) +
                                " run SetAbsMorphVal obj.lwo --current-morph pose --select 0 -o out/new.lwo");
    if (Has(r.out, "PTRACE") || Has(r.out, "Operation not permitted")) GTEST_SKIP() << "no ptrace here: " << r.out;
    ASSERT_EQ(r.status, 0) << r.out;
    const std::vector<uint8_t> bytes = ReadBytes(dir.file("trace.txt"));
    std::stringstream trace(std::string(bytes.begin(), bytes.end()));
    std::vector<std::string> after; // the calls after the rename
    for (std::string line; std::getline(trace, line);)
        if (!after.empty() || (Has(line, "rename(") && Has(line, "\"out/new.lwo\")"))) after.push_back(line);
    ASSERT_GE(after.size(), 3u) << std::string(bytes.begin(), bytes.end());
    EXPECT_TRUE(Has(after[1], "openat(AT_FDCWD, \"out\", O_RDONLY|O_CLOEXEC|O_DIRECTORY) = ")) << after[1];
    const std::string fd = after[1].substr(after[1].rfind("= ") + 2);
    // strace pads the result to a column.
    EXPECT_TRUE(after[2].rfind("fsync(" + fd + ")", 0) == 0 && Has(after[2], "= 0")) << after[2];
}
#endif

#ifndef _WIN32
// Links planted at every name a temporary file of the run could take (the
// process id is known before the program starts: exec keeps it) lead to a
// file of someone else's, and a FIFO stands at another; the write goes past
// them and never through them.
TEST_F(MorphhostTest, PlantedLinksAtTemporaryNamesAreNeverFollowed) {
    WriteText(dir.file("victim.txt"), "not yours");
    const std::string program = MorphhostProgram();
    pid_t child = fork();
    if (child == 0) {
        // The names carry the process's start time, which exec keeps too.
        const std::string pid = std::to_string(getpid());
        const std::string name = pid + "-" + std::to_string(host::ProcessStartTime(host::CurrentProcessId()));
        for (const std::string &planted :
             {".morphhost-" + name + "-0.tmp", ".morphhost-" + name + "-0.tmp.tmp-" + pid + "-1",
              ".morphhost-" + name + "-1.tmp.tmp-" + pid + "-1"})
            if (symlink("victim.txt", (dir.path() + "/" + planted).c_str()) != 0) _exit(126);
        // A FIFO at the next name would hang a writer that opened it.
        if (mkfifo((dir.path() + "/.morphhost-" + name + "-1.tmp").c_str(), 0600) != 0) _exit(126);
        if (chdir(dir.path().c_str()) != 0 || !freopen("/dev/null", "w", stderr)) _exit(127);
        execl(program.c_str(), program.c_str(), "run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose",
              "--select", "0", "-o", "out.lwo", static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadBytes(dir.file("victim.txt")), std::vector<uint8_t>({'n', 'o', 't', ' ', 'y', 'o', 'u', 'r', 's'}));
    EXPECT_EQ(ReadObject(dir.file("out.lwo")).object.pointCount(), 6u);
    EXPECT_EQ(Leftovers(dir.path()).size(), 4u) << "the planted links and the FIFO are left as they were";
}
#endif

// --- Outputs told apart by identity --------------------------------------

// Two names of one file are one target: through a linked folder on Linux,
// in another case on Windows. They are refused before anything runs.
TEST_F(MorphhostTest, AliasesOfOneFileAreRefusedBeforeAnythingRuns) {
    fs::create_directories(dir.file("d1"));
    fs::create_directories(dir.file("x"));
    fs::create_directories(dir.file("y"));
    WriteBytes(dir.file("d1/obj.lwo"), original);
    WriteBytes(dir.file("x/S.lwo"), original);
    WriteBytes(dir.file("y/s.lwo"), original);
    struct Case {
        std::vector<std::string> args;
        std::string refusal;
    };
    std::vector<Case> cases;
#ifdef _WIN32
    cases.push_back({SetPose({"-o", "oo.lwo", "--report", "OO.lwo"}), "report 'OO.lwo' is also an object file"});
    cases.push_back({{"run", "SetAbsMorphVal", "x\\S.lwo", "y\\s.lwo", "--current-morph", "pose", "--output-dir", "out"},
                     "would both be written to"});
    cases.push_back({{"run", "SetAbsMorphVal", "OBJ.LWO", "--current-morph", "pose", "--output-dir", "."},
                     "is the input"});
#else
    fs::create_directory_symlink("d1", dir.file("d2"));
    cases.push_back({SetPose({"-o", "d1/x.lwo", "--report", "d2/x.lwo"}), "report 'd2/x.lwo' is also an object file"});
    cases.push_back({{"run", "SetAbsMorphVal", "d1/obj.lwo", "--current-morph", "pose", "--output-dir", "d2"},
                     "is the input 'd1/obj.lwo'"});
    cases.push_back({{"run", "SetAbsMorphVal", "d1/obj.lwo", "--current-morph", "pose", "-o", "out.lwo", "--report",
                      "d2/obj.lwo"},
                     "report 'd2/obj.lwo' is also an object file"});
    cases.push_back({{"run", "SetAbsMorphVal", "obj.lwo", "d1/obj.lwo", "--current-morph", "pose", "--output-dir",
                      "d2"},
                     "is the input"});
#endif
    // A session's saves, and its report, are told apart the same way.
#ifdef _WIN32
    WriteText(dir.file("x/session.txt"), "load obj.lwo\nsave oo.lwo\nsave OO.lwo\n");
    WriteText(dir.file("y/session.txt"), "load obj.lwo\nsave x/o.lwo\n");
    const std::string reportAlias = "X/O.lwo";
#else
    WriteText(dir.file("x/session.txt"), "load obj.lwo\nsave d1/x.lwo\nsave d2/x.lwo\n");
    WriteText(dir.file("y/session.txt"), "load obj.lwo\nsave d1/o.lwo\n");
    const std::string reportAlias = "d2/o.lwo";
#endif
    cases.push_back({{"session", "x/session.txt"}, "name one file"});
    cases.push_back({{"session", "y/session.txt", "--report", reportAlias}, "is also a saved object"});
    for (const Case &c : cases) {
        const std::vector<std::string> before = ListDir(dir.path());
        Result r = Run(c.args);
        EXPECT_EQ(r.status, 3) << c.refusal << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.refusal)) << r.err;
        EXPECT_EQ(ListDir(dir.path()), before) << c.refusal;
        EXPECT_EQ(ListDir(dir.file("d1")), std::vector<std::string>{"obj.lwo"}) << c.refusal;
        EXPECT_EQ(ReadBytes(dir.file("d1/obj.lwo")), original);
    }
}

// --- What a failed run wrote ---------------------------------------------

#ifndef _WIN32
// On a full disk each output is whole or absent, and the run says which were
// written: the object but not the report, the first save of a session but
// not the second, so many bytes of a stream; with the system's reason.
TEST_F(MorphhostTest, AFullDiskSaysWhatWasWritten) {
    WriteBytes(dir.file("sample.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    WriteText(dir.file("session.txt"), "load obj.lwo\nsave " + dir.file("full/a.lwo") + "\nsave " +
                                           dir.file("full/b.lwo") + "\n");
    const std::string script =
        "$M run SetAbsMorphVal obj.lwo --current-morph pose -o $FULL/out.lwo --report $FULL/report.json; echo run=$?; "
        "ls -A $FULL; rm -f $FULL/out.lwo; "
        "$M session session.txt; echo session=$?; ls -A $FULL; rm -f $FULL/a.lwo; "
        "$M run SetAbsMorphVal sample.lwo --current-morph Tall -o - > $FULL/stream; echo stream=$?";
    const ShellResult r = OnFullDisk(dir.path(), script, true);
    if (r.status == 77) GTEST_SKIP() << "no private tmpfs here: " << r.out;
    // The run: its object in place, its report not, and no temporary file.
    EXPECT_TRUE(Has(r.out, "cannot write '" + dir.file("full/report.json") + "': No space left on device")) << r.out;
    EXPECT_TRUE(Has(r.out, "'" + dir.file("full/out.lwo") + "' was written; the report")) << r.out;
    EXPECT_TRUE(Has(r.out, "run=3\nfill\nout.lwo\n")) << r.out;
    // The session: the first save in place and named, the second not.
    EXPECT_TRUE(Has(r.out, "written: '" + dir.file("full/a.lwo") + "'; not written: '" + dir.file("full/b.lwo") + "'"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "session=3\na.lwo\nfill\n")) << r.out;
    // The stream: one page of the object went out, and the run says so.
    EXPECT_TRUE(Has(r.out, "cannot write standard output: No space left on device (4096 of "))
        << r.out;
    EXPECT_TRUE(Has(r.out, "what was written to standard output is incomplete\nstream=3")) << r.out;
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}
#endif

// --- Numbers that are not finite -----------------------------------------

// A finite field value that makes a position or a map value overflow fails
// the run, naming the point and the map; nothing is written.
TEST_F(MorphhostTest, RunsThatMakeInfinitiesFail) {
    WriteBytes(dir.file("sample.lwo"), ReadBytes(MORPHTOOLS_SOURCE_DIR "/examples/sample.lwo"));
    struct Case {
        std::string command, panel, named;
    };
    const Case cases[] = {
        {"Ruzera_Vazar", "set map \"Tall\"; set angle 1e308; set shape on; accept", "point 0 of layer 1 was moved to ("},
        {"Ruzera_Vazar", "set map \"Tall\"; set angle 1e308; accept", "map SPOT \"Tall\", holds ("},
        {"Scale_Morph", "set map \"Wave\"; set scale 1e308; accept", "map MORF \"Wave\", holds (0, inf, 0)"},
        {"MorphModAnyAxis", "set map \"Wave\"; set operation multi; set factor-y 1e308; accept",
         "map MORF \"Wave\", holds (0, inf, 0)"},
        {"MorphModAnyAxis", "set map \"Wave\"; set operation multi; set factor-y -1e308; accept",
         "map MORF \"Wave\", holds (0, -inf, 0)"},
    };
    for (const Case &c : cases) {
        Result r = Run({"run", c.command, "sample.lwo", "--select", "all", "--panel", c.panel, "-o", "out.lwo",
                        "--report", "report.json"});
        EXPECT_EQ(r.status, 3) << c.panel << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.command + " made a number that is not finite")) << r.err;
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo"))) << c.panel;
        EXPECT_FALSE(ReadReport(dir.file("report.json"))["objects"][0]["written"].flag);
    }
    // A large value that stays finite is written.
    Result r = Run({"run", "Scale_Morph", "sample.lwo", "--panel", "set map \"Wave\"; set scale 1e30; accept", "-o",
                    "out.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Exists(dir.file("out.lwo")));
}

// The check is per value: a value that was not finite as read is not blamed
// on the run (and is noted), but it exempts nothing else of its map or layer.
TEST_F(MorphhostTest, ANonFiniteValueAsReadExemptsOnlyItself) {
    const float nan = std::nanf("");
    // A relative map with NaN at point 0; points 1 and 2 at (0, 0, 3e38),
    // with point 0's position NaN in z.
    LayerSpec layer{1, "l", {{0, 0, nan}, {1, 0, 3e38f}, {2, 0, 3e38f}}, {}};
    layer.maps.push_back({"MORF", "M", 3, {{0, {nan, 0, 0}}, {1, {1, 1, 1}}, {2, {0, 0, 3e38f}}}});
    const float inf = std::numeric_limits<float>::infinity();
    layer.maps.push_back({"MORF", "I", 3, {{1, {inf, -inf, 1}}}});
    WriteBytes(dir.file("nan.lwo"), BuildLwo2({layer}));
    // values --format json tells NaN and the infinities apart, as strings.
    Result values = Run({"values", "nan.lwo", "I", "--format", "json", "--select", "0-1"});
    EXPECT_EQ(values.status, 0) << values.err;
    EXPECT_TRUE(Has(values.out, "{\"point\":0,\"layer\":1,\"base\":[0,0,\"nan\"],\"value\":null}")) << values.out;
    EXPECT_TRUE(Has(values.out, "\"value\":[\"inf\",\"-inf\",1]}")) << values.out;
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        // Point 1 overflows in every axis.
        {{"run", "scale", "nan.lwo", "--map", "M", "--scale", "1e308", "--preset", "zero"},
         "point 1 of layer 1, map MORF \"M\", holds (inf, inf, inf)"},
        // Point 2 moves to an infinite z alone.
        {{"run", "apply", "nan.lwo", "--mode", "relative", "--slot1", "M", "--pct1", "200", "--select", "2"},
         "point 2 of layer 1 was moved to (2, 0, inf)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.lwo"});
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo")));
    }
    // Without an overflow the NaN read is kept, told, and the object written.
    Result r = Run({"run", "scale", "nan.lwo", "--map", "M", "--scale", "2", "--preset", "zero", "--select", "0-1",
                    "-o", "out.lwo"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "1 value not finite as read, from point 0 of layer 1, map MORF \"M\", left so: not "
                           "blamed on the run"))
        << r.err;
    EXPECT_TRUE(Exists(dir.file("out.lwo")));
}

// --- Scripts --------------------------------------------------------------

// A script that nothing used (the panel could not be made, the command has
// none, or it stopped before it) fails; a script far beyond any panel is
// refused before its actions are made.
TEST_F(MorphhostTest, ScriptsThatNothingUsedOrThatAreHugeFail) {
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"run", "Dedud_Aviv", "obj.lwo", "--fail-panel-create", "1", "--panel", "accept"},
         "none of it was used: the command showed no panel"},
        {{"run", "Dedud_Aviv", "obj.lwo", "--fail-control-add", "1", "--panel", "accept"},
         "none of it was used: the command showed no panel"},
        {{"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "pose", "--panel", "accept"},
         "none of it was used: the command showed no panel"},
        {{"run", "SetAbsMorphVal", "obj.lwo", "--panel", "accept"},
         "the command showed no panel (it showed \"need sel AbsMorph\" first)"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.lwo"});
        Result r = Run(args);
        EXPECT_EQ(r.status, 3) << c.named << ": " << r.err;
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
        EXPECT_FALSE(Exists(dir.file("out.lwo"))) << c.named;
    }
    std::string many;
    for (int i = 0; i < 100001; ++i) many += "key a;";
    WriteText(dir.file("many.txt"), many);
    Result r = Run(SetPose({"--panel-file", "many.txt"}));
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(Has(r.err, "the panel script has more than 100000 actions")) << r.err;
    // A text input past 16 MiB is refused before it is read (a sparse file).
    { std::ofstream(fs::u8path(dir.file("huge.txt"))); }
    fs::resize_file(fs::u8path(dir.file("huge.txt")), (uint64_t(16) << 20) + 1);
    for (const std::vector<std::string> &args :
         {SetPose({"--panel-file", "huge.txt"}), std::vector<std::string>{"session", "huge.txt"}}) {
        r = Run(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_TRUE(Has(r.err, "'huge.txt' is larger than 16 MiB")) << r.err;
    }
}

// A file that is not an object is refused by its first bytes, before the
// rest is read: 4 GiB of zeros (a sparse file) as fast as a small one.
TEST_F(MorphhostTest, NonObjectFilesAreRefusedByTheirFirstBytes) {
    const std::string big = dir.file("zeros.bin");
    { std::ofstream(fs::u8path(big)); }
    std::error_code error;
    fs::resize_file(fs::u8path(big), uint64_t(4) << 30, error);
    if (error) GTEST_SKIP() << "no sparse file here: " << error.message();
    WriteText(dir.file("text.lwo"), "hello, world\n");
    struct Case {
        std::vector<std::string> args;
        std::string named;
        std::string stdinPath;
    };
    const Case cases[] = {
        {{"info", "zeros.bin"}, "cannot read 'zeros.bin': not an LWO2 object (it starts with bytes 00 00 00 00", ""},
        {{"run", "SetAbsMorphVal", "zeros.bin", "-o", "out.lwo"}, "not an LWO2 object", ""},
        {{"info", "text.lwo"}, "not an LWO2 object (it starts with bytes 68 65 6c 6c", ""},
        {{"info", "-"}, "cannot read standard input: not an LWO2 object (it starts with bytes 68 65 6c 6c", "text.lwo"},
    };
    for (const Case &c : cases) {
        Result r = Run(c.args, c.stdinPath.empty() ? "" : dir.file(c.stdinPath));
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(Has(r.err, c.named)) << r.err;
    }
    fs::remove(fs::u8path(big));
}

// --- Folders made only by runs that write ---------------------------------

TEST_F(MorphhostTest, RunsThatWriteNothingMakeNoFolders) {
    Result r = Run({"run", "SetAbsMorphVal", "obj.lwo", "--current-morph", "ghost", "--output-dir", "made"});
    EXPECT_EQ(r.status, 3) << r.err;
    r = Run({"run", "Dedud_Aviv", "obj.lwo", "--panel", "set nothing 1", "--panel-image", "pictures"});
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"obj.lwo"});
    r = Run({"run", "Dedud_Aviv", "obj.lwo", "--panel", "cancel", "--panel-image", "pictures", "--output-dir", "made"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"made", "obj.lwo", "pictures"}));
}

// --- Interruptions ---------------------------------------------------------

// A temporary file of a killed run (its process gone) beside a target is
// told of, and left alone.
TEST_F(MorphhostTest, LeftoversOfKilledRunsAreTold) {
    WriteText(dir.file(".morphhost-2147483646-0.tmp"), "half an object");
    Result r = Run(SetPose({"-o", "out.lwo"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "holds a temporary file left by a morphhost run that was killed "
                           "(.morphhost-2147483646-0.tmp); they are safe to delete"))
        << r.err;
    EXPECT_TRUE(Exists(dir.file(".morphhost-2147483646-0.tmp")));
}

#ifndef _WIN32
// SIGINT, SIGTERM and SIGHUP during a write remove the temporary file, and
// the program ends by the signal.
TEST_F(MorphhostTest, SignalsDuringAWriteRemoveTheTemporaryFile) {
    LayerSpec layer{1, "big", {}, {}};
    MapValues pose{"SPOT", "pose", 3, {}};
    const uint32_t points = 600000;
    for (uint32_t i = 0; i < points; ++i) {
        layer.points.push_back({float(i), 1, 2});
        pose.values.push_back({i, {0, 0, 0}});
    }
    layer.maps.push_back(pose);
    WriteBytes(dir.file("big.lwo"), BuildLwo2({layer}));
    const std::string program = MorphhostProgram();
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        bool caught = false;
        for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
            pid_t child = fork();
            if (child == 0) {
                if (chdir(dir.path().c_str()) != 0) _exit(127);
                freopen("/dev/null", "w", stderr);
                execl(program.c_str(), program.c_str(), "run", "SetAbsMorphVal", "big.lwo", "--current-morph", "pose",
                      "-o", "out.lwo", static_cast<char *>(nullptr));
                _exit(127);
            }
            // Sent once the temporary file is there, while it is written.
            for (;;) {
                int status = 0;
                if (waitpid(child, &status, WNOHANG) == child) break; // finished first: again
                if (!Leftovers(dir.path()).empty()) {
                    kill(child, signal);
                    waitpid(child, &status, 0);
                    caught = true;
                    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
                    break;
                }
            }
            EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{}) << "signal " << signal;
            fs::remove(dir.file("out.lwo"));
        }
        EXPECT_TRUE(caught) << "signal " << signal << " never met a write";
    }
}

// --- Standard output -------------------------------------------------------

// An object is not written to a terminal; /dev/stdout is standard output,
// whatever it is (a pipe, a file).
TEST_F(MorphhostTest, StandardOutputIsNeverATerminalForObjects) {
    Result expected = Run(SetPose({"-o", "expected.lwo"}));
    ASSERT_EQ(expected.status, 0) << expected.err;
    const std::vector<uint8_t> bytes = ReadBytes(dir.file("expected.lwo"));

    Result piped = Run(SetPose({"-o", "/dev/stdout"}));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(std::vector<uint8_t>(piped.out.begin(), piped.out.end()), bytes);
    const std::string command = Q(MorphhostProgram()) + " run SetAbsMorphVal obj.lwo --current-morph pose --select 0";
    ShellResult file = Shell("cd " + Q(dir.path()) + " && " + command + " -o /dev/stdout > stdout.lwo && " + command +
                             " -o /dev/stdout | cmp - expected.lwo");
    EXPECT_EQ(file.status, 0) << file.out;
    EXPECT_EQ(ReadBytes(dir.file("stdout.lwo")), bytes);

    if (Shell("script -V").status != 0) GTEST_SKIP() << "script is not installed";
    ShellResult terminal = Shell("cd " + Q(dir.path()) + " && script -qec " + Q(command + " -o -") + " /dev/null");
    EXPECT_EQ(terminal.status, 3) << terminal.out;
    EXPECT_TRUE(Has(terminal.out, "refusing to write binary data to a terminal; redirect it or give -o FILE"))
        << terminal.out;
    EXPECT_FALSE(Has(terminal.out, "FORM")) << terminal.out;
}
#endif

#ifdef _WIN32
// A target that another program holds open is refused with that said.
TEST_F(MorphhostTest, ATargetHeldByAnotherProgramIsNamedSo) {
    WriteText(dir.file("held.lwo"), "old");
    HANDLE held = CreateFileW(fs::u8path(dir.file("held.lwo")).wstring().c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    Result r = Run(SetPose({"-o", "held.lwo"}));
    CloseHandle(held);
    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(Has(r.err, "another program")) << r.err;
    EXPECT_EQ(Leftovers(dir.path()), std::vector<std::string>{});
}
#endif

} // namespace
