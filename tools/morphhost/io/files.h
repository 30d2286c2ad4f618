// morphhost's files: inputs read whole into memory (standard input for "-"),
// and outputs checked before anything runs and written whole or not at all.
//
// An output target is one of:
//   - "-": standard output, written directly (an object is refused when
//     standard output is a terminal); /dev/stdout names it too, whatever it is;
//   - absent or a regular file: written to a temporary file created
//     exclusively in the target's folder, flushed, renamed over the target
//     and the folder flushed; a symbolic link to a regular file has the file
//     it points to replaced (the link stays as it is);
//   - anything else that can be written (a device such as /dev/null, a
//     FIFO): written through, never renamed over.
// Every file goes through host::WriteReplacing (host::WriteFileSet for the
// files of one object written together) or is written directly: an
// encoder (LWO2, glTF, the report's text) only fills the sink it is given.
// Paths are UTF-8; on Windows they are opened through the wide-character calls.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/output_file.h"

namespace morphhost {

// "-" names standard input or output; "/dev/stdin" is standard input too.
bool IsStandardStream(const std::string &path);
bool IsStandardInput(const std::string &path);

// Sees the first bytes of an input as soon as they are read (16, or fewer in
// a shorter file); throws UsageError to refuse the input before the rest is read.
using HeadCheck = std::function<void(const uint8_t *bytes, std::size_t size)>;
// Reads a whole input file of at most `limit` bytes; throws UsageError
// "cannot read 'PATH': REASON" (the system's reason), "'PATH' is a folder",
// or, for a FIFO or a device, a message saying to give "-" to read a stream
// on purpose.
std::vector<uint8_t> ReadInputFile(const std::string &path, uint64_t limit, const HeadCheck &head = HeadCheck());
// Opens a regular input file (not "-") with the same checks, for a reader
// that takes a stream; the stream is closed when the handle goes.
struct InputStreamCloser {
    void operator()(std::FILE *stream) const { std::fclose(stream); }
};
using InputStream = std::unique_ptr<std::FILE, InputStreamCloser>;
InputStream OpenInputFile(const std::string &path);
// The same for text files (panel files, session scripts) of at most
// kLargestTextInput bytes (a script is a few lines: a larger one is refused
// before it is read, rather than held at many times its size); `what` names it.
constexpr uint64_t kLargestTextInput = uint64_t(16) << 20;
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

// Writes the file that `encode` makes to the target: a Replace target
// through the one exclusive temporary file of host::WriteReplacing, the others
// from memory. Throws UsageError "cannot write 'NAME': REASON" (the
// system's reason); a temporary file is removed on every failure.
void WriteOutput(const OutputTarget &target, const host::Encoder &encode);
void WriteOutput(const OutputTarget &target, const uint8_t *data, std::size_t size);
void WriteOutput(const OutputTarget &target, const std::string &text);
// One file of an object written as several (a .gltf and the buffer files it
// names, in the order they are put in place: the .gltf last).
struct OutputPart {
    OutputTarget target;
    host::Encoder encode;
};
// Writes every part whole or none of them (host::WriteFileSet: a failure
// part-way leaves every old file as it was). Each target must be a file to
// replace or make (not standard output, a device or a FIFO); throws
// UsageError "cannot write 'NAME': REASON; none of the N files was written".
void WriteOutputSet(const std::vector<OutputPart> &parts);

// Bytes written to standard output by WriteOutput so far (a failed write
// may have written some of them).
uint64_t StandardOutputBytes();

} // namespace morphhost
