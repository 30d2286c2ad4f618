#include "tools/morphhost/files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/cli.h"

namespace morphhost {

namespace fs = std::filesystem;

namespace {

long ProcessId() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

} // namespace

std::string TemporaryPathFor(const std::string &target) {
    static std::atomic<unsigned> counter{0};
    fs::path path(target);
    std::string name = "." + path.filename().string() + ".morphhost-" + std::to_string(ProcessId()) +
                       "-" + std::to_string(counter++) + ".tmp";
    return (path.parent_path() / name).string();
}

void DiscardFile(const std::string &path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

void CommitFile(const std::string &temporary, const std::string &target) {
#ifdef _WIN32
    bool ok = MoveFileExA(temporary.c_str(), target.c_str(),
                          MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
#else
    bool ok = std::rename(temporary.c_str(), target.c_str()) == 0;
#endif
    if (!ok) {
        DiscardFile(temporary);
        throw UsageError("cannot write '" + target + "'");
    }
}

void WriteTextFile(const std::string &path, const std::string &text) {
    std::string error;
    if (!host::WriteFileAtomically(path, reinterpret_cast<const uint8_t *>(text.data()), text.size(),
                                   error))
        throw UsageError("cannot write '" + path + "': " + error);
}

bool SameFile(const std::string &a, const std::string &b) {
    std::error_code error;
    bool same = fs::equivalent(a, b, error);
    return !error && same;
}

bool IsDirectory(const std::string &path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

bool IsReadableFile(const std::string &path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string BaseName(const std::string &path) { return fs::path(path).filename().string(); }

std::string JoinPath(const std::string &dir, const std::string &name) {
    return (fs::path(dir) / name).string();
}

} // namespace morphhost
