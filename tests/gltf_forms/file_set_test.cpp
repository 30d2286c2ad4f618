// The host's one output writer: a .gltf and its buffer files written
// together (all of them whole, or every old file left as it was, also when
// a signal comes while they are put in place), and what the signal
// handler's removal of the temporary files may touch (only the files this
// process made).
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/output_file.h"

#ifndef _WIN32
#include <csignal>
#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

// Set to have the next rename of this program raise SIGTERM once it is done:
// a signal that comes while a set of files is put in place.
static volatile std::sig_atomic_t signalAfterRename = 0;

// Every rename of the program comes here (the writer's too), and goes on to
// the system's.
extern "C" int rename(const char *from, const char *to) noexcept {
    using Rename = int (*)(const char *, const char *);
    static const Rename system = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const int result = system(from, to);
    if (signalAfterRename) {
        signalAfterRename = 0;
        raise(SIGTERM);
    }
    return result;
}
#endif

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path path;
    Folder() {
        static std::atomic<int> counter{0};
        path = fs::temp_directory_path() /
               ("gltf-set-" + std::to_string(host::CurrentProcessId()) + "-" + std::to_string(counter++));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string &name) const { return (path / name).string(); }
    void write(const std::string &name, const std::string &text) const { std::ofstream(path / name, std::ios::binary) << text; }
    std::string read(const std::string &name) const {
        std::ifstream in(path / name, std::ios::binary);
        if (!in) return "<none>";
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto &entry : fs::directory_iterator(path)) out.push_back(entry.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }
};

host::Encoder Text(const std::string &text) {
    return [text](host::ByteSink &sink, std::string &) {
        return sink.append(reinterpret_cast<const uint8_t *>(text.data()), text.size());
    };
}

host::SetFile In(const Folder &folder, const std::string &name, host::Encoder encode) {
    return {folder.path.string(), folder.file(name), "", std::move(encode)};
}

TEST(FileSet, WritesEveryFileOrLeavesTheOldSet) {
    Folder folder;
    host::SetFailure failure;
    ASSERT_TRUE(host::WriteFileSet({In(folder, "m.bin", Text("BIN1")), In(folder, "m.gltf", Text("{1}"))}, failure))
        << failure.reason;
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"m.bin", "m.gltf"}));
    ASSERT_TRUE(host::WriteFileSet({In(folder, "m.bin", Text("BIN2")), In(folder, "m.gltf", Text("{2}"))}, failure));
    EXPECT_EQ(folder.read("m.bin"), "BIN2");
    EXPECT_EQ(folder.read("m.gltf"), "{2}");

    // The document's encoder fails: nothing is put in place.
    const host::Encoder failing = [](host::ByteSink &sink, std::string &error) {
        sink.append(reinterpret_cast<const uint8_t *>("{"), 1);
        error = "the document cannot be encoded";
        return false;
    };
    EXPECT_FALSE(host::WriteFileSet({In(folder, "m.bin", Text("BIN3")), In(folder, "m.gltf", failing)}, failure));
    EXPECT_EQ(failure.file, 1u);
    EXPECT_TRUE(failure.encoder);
    EXPECT_EQ(failure.reason, "the document cannot be encoded");
    EXPECT_EQ(folder.read("m.bin"), "BIN2");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"m.bin", "m.gltf"}));
}

TEST(FileSet, AFailedRenamePutsTheOldFilesBack) {
    Folder folder;
    folder.write("m.bin", "OLD BIN");
    folder.write("m.gltf", "{old}");
    // The third target cannot be renamed over (a folder with a file in it
    // stands there) after the first two were put in place.
    fs::create_directories(folder.path / "m-1.bin" / "x");
    host::SetFailure failure;
    EXPECT_FALSE(host::WriteFileSet({In(folder, "m.bin", Text("NEW BIN")), In(folder, "m-0.bin", Text("NEW 0")),
                                     In(folder, "m-1.bin", Text("NEW 1")), In(folder, "m.gltf", Text("{new}"))},
                                    failure));
    EXPECT_EQ(failure.file, 2u);
    EXPECT_FALSE(failure.encoder);
    EXPECT_FALSE(failure.reason.empty());
    EXPECT_EQ(folder.read("m.bin"), "OLD BIN");  // replaced, then put back
    EXPECT_EQ(folder.read("m-0.bin"), "<none>"); // new, then removed
    EXPECT_EQ(folder.read("m.gltf"), "{old}");   // never reached
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"m-1.bin", "m.bin", "m.gltf"})); // no temporary file left
}

#ifndef _WIN32
// A signal that comes once the first file of a set is in place (here the
// buffer) waits until the whole set is: the program, ended by it as
// morphhost's handler ends it, leaves the new set whole, and no kept old
// file or temporary file behind; never a new buffer beside the old document.
TEST(FileSet, ASignalWhileASetIsPutInPlaceWaitsForTheWholeSet) {
    Folder folder;
    folder.write("m.bin", "OLD BIN");
    folder.write("m.gltf", "{old}");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGTERM, [](int) {
            host::RemovePendingTemporary();
            _exit(9);
        });
        signalAfterRename = 1;
        host::SetFailure failure;
        host::WriteFileSet({In(folder, "m.bin", Text("NEW BIN")), In(folder, "m.gltf", Text("{new}"))}, failure);
        _exit(0); // the signal never came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 9) << "ended by the signal";
    EXPECT_EQ(folder.read("m.bin"), "NEW BIN");
    EXPECT_EQ(folder.read("m.gltf"), "{new}");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{"m.bin", "m.gltf"}));
}
#endif

// The temporary files of this process in the folder.
std::vector<std::string> Temporaries(const Folder &folder) {
    std::vector<std::string> found;
    host::TemporaryName parsed;
    for (const std::string &name : folder.names())
        if (host::IsTemporaryName(name, parsed) && parsed.pid == host::CurrentProcessId()) found.push_back(name);
    return found;
}

// What a signal during a write removes: the temporary file this process made,
// and nothing that stands at its name instead (another file renamed over it
// since), nor a file found at a name the writer tried before it (the writer
// takes the next name and leaves that one).
TEST(SignalRemoval, RemovesOnlyTheFileThisProcessMade) {
    struct Case {
        const char *what;
        bool replaced; // another file stands at the temporary file's name when the signal comes
    };
    for (const Case c : {Case{"its own file", false}, Case{"another file put at its name", true}}) {
        SCOPED_TRACE(c.what);
        Folder folder;
        folder.write("other", "another process's file");
        std::vector<std::string> seen;
        const host::Encoder signalled = [&](host::ByteSink &sink, std::string &error) {
            sink.append(reinterpret_cast<const uint8_t *>("half"), 4);
            seen = Temporaries(folder);
            if (seen.size() != 1) return false;
            // Moved away and another file put at its name (an open file
            // can be renamed on every system, but not replaced on Windows).
            if (c.replaced) {
                fs::rename(folder.path / seen[0], folder.path / "moved");
                fs::rename(folder.path / "other", folder.path / seen[0]);
            }
            host::RemovePendingTemporary(); // what the signal handler does
            // Its own file gone, the write cannot put it in place.
            error = "stopped";
            return !c.replaced;
        };
        std::string error;
        EXPECT_FALSE(host::WriteFileWith(folder.file("out.glb"), signalled, error));
        ASSERT_EQ(seen.size(), 1u);
        if (c.replaced) {
            EXPECT_EQ(folder.read(seen[0]), "another process's file");
            EXPECT_EQ(folder.names(), (std::vector<std::string>{seen[0], "moved"}));
        } else {
            EXPECT_EQ(folder.names(), std::vector<std::string>{"other"});
        }
    }

    // A name taken before the writer came (here the very name it tries
    // next, holding a file): the write goes to another name, and a signal
    // removes that one only.
    Folder folder;
    std::string first;
    ASSERT_TRUE(host::WriteFileWith(folder.file("a.glb"), [&](host::ByteSink &sink, std::string &) {
        first = Temporaries(folder).at(0);
        return sink.append(reinterpret_cast<const uint8_t *>("A"), 1);
    }, first));
    host::TemporaryName parsed;
    ASSERT_TRUE(host::IsTemporaryName(first, parsed));
    const std::size_t dash = first.rfind('-');
    const std::string next = first.substr(0, dash + 1) + std::to_string(std::stoul(first.substr(dash + 1)) + 1) + ".tmp";
    folder.write(next, "planted");
    std::vector<std::string> during;
    std::string error;
    EXPECT_FALSE(host::WriteFileWith(folder.file("b.glb"), [&](host::ByteSink &, std::string &why) {
        during = Temporaries(folder);
        host::RemovePendingTemporary();
        why = "stopped";
        return false;
    }, error));
    EXPECT_EQ(during.size(), 2u); // the planted name and the writer's own
    EXPECT_EQ(folder.read(next), "planted");
    EXPECT_EQ(folder.names(), (std::vector<std::string>{next, "a.glb"}));
}

} // namespace
