// morphhost's files: inputs read whole into memory (standard input for "-"),
// and outputs checked before anything runs and written whole or not at all.
//
// An output target is one of:
//   - "-": standard output, written directly;
//   - absent or a regular file: written to a temporary file created
//     exclusively in the target's folder, flushed, renamed over the target
//     and the folder flushed; a symbolic link to a regular file has the file
//     it points to replaced (the link stays as it is);
//   - anything else that can be written (a device such as /dev/null, a
//     FIFO): written through, never renamed over.
// Paths are UTF-8; on Windows they are opened through the wide-character calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace morphhost {

// "-" names standard input or output; "/dev/stdin" is standard input too.
bool IsStandardStream(const std::string &path);
bool IsStandardInput(const std::string &path);

// Reads a whole input file; throws UsageError "cannot read 'PATH': REASON"
// (the system's reason), "'PATH' is a folder", or, for a FIFO or a device,
// a message saying to give "-" to read a stream on purpose.
std::vector<uint8_t> ReadInputFile(const std::string &path);
// Opens a regular input file (not "-") with the same checks, for a reader
// that takes a stream; the stream is closed when the handle goes.
struct InputStreamCloser {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using InputStream = std::unique_ptr<std::FILE, InputStreamCloser>;
InputStream OpenInputFile(const std::string &path);
// The same for text files (panel files, session scripts); `what` names it.
std::string ReadTextInput(const std::string &path, const std::string &what);

enum class TargetKind { StandardOutput, Replace, WriteThrough };

struct OutputTarget {
    std::string name;   // as given, for messages
    std::string path;   // where the bytes go (a link's file for Replace)
    TargetKind kind = TargetKind::Replace;
    bool exists = false;
};

// Checks that `name` can be written as described at the top, without writing
// anything; throws UsageError naming it ("output 'x' is a folder", "folder
// 'd' of output 'x' does not exist", ...). `what` is "output" or "report".
OutputTarget CheckOutputTarget(const std::string &name, const std::string &what);

// Writes the bytes to the target; throws UsageError "cannot write 'NAME':
// REASON". A temporary file is removed on every failure.
void WriteOutput(const OutputTarget &target, const uint8_t *data, std::size_t size);
void WriteOutput(const OutputTarget &target, const std::string &text);

// Writes the whole file of a Replace target at the temporary path it is
// given, either into `fd` (open on that path) or by putting a new file at
// the path; sets `reason` (or errno) and returns false on failure.
using FileWriter = std::function<bool(int fd, const std::string &temporary, std::string &reason)>;
// Writes a Replace target through `writeFile` as described at the top;
// throws UsageError naming the target.
void ReplaceWith(const OutputTarget &target, const FileWriter &writeFile);
// Writes bytes into an open file and flushes them to disk.
bool WriteBytesTo(int fd, const uint8_t *data, std::size_t size);

// True when both paths name the same existing file, or the same path.
bool SameFile(const std::string &a, const std::string &b);
bool IsDirectory(const std::string &path);
// True when something (a file, a folder, a link) stands at `path`.
bool PathExists(const std::string &path);
// Creates a folder and its parents when missing; throws UsageError.
void MakeFolder(const std::string &path);

// The file name part of a path ("dir/a.lwo" gives "a.lwo").
std::string BaseName(const std::string &path);
// `name` inside folder `dir`.
std::string JoinPath(const std::string &dir, const std::string &name);

} // namespace morphhost
