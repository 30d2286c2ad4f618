// Paths, file identities and leftover temporary files (see paths.h).
#include "tools/morphhost/io/paths.h"

#include <algorithm>
#include <system_error>

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include "host/output_file.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/notes.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace fs = std::filesystem;

// On Windows a narrow string given to fs::path would be read in the system's code page, not as
// UTF-8, so the text is widened first; elsewhere the bytes pass through unchanged.
fs::path PathOf(const std::string &utf8) {
#ifdef _WIN32
    return fs::path(WideFromUtf8(utf8));
#else
    return fs::path(utf8);
#endif
}

std::string Utf8Of(const fs::path &path) {
#ifdef _WIN32
    return Utf8FromWide(path.c_str());
#else
    return path.string();
#endif
}

// A bare name such as "a.lwo" has an empty parent, and an empty path cannot be looked up by
// IdentityOf, so it becomes "."; "dir/a.lwo" gives "dir".
std::string FolderOf(const std::string &path) {
    fs::path parent = PathOf(path).parent_path();
    return parent.empty() ? std::string(".") : Utf8Of(parent);
}

// Covers the same three fields as operator==, so equal keys hash alike. The different multipliers
// keep equal device and node numbers from cancelling out in the XOR.
std::size_t FileKeyHash::operator()(const FileKey &key) const {
    return std::hash<std::string>()(key.name) ^ (std::hash<uint64_t>()(key.device) * 31) ^
           (std::hash<uint64_t>()(key.node) * 1000003);
}

namespace {

// The name as the file system compares names: case-insensitively on Windows.
std::string ComparedName(const std::string &name) {
#ifdef _WIN32
    std::wstring wide = WideFromUtf8(name);
    // Upper-cases in place, so "a.lwo" and "A.LWO" compare equal; an empty name has no first
    // character to point at and is skipped.
    if (!wide.empty()) CharUpperBuffW(&wide[0], DWORD(wide.size()));
    return Utf8FromWide(wide.c_str());
#else
    return name;
#endif
}

// The identity of an existing file or folder (links followed); false when
// there is none.
bool IdentityOf(const std::string &path, uint64_t &device, uint64_t &node) {
#ifdef _WIN32
    // Access 0 asks for the file's attributes only, and the sharing flags let others keep it open.
    // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder, which is what inFolder asks about.
    HANDLE handle = CreateFileW(WideFromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool ok = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!ok) return false;
    device = info.dwVolumeSerialNumber;
    // The two 32-bit halves make one 64-bit index: high 1 and low 2 give 4294967298.
    node = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    device = uint64_t(st.st_dev);
    node = uint64_t(st.st_ino);
    return true;
#endif
}

} // namespace

// Keys a file by its folder's identity and its name, not by its own inode, so that an output which
// does not exist yet can be compared too. "out/x.lwo" and "./out/x.lwo" get one key, since both
// folder spellings lead to the same identity.
FileKey FileKeys::inFolder(const std::string &folder, const std::string &name) {
    FileKey key;
    auto found = folders_.find(folder);
    if (found == folders_.end()) {
        // IdentityOf leaves these zeros alone when it fails. The zero pair is cached as well, so a
        // folder made later stays known by its path for as long as this FileKeys lives.
        std::pair<uint64_t, uint64_t> identity{0, 0};
        IdentityOf(folder, identity.first, identity.second);
        found = folders_.emplace(folder, identity).first;
    }
    key.device = found->second.first;
    key.node = found->second.second;
    // A folder that is not there yet (--output-dir made at the first write)
    // is known by its path.
    key.name = (key.device == 0 && key.node == 0 ? ComparedName(folder) + "/" : std::string()) + ComparedName(name);
    return key;
}

FileKey FileKeys::ofTarget(const OutputTarget &target) {
    FileKey key;
    if (target.kind == TargetKind::StandardOutput) {
        // Device and node stay 0, and the name has no folder part, unlike the "folder/name" form
        // inFolder gives for a missing folder.
        key.name = "-";
    } else if (target.kind == TargetKind::WriteThrough && IdentityOf(target.path, key.device, key.node)) {
        // The empty name marks a key that stands on the file's own identity; ofInput builds the
        // same form for inputs that are not regular files, so the two can match.
        key.name = "";
    } else {
        key = inFolder(FolderOf(target.path), BaseName(target.path));
    }
    return key;
}

std::optional<FileKey> FileKeys::ofInput(const std::string &path) {
    if (IsStandardInput(path)) return std::nullopt;
    std::error_code error;
    fs::path where = PathOf(path);
    // A link is followed to its end so that the key is that of the file really read. When it
    // cannot be resolved, the link's own path is kept.
    if (fs::is_symlink(where, error)) {
        fs::path resolved = fs::canonical(where, error);
        if (!error) where = resolved;
    }
    // A missing input is keyed by folder and name as well, so a clash with an output is still
    // found.
    if (fs::is_regular_file(where, error) || !fs::exists(where, error))
        return inFolder(FolderOf(Utf8Of(where)), Utf8Of(where.filename()));
    FileKey key;
    if (!IdentityOf(Utf8Of(where), key.device, key.node)) return std::nullopt;
    return key;
}

std::vector<std::string> LeftoverTemporaries(const std::string &folder) {
    std::vector<std::string> found;
    std::error_code error;
    // A folder that is missing or cannot be read gives an error at once and so an empty list; an
    // error midway ends the walk and keeps the names found so far.
    for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        const std::string name = Utf8Of(it->path().filename());
        host::TemporaryName parsed;
        if (!host::IsTemporaryName(name, parsed) || host::WriterIsRunning(parsed)) continue;
        // Its writer is gone; a file it renamed into place or removed just
        // before it ended is no leftover.
        std::error_code gone;
        if (fs::symlink_status(it->path(), gone).type() != fs::file_type::not_found && !gone) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Matches are collected first and removed after the walk, because deleting entries during it
// leaves open what the iterator still visits. symlink_status looks at the entry itself, so a link
// is not taken for a regular file. Failed removals are ignored.
void RemoveTemporariesOf(const std::string &folder, unsigned long pid, uint64_t start) {
    if (start == 0) return;
    std::error_code error;
    std::vector<fs::path> remove;
    for (fs::directory_iterator it(PathOf(folder), error), end; !error && it != end; it.increment(error)) {
        host::TemporaryName parsed;
        std::error_code type;
        if (host::IsTemporaryName(Utf8Of(it->path().filename()), parsed) && parsed.pid == pid &&
            parsed.start == start && !host::WriterIsRunning(parsed) &&
            fs::symlink_status(it->path(), type).type() == fs::file_type::regular && !type)
            remove.push_back(it->path());
    }
    for (const fs::path &path : remove) fs::remove(path, error);
}

void NoteLeftovers(const std::string &folder) {
    const std::vector<std::string> found = LeftoverTemporaries(folder);
    if (found.empty()) return;
    // The list is sorted, so the one name shown is the first in order, with ", ..." after it when
    // there are more.
    Inform("folder " + Quoted(folder) + " holds " +
         (found.size() == 1 ? std::string("a temporary file") : std::to_string(found.size()) + " temporary files") +
         " left by a morphhost run that was killed (" + found.front() + (found.size() > 1 ? ", ..." : "") +
         "); they are safe to delete");
}

bool IsDirectory(const std::string &path) {
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

bool PathExists(const std::string &path) {
    std::error_code error;
    // The link itself is looked at, so a dangling link counts as existing, whereas IsDirectory
    // follows links. A path that cannot be examined counts as absent.
    return fs::symlink_status(PathOf(path), error).type() != fs::file_type::not_found && !error;
}

void MakeFolder(const std::string &path) {
    std::error_code error;
    // An existing folder is no error here, so workers that make the same folder at the same time
    // do not fail each other.
    fs::create_directories(PathOf(path), error);
    if (error || !IsDirectory(path))
        throw UsageError("cannot make output folder " + Quoted(path) + ": " +
                         (error ? error.message() : std::string("not a folder")));
}

std::string BaseName(const std::string &path) { return Utf8Of(PathOf(path).filename()); }

// Joined with '/', which every system takes, so that messages read the same.
std::string JoinPath(const std::string &dir, const std::string &name) {
    // Without this an empty folder would turn "a.lwo" into "/a.lwo", a file at the root.
    if (dir.empty()) return name;
    const char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

} // namespace morphhost
