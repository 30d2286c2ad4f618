// A .gltf and its buffer files written together through the host's one
// output writer: all of them whole, or every old file left as it was.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/output_file.h"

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

} // namespace
