// Whole-or-nothing output files: everything is written to a temporary file
// beside the target and renamed into place only when complete.
#pragma once

#include <string>
#include <vector>

namespace morphhost {

// A fresh temporary path in the folder of `target`.
std::string TemporaryPathFor(const std::string &target);

// Renames `temporary` over `target` (replacing it); throws UsageError naming
// the target when it cannot, and removes the temporary file then.
void CommitFile(const std::string &temporary, const std::string &target);

// Removes a file if it exists, ignoring failures (for temporary files).
void DiscardFile(const std::string &path);

// Output files waiting to be put in place: each is written whole to its own
// temporary file first, and renamed over its target only by commit(), so that
// a run that fails before then writes nothing. Uncommitted files are removed
// on destruction.
class PendingFiles {
public:
    PendingFiles() = default;
    PendingFiles(const PendingFiles &) = delete;
    PendingFiles &operator=(const PendingFiles &) = delete;
    ~PendingFiles();
    // The temporary file standing for `target`, or null when it has none.
    const std::string *find(const std::string &target) const;
    // A fresh temporary file for `target`; a later one replaces an earlier one.
    std::string add(const std::string &target);
    // Renames every temporary file over its target, in the order added.
    void commit();

private:
    struct Entry {
        std::string target, temporary;
    };
    std::vector<Entry> entries_;
};

// Writes `text` to `path` whole or not at all; throws UsageError naming it.
void WriteTextFile(const std::string &path, const std::string &text);

// A host file error without its leading "PATH: " (morphhost names the file itself).
std::string WithoutPathPrefix(const std::string &error, const std::string &path);

// True when both paths name the same existing file.
bool SameFile(const std::string &a, const std::string &b);

bool IsDirectory(const std::string &path);
bool IsReadableFile(const std::string &path);

// The file name part of a path ("dir/a.lwo" gives "a.lwo").
std::string BaseName(const std::string &path);
// `name` inside folder `dir`.
std::string JoinPath(const std::string &dir, const std::string &name);

} // namespace morphhost
