// Files written whole or not at all: the one temporary file of a write,
// created exclusively beside its target without following links, filled by
// an encoder through a ByteSink, flushed and renamed over the target; and the
// record of the temporary file being written, so that a signal handler can
// remove it.
//
// Every object format's encoder writes through a ByteSink, so that one piece
// of code makes, fills and puts in place every file: an encoder never opens a
// file of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

// Where an encoder puts a file's bytes. Each call returns false on failure
// (`error()` then says why, with the system's reason); an encoder stops at
// the first failure.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    // Appends bytes at the end of what was written.
    virtual bool append(const uint8_t *data, std::size_t size) = 0;
    // Writes bytes over ones already appended, at `offset` from the start (a
    // length known only at the end); the end stays where it was.
    virtual bool overwrite(uint64_t offset, const uint8_t *data, std::size_t size) = 0;
    // Bytes appended so far.
    virtual uint64_t size() const = 0;
    const std::string &error() const { return error_; }

protected:
    std::string error_;
};

// Gathers the bytes in memory (a stream's output, a session's saved object).
class MemorySink : public ByteSink {
public:
    explicit MemorySink(std::vector<uint8_t> &bytes) : bytes_(bytes) { bytes_.clear(); }
    bool append(const uint8_t *data, std::size_t size) override;
    bool overwrite(uint64_t offset, const uint8_t *data, std::size_t size) override;
    uint64_t size() const override { return bytes_.size(); }

private:
    std::vector<uint8_t> &bytes_;
};

// Writes a file's bytes into the sink; on failure returns false with `error`
// set (or the sink's own error left in it).
using Encoder = std::function<bool(ByteSink &sink, std::string &error)>;

// How a replace went wrong, for a caller that puts it in its own words.
struct ReplaceFailure {
    std::string reason; // the system's reason or the encoder's error
    bool encoder = false; // the encoder failed (its error is the reason)
};

// Writes `path` whole or not at all: a temporary file created exclusively
// (O_EXCL, never through a link) in `folder`, filled by `encode`, flushed,
// given the permissions of the file it replaces (when `keepModeOf` names
// one), renamed over `path` and the folder flushed. On any failure the
// temporary file is removed, `path` is left as it was, and `failure` says why.
bool WriteReplacing(const std::string &folder, const std::string &path, const std::string &keepModeOf,
                 const Encoder &encode, ReplaceFailure &failure);

// One file of a set written together.
struct SetFile {
    std::string folder;     // the target's folder, where its temporary file is made
    std::string path;       // the target
    std::string keepModeOf; // a file whose permissions it takes; empty for none
    Encoder encode;
};

struct SetFailure {
    std::size_t file = 0; // the file of the set that failed
    std::string reason;
    bool encoder = false;
};

// Writes every file of the set whole, or leaves every target as it was: each
// is encoded into its own temporary file and flushed first; then they are
// renamed into place in the order given (buffer files before the document
// that names them), each replaced file kept under a temporary name until
// the whole set is in, so that a failure part-way puts the old files back
// and removes the new ones. `failure` names the file at fault and why.
bool WriteFileSet(const std::vector<SetFile> &files, SetFailure &failure);

// The same, for callers that want one message: "PATH: REASON".
bool WriteFileWith(const std::string &path, const Encoder &encode, std::string &error);
// Writes bytes to `path` whole or not at all.
bool WriteFileAtomically(const std::string &path, const uint8_t *data, std::size_t size, std::string &error);

// Temporary files are named ".morphhost-PID-START-N.tmp": the id of the
// process that writes it, the time that process started as the system
// counts it (clock ticks since boot on Linux, the creation time on Windows;
// 0 when it could not be read) and a count. Earlier versions wrote
// ".morphhost-PID-N.tmp", whose start is taken as 0.
struct TemporaryName {
    unsigned long pid = 0;
    uint64_t start = 0;
};
// True for such a name, with its parts in `parsed`.
bool IsTemporaryName(const std::string &name, TemporaryName &parsed);
// True when the process of that id is still running.
bool ProcessIsRunning(unsigned long pid);
// When the running process of that id started, as the names give it; 0 when
// it is gone or that cannot be read.
uint64_t ProcessStartTime(unsigned long pid);
// True while the process that writes a temporary file of that name runs: a
// process of its id that started when it did (a process id is reused by the
// system after its process ended). Without a start time to compare, the
// process id alone decides.
bool WriterIsRunning(const TemporaryName &name);

// Removes the temporary files being written, if any, using only calls that
// are safe inside a signal handler (or a console handler on Windows). A file
// is recorded only once this process has made it, with its identity (device
// and file number), and removed only while its path still names that file:
// whatever else stands at the name (a file or link someone put there, a
// name this process tried and found taken) is left alone.
void RemovePendingTemporary();

// This process's id, to make names of temporary files unique.
unsigned long CurrentProcessId();

// The system's text for an error code (errno; GetLastError() on Windows
// through WindowsErrorText), with a word on what to do where one helps.
std::string SystemErrorText(int error);
#ifdef _WIN32
std::string WindowsErrorText(unsigned long error);
#endif

} // namespace host
