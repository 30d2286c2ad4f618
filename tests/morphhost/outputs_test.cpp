// Where morphhost reads and writes: standard streams for "-", devices and
// FIFOs written through and never renamed over, links kept, long names, and
// inputs that are not regular files.
#include <filesystem>

#include "fixture.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace mhtest;

namespace {

const std::vector<std::string> kSetPose = {"run", "SetAbsMorphVal", "--current-morph", "pose", "--select", "0"};

std::vector<std::string> SetPose(std::vector<std::string> rest) {
    std::vector<std::string> args = kSetPose;
    args.insert(args.end(), rest.begin(), rest.end());
    return args;
}

// "-" is standard output for the result (written directly, here a pipe) and
// standard input for an object: both give the bytes a file would hold.
TEST_F(MorphhostTest, StandardStreamsCarryTheSameBytesAsFiles) {
    Result file = Run(SetPose({"obj.lwo", "-o", "out.lwo"}));
    ASSERT_EQ(file.status, 0) << file.err;
    const std::vector<uint8_t> expected = ReadBytes(dir.file("out.lwo"));
    ASSERT_NE(expected, original);

    Result piped = Run(SetPose({"obj.lwo", "-o", "-"}));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(std::vector<uint8_t>(piped.out.begin(), piped.out.end()), expected);

    Result fromStdin = Run(SetPose({"-", "-o", "in-out.lwo"}), input);
    EXPECT_EQ(fromStdin.status, 0) << fromStdin.err;
    EXPECT_EQ(ReadBytes(dir.file("in-out.lwo")), expected);

    Result info = Run({"info", "-"}, input);
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("object: <stdin>\npoints: 6\n"), std::string::npos) << info.out;
#ifndef _WIN32
    info = Run({"info", "/dev/stdin"}, input);
    EXPECT_EQ(info.status, 0) << info.err;
#endif
    // Standard input cannot stand for two objects, nor the object share
    // standard output with the panels.
    for (const std::vector<std::string> &args :
         {SetPose({"-", "-", "--output-dir", "out"}), SetPose({"-", "--output-dir", "out"}),
          SetPose({"obj.lwo", "-o", "-", "--show-panels"})}) {
        Result r = Run(args, input);
        EXPECT_EQ(r.status, 3) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"in-out.lwo", "obj.lwo", "out.lwo"}));
}

// A target name of 244 bytes (a temporary name built from it would pass the
// file system's 255) is written, and no temporary file is left.
TEST_F(MorphhostTest, LongTargetNamesAreWritten) {
    const std::string name = std::string(240, 'n') + ".lwo";
    Result r = Run(SetPose({"obj.lwo", "-o", name}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{name, "obj.lwo"}));
    EXPECT_EQ(ReadObject(dir.file(name)).object.pointCount(), 6u);
}

TEST_F(MorphhostTest, FoldersAreNotReadAsObjectsOrScripts) {
    std::filesystem::create_directory(dir.file("folder"));
    Result r = Run({"info", "obj.lwo", "folder"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.out.find("points: 6"), std::string::npos) << "the readable object is still shown";
    EXPECT_NE(r.err.find("'folder' is a folder"), std::string::npos) << r.err;
    r = Run({"session", "folder"});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("script 'folder' is a folder"), std::string::npos) << r.err;
    r = Run({"info", "missing.lwo"});
    EXPECT_NE(r.err.find("cannot read 'missing.lwo': No such file or directory"), std::string::npos) << r.err;
}

#ifndef _WIN32
// Devices and FIFOs are written through, never renamed over; a link to a
// regular file keeps being a link, and the file it points to is replaced.
TEST_F(MorphhostTest, NonRegularTargetsAreWrittenThroughAndLinksKept) {
    std::filesystem::create_symlink("/dev/null", dir.file("null-link"));
    for (const char *target : {"/dev/null", "null-link"}) {
        Result r = Run(SetPose({"obj.lwo", "-o", target}));
        EXPECT_EQ(r.status, 0) << target << ": " << r.err;
    }
    struct stat device;
    ASSERT_EQ(stat("/dev/null", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode)) << "/dev/null was replaced";
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("null-link")));

    WriteText(dir.file("real.lwo"), "old");
    chmod(dir.file("real.lwo").c_str(), 0640);
    std::filesystem::create_symlink("real.lwo", dir.file("link.lwo"));
    Result r = Run(SetPose({"obj.lwo", "-o", "link.lwo"}));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.lwo")));
    EXPECT_EQ(ReadObject(dir.file("real.lwo")).object.pointCount(), 6u);
    struct stat replaced;
    ASSERT_EQ(stat(dir.file("real.lwo").c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 0777, 0640u) << "the replaced file keeps its permissions";

    // A link to nothing is not written through.
    std::filesystem::create_symlink("nowhere/x.lwo", dir.file("dangling.lwo"));
    r = Run(SetPose({"obj.lwo", "-o", "dangling.lwo"}));
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("'dangling.lwo' is a symbolic link to a missing file"), std::string::npos) << r.err;
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"dangling.lwo", "link.lwo", "null-link", "obj.lwo",
                                                             "real.lwo"}));
}

// A FIFO given as an object is refused at once (opening it would wait for a
// writer); streams are read through "-".
TEST_F(MorphhostTest, FifosAreRefusedAsInputs) {
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"info", "fifo"}, SetPose({"fifo", "-o", "out.lwo"}),
          std::vector<std::string>{"session", "fifo"}}) {
        Result r = Run(args);
        EXPECT_EQ(r.status, 3);
        EXPECT_NE(r.err.find("'fifo' is a FIFO; give - to read standard input"), std::string::npos) << r.err;
    }
}
#endif

} // namespace

namespace {

// The commands find the current object by its name: an object read from a
// file is known by its file name, one from standard input by a reference
// name, as an unsaved object is; both runs write the same bytes.
TEST_F(MorphhostTest, ObjectsFromFilesAndStandardInputAreFoundByTheCommands) {
    const std::string panel = "set 0x8002 \"smile\"; set 0x8008 0.5; accept";
    Result file = Run({"run", "Scale_Morph", "obj.lwo", "--panel", panel, "-o", "file.lwo"});
    Result stream = Run({"run", "Scale_Morph", "-", "--panel", panel, "-o", "stream.lwo"}, input);
    ASSERT_EQ(file.status, 0) << file.err;
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_NE(ReadBytes(dir.file("file.lwo")), original);
    EXPECT_EQ(ReadBytes(dir.file("file.lwo")), ReadBytes(dir.file("stream.lwo")));
}

} // namespace
