// Paths and the files they name: the folder and file name parts of a path,
// folders looked for and made, the identity of a file whatever its spelling
// (FileKey, what tells two outputs or an output and an input apart), and the
// temporary files that killed runs left behind.
// Paths are UTF-8; on Windows they go through the wide-character calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tools/morphhost/io/files.h"

namespace morphhost {

// What a target or an input is, as its file system tells files apart: the
// identity of its folder (device and inode; volume and file index on
// Windows) and its name as that file system compares names (case-folded on
// Windows); a device or FIFO by its own identity, standard output as "-".
// Equal keys are one file, whatever their spelling.
struct FileKey {
    uint64_t device = 0, node = 0;
    std::string name;
    bool operator==(const FileKey &other) const {
        return device == other.device && node == other.node && name == other.name;
    }
};
struct FileKeyHash {
    std::size_t operator()(const FileKey &key) const;
};
// Folder identities are looked up once per folder (a batch of thousands of
// objects in one folder costs one look-up), through this cache.
class FileKeys {
public:
    FileKey ofTarget(const OutputTarget &target);
    // An input file (links followed); nothing for standard input.
    std::optional<FileKey> ofInput(const std::string &path);

private:
    FileKey inFolder(const std::string &folder, const std::string &name);
    std::unordered_map<std::string, std::pair<uint64_t, uint64_t>> folders_;
};

// The leftover temporary files of morphhost runs that ended without removing
// them (a SIGKILL, a power cut) in `folder`, whose processes are gone.
std::vector<std::string> LeftoverTemporaries(const std::string &folder);
// Removes the temporary files in `folder` of process `pid`, which started
// at `start` (as host::ProcessStartTime gives it) and has ended (a worker of
// -j N that died): only regular files whose names carry both, so that a
// file of another process of that id, or a link put at such a name, is left
// alone. With no start time (0) nothing is removed (later runs tell of what
// is left).
void RemoveTemporariesOf(const std::string &folder, unsigned long pid, uint64_t start);

bool IsDirectory(const std::string &path);
// True when something (a file, a folder, a link) stands at `path`.
bool PathExists(const std::string &path);
// Creates a folder and its parents when missing; throws UsageError.
void MakeFolder(const std::string &path);

// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string &path);
// The file name part of a path ("dir/a.lwo" gives "a.lwo").
std::string BaseName(const std::string &path);
// `name` inside folder `dir`.
std::string JoinPath(const std::string &dir, const std::string &name);

// Tells of temporary files in `folder` left by morphhost runs that were
// killed (their processes are gone); they are not touched.
void NoteLeftovers(const std::string &folder);

// A UTF-8 path as the system's file calls take it, and back.
std::filesystem::path PathOf(const std::string &utf8);
std::string Utf8Of(const std::filesystem::path &path);

} // namespace morphhost
