#include "tools/morphhost/files.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <cstdint>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/cli.h"

namespace morphhost {

namespace fs = std::filesystem;

std::string TemporaryPathFor(const std::string &target) {
    static std::atomic<unsigned> counter{0};
    fs::path path(target);
    std::string name = "." + path.filename().string() + ".morphhost-" +
                       std::to_string(host::CurrentProcessId()) + "-" + std::to_string(counter++) + ".tmp";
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

PendingFiles::~PendingFiles() {
    for (const Entry &entry : entries_) DiscardFile(entry.temporary);
}

const std::string *PendingFiles::find(const std::string &target) const {
    for (const Entry &entry : entries_)
        if (entry.target == target) return &entry.temporary;
    return nullptr;
}

std::string PendingFiles::add(const std::string &target) {
    std::string temporary = TemporaryPathFor(target);
    for (Entry &entry : entries_) {
        if (entry.target == target) {
            DiscardFile(entry.temporary);
            entry.temporary = temporary;
            return temporary;
        }
    }
    entries_.push_back({target, temporary});
    return temporary;
}

void PendingFiles::commit() {
    // Each rename drops its entry, so a failed one leaves only the rest to discard.
    while (!entries_.empty()) {
        Entry entry = entries_.front();
        entries_.erase(entries_.begin());
        CommitFile(entry.temporary, entry.target);
    }
}

void WriteTextFile(const std::string &path, const std::string &text) {
    std::string error;
    if (!host::WriteFileAtomically(path, reinterpret_cast<const uint8_t *>(text.data()), text.size(),
                                   error))
        throw UsageError("cannot write '" + path + "': " + WithoutPathPrefix(error, path));
}

std::string WithoutPathPrefix(const std::string &error, const std::string &path) {
    const std::string prefix = path + ": ";
    return error.compare(0, prefix.size(), prefix) == 0 ? error.substr(prefix.size()) : error;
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
