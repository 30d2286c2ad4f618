// Whole-or-nothing output files: everything is written to a temporary file
// beside the target and renamed into place only when complete.
#pragma once

#include <string>

namespace morphhost {

// A fresh temporary path in the folder of `target`.
std::string TemporaryPathFor(const std::string &target);

// Renames `temporary` over `target` (replacing it); throws UsageError naming
// the target when it cannot, and removes the temporary file then.
void CommitFile(const std::string &temporary, const std::string &target);

// Removes a file if it exists, ignoring failures (for temporary files).
void DiscardFile(const std::string &path);

// Writes `text` to `path` whole or not at all; throws UsageError naming it.
void WriteTextFile(const std::string &path, const std::string &text);

// True when both paths name the same existing file.
bool SameFile(const std::string &a, const std::string &b);

bool IsDirectory(const std::string &path);
bool IsReadableFile(const std::string &path);

// The file name part of a path ("dir/a.lwo" gives "a.lwo").
std::string BaseName(const std::string &path);
// `name` inside folder `dir`.
std::string JoinPath(const std::string &dir, const std::string &name);

} // namespace morphhost
