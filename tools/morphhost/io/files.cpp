/*
 * Every read here ends up in one loop over a file descriptor, and every write goes either to the
 * host library's replacing writers or straight to a descriptor. Reading first settles whether the
 * name means standard input or a regular file, then enforces a size limit while the bytes arrive.
 * Writing takes two steps: CheckOutputTarget turns a name into a target with a kind, and the write
 * functions branch on that kind without looking at the name again. System failures travel through
 * errno until they become a UsageError, so the order of calls around a close matters. The one
 * piece of state kept between calls is the count of bytes sent to standard output.
 */
#include "tools/morphhost/io/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/morphhost/cli.h"
#include "tools/morphhost/io/paths.h"
#include "tools/morphhost/text/text.h"

namespace morphhost {

namespace fs = std::filesystem;

namespace {

// Reads errno as it is now, so nothing that may change errno can come between the failed call and
// this one; callers that must close a descriptor first save errno and put it back.
std::string SystemReason() { return std::strerror(errno); }

// The thin layer over the system's file calls (wide-character ones on Windows).
#ifdef _WIN32
int OpenFile(const std::string &path, int flags, int mode = 0) {
    return _wopen(WideFromUtf8(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long ReadSome(int fd, void *data, std::size_t size) {
    // _read takes an unsigned count and returns an int, so a request is capped at 1 << 30 bytes.
    // Getting less than asked is fine because callers loop.
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long WriteSome(int fd, const void *data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
uint64_t FileSize(int fd) {
    struct _stat64 st;
    // A failed query counts as size 0, which passes the early size test in ReadWhole; the limit is
    // then enforced by ReadToEnd as it reads.
    return _fstat64(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}
#else
int OpenFile(const std::string &path, int flags, int mode = 0) { return open(path.c_str(), flags | O_CLOEXEC, mode); }
long ReadSome(int fd, void *data, std::size_t size) { return read(fd, data, size); }
long WriteSome(int fd, const void *data, std::size_t size) { return write(fd, data, size); }
int CloseFile(int fd) { return close(fd); }
uint64_t FileSize(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? uint64_t(st.st_size) : 0;
}
#endif

// Reads from `fd` to its end, appending to `out`; false with errno set on
// failure. Stops with `tooLarge` set past `limit` bytes; `head`, when given,
// sees the first bytes (kHeadBytes, or all there are) as soon as they are in,
// and may throw to refuse them before the rest is read.
constexpr std::size_t kHeadBytes = 16;
template <typename Buffer>
bool ReadToEnd(int fd, Buffer &out, uint64_t limit, bool &tooLarge, const HeadCheck *head) {
    char chunk[1 << 16];
    // Without a head check the flag starts as true, so `head` is never dereferenced when null.
    bool headSeen = head == nullptr;
    tooLarge = false;
    for (;;) {
        long got = ReadSome(fd, chunk, sizeof chunk);
        // A signal arriving before any data is no failure: the read is simply tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got > 0) out.insert(out.end(), chunk, chunk + got);
        // The end of input also triggers the check, so short input is not let through unseen. With
        // 5 bytes, the first read leaves 5 < 16 and the second returns 0, and the check then gets
        // 5 bytes; empty input gives it size 0.
        if (!headSeen && (out.size() >= kHeadBytes || got == 0)) {
            headSeen = true;
            (*head)(reinterpret_cast<const uint8_t *>(out.data()), out.size());
        }
        if (got == 0) return true;
        // Tested after appending, so `out` may pass the limit by up to one chunk (65,536 bytes)
        // before reading stops. Input of exactly `limit` bytes is accepted.
        if (out.size() > limit) {
            tooLarge = true;
            return true;
        }
    }
}

// The system may take only part of the data. If 4 of 10 bytes are taken, the pointer moves on by 4
// and the next call offers the remaining 6. Size 0 succeeds without any call.
bool WriteAll(int fd, const uint8_t *data, std::size_t size) {
    while (size > 0) {
        long put = WriteSome(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// Each text must read correctly after "is " in the message of OpenRegularFile, which is why the
// articles are included here.
const char *KindText(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

std::string WhatOf(const std::string &path, const std::string &kind) {
    return kind.empty() ? Quoted(path) : kind + " " + Quoted(path);
}

// Opens a regular file for reading, never waiting on a FIFO; throws
// UsageError naming it (`what`) when it cannot be read or is no regular file.
int OpenRegularFile(const std::string &path, const std::string &what) {
    std::error_code error;
    fs::file_status status = fs::status(PathOf(path), error);
    if (status.type() == fs::file_type::not_found || (error && status.type() == fs::file_type::none)) {
        // The system's own reason, from the open below.
    } else if (status.type() == fs::file_type::directory) {
        throw UsageError(what + " is a folder");
    } else if (status.type() != fs::file_type::regular) {
        // Opening a FIFO would wait for a writer; streams are read only on purpose.
        throw UsageError(what + " is " + KindText(status.type()) +
                         "; give - to read standard input");
    }
#ifdef _WIN32
    int fd = OpenFile(path, O_RDONLY);
#else
    // Opened without waiting (a FIFO put in its place meanwhile would wait
    // for a writer), and checked again on what was opened.
    int fd = OpenFile(path, O_RDONLY | O_NONBLOCK);
#endif
    // This also reports a path that is missing or whose status could not be had, since those cases
    // pass the checks above to get their errno here.
    if (fd < 0) throw UsageError("cannot read " + what + ": " + SystemReason());
#ifndef _WIN32
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        // The descriptor belongs to this function until it is returned, so it is closed before
        // throwing; after the return the caller must close it.
        close(fd);
        throw UsageError(what + " is not a regular file; give - to read standard input");
    }
#endif
    return fd;
}

// Reads a whole regular file, or standard input, of at most `limit` bytes;
// `what` names it in errors.
template <typename Buffer>
Buffer ReadWhole(const std::string &path, const std::string &kind, uint64_t limit, const HeadCheck *head) {
    const std::string what = WhatOf(path, kind);
    // The shift turns bytes into whole MiB, rounding down: kLargestTextInput, 16 << 20, gives "16
    // MiB".
    const std::string largest = std::to_string(limit >> 20) + " MiB";
    Buffer out;
    bool tooLarge = false;
    if (IsStandardInput(path)) {
#ifdef _WIN32
        _setmode(0, _O_BINARY);
#endif
        // Standard input may be a pipe with no size to ask for, so the limit is applied only while
        // reading. Descriptor 0 is not closed afterwards.
        if (!ReadToEnd(0, out, limit, tooLarge, head))
            throw UsageError("cannot read standard input: " + SystemReason());
        if (tooLarge) throw UsageError("standard input" + (kind.empty() ? "" : " (" + kind + ")") +
                                       " holds more than " + largest + ", more than it can be");
        return out;
    }
    int fd = OpenRegularFile(path, what);
    bool ok;
    try {
        // An oversized file is refused before any of it is read, and the head check is then not
        // called. ReadToEnd still applies the limit, as the file may grow after this test.
        if (FileSize(fd) > limit) tooLarge = true;
        ok = tooLarge || ReadToEnd(fd, out, limit, tooLarge, head);
    } catch (...) {
        // The head check throws to refuse a file, and growing the buffer can throw too; either way
        // the descriptor must not leak.
        CloseFile(fd);
        throw;
    }
    // Closing may overwrite errno, which the message below needs if the read failed.
    int saved = errno;
    CloseFile(fd);
    errno = saved;
    if (!ok) throw UsageError("cannot read " + what + ": " + SystemReason());
    if (tooLarge) throw UsageError(what + " is larger than " + largest + ", more than it can be");
    return out;
}

// /dev/stdout and its kin are links to what standard output is (a pipe's
// "pipe:[N]" among them, which is no file to resolve): writing to them is
// writing to standard output.
bool NamesStandardOutput(const std::string &path) {
#ifdef _WIN32
    (void)path;
    return false;
#else
    return path == "/dev/stdout" || path == "/dev/fd/1" || path == "/proc/self/fd/1";
#endif
}

bool StandardOutputIsTerminal() {
#ifdef _WIN32
    DWORD mode = 0;
    // The call succeeds only on a console handle, so its result is the answer and `mode` itself is
    // not used.
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
#else
    return isatty(1) != 0;
#endif
}

} // namespace

namespace {

uint64_t standardOutputBytes = 0;

// Writes bytes made in memory to standard output or through a device, FIFO
// or other file that is not renamed over.
void WriteDirectly(const OutputTarget &target, const std::vector<uint8_t> &bytes) {
    if (target.kind == TargetKind::StandardOutput) {
        // The writes below bypass stdio's buffer, so text already printed is pushed out first;
        // otherwise it would appear after these bytes.
        std::fflush(stdout);
#ifdef _WIN32
        _setmode(1, _O_BINARY);
#endif
        std::size_t done = 0;
        while (done < bytes.size()) {
            long put = WriteSome(1, bytes.data() + done, bytes.size() - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write that returns 0 sets no errno, so one is supplied to give the message a
                // reason.
                if (put == 0) errno = ENOSPC;
                const std::string reason = host::SystemErrorText(errno);
                throw UsageError("cannot write standard output: " + reason + " (" + std::to_string(done) + " of " +
                                 std::to_string(bytes.size()) + " bytes were written: what it holds is incomplete)");
            }
            done += std::size_t(put);
            // Counted after each partial write, so bytes that went out before a later failure are
            // included.
            standardOutputBytes += uint64_t(put);
        }
        return;
    }
    // Neither O_CREAT nor O_TRUNC is given: the target must still exist, and if it has gone since
    // it was checked this fails instead of making a new file.
    int fd = OpenFile(target.path, O_WRONLY);
    bool ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
    int saved = errno;
    // Closing can report a delayed write error, so it counts as a failure too, but only when the
    // write succeeded; otherwise the first error is the one kept.
    if (fd >= 0 && CloseFile(fd) != 0 && ok) ok = false, saved = errno;
    if (!ok) throw UsageError("cannot write " + Quoted(target.name) + ": " + host::SystemErrorText(saved));
}

} // namespace

void WriteOutput(const OutputTarget &target, const host::Encoder &encode) {
    if (target.kind == TargetKind::Replace) {
        host::ReplaceFailure failure;
        if (!host::WriteReplacing(FolderOf(target.path), target.path, target.exists ? target.path : std::string(), encode,
                               failure))
            throw UsageError("cannot write " + Quoted(target.name) + ": " + failure.reason);
        return;
    }
    std::vector<uint8_t> bytes;
    host::MemorySink sink(bytes);
    std::string error;
    // The encoder runs to its end in memory before the first byte goes out, so when it fails a
    // stream or device has received nothing.
    if (!encode(sink, error)) throw UsageError("cannot write " + Quoted(target.name) + ": " + error);
    WriteDirectly(target, bytes);
}

void WriteOutput(const OutputTarget &target, const uint8_t *data, std::size_t size) {
    WriteOutput(target, [&](host::ByteSink &sink, std::string &) { return sink.append(data, size); });
}

void WriteOutput(const OutputTarget &target, const std::string &text) {
    WriteOutput(target, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

void WriteOutputSet(const std::vector<OutputPart> &parts) {
    std::vector<host::SetFile> files;
    for (const OutputPart &part : parts) {
        // All targets are checked in this loop before anything is written, so one unsuitable part
        // stops the whole set.
        if (part.target.kind != TargetKind::Replace)
            throw UsageError("cannot write " + Quoted(part.target.name) + ": it is " +
                             (part.target.kind == TargetKind::StandardOutput ? std::string("standard output")
                                                                             : "no regular file") +
                             ", and the object is written as " + std::to_string(parts.size()) +
                             " files (give --format glb for one)");
        // `files` keeps the order of `parts`. This preserves the order the caller chose for
        // putting them in place, and lets failure.file index `parts` below.
        files.push_back({FolderOf(part.target.path), part.target.path, part.target.exists ? part.target.path : "",
                         part.encode});
    }
    host::SetFailure failure;
    if (!host::WriteFileSet(files, failure))
        throw UsageError("cannot write " + Quoted(parts[failure.file].target.name) + ": " + failure.reason +
                         "; none of the " + std::to_string(parts.size()) + " files was written");
}

uint64_t StandardOutputBytes() { return standardOutputBytes; }

bool IsStandardStream(const std::string &path) { return path == "-"; }

// Unlike the output names, "/dev/stdin" is recognised on every platform. A file really called "-"
// can be reached as "./-".
bool IsStandardInput(const std::string &path) { return path == "-" || path == "/dev/stdin"; }

std::vector<uint8_t> ReadInputFile(const std::string &path, uint64_t limit, const HeadCheck &head) {
    // An empty std::function must not be called, so it is passed on as a null pointer, which
    // ReadToEnd takes as no check.
    return ReadWhole<std::vector<uint8_t>>(path, "", limit, head ? &head : nullptr);
}

InputStream OpenInputFile(const std::string &path) {
    int fd = OpenRegularFile(path, WhatOf(path, ""));
#ifdef _WIN32
    std::FILE *stream = _fdopen(fd, "rb");
#else
    std::FILE *stream = fdopen(fd, "rb");
#endif
    // The stream takes over the descriptor only when fdopen succeeds; on failure it is still ours
    // to close, with errno kept for the message.
    if (!stream) {
        int saved = errno;
        CloseFile(fd);
        errno = saved;
        throw UsageError("cannot read " + Quoted(path) + ": " + SystemReason());
    }
    return InputStream(stream);
}

std::string ReadTextInput(const std::string &path, const std::string &what) {
    return ReadWhole<std::string>(path, what, kLargestTextInput, nullptr);
}

OutputTarget CheckOutputTarget(const std::string &name, const std::string &what) {
    OutputTarget target;
    target.name = name;
    target.path = name;
    if (IsStandardStream(name) || NamesStandardOutput(name)) {
        // Binary data on a terminal is of no use and may upset it; a name
        // such as /dev/stdout is written through to whatever it is, as asked.
        if (what == "output" && IsStandardStream(name) && StandardOutputIsTerminal())
            throw UsageError("refusing to write binary data to a terminal; redirect it or give -o FILE");
        target.kind = TargetKind::StandardOutput;
        return target;
    }
    const fs::path path = PathOf(name);
    std::error_code error;
    // This looks at the name itself without following it, which is the only way to notice a link.
    fs::file_status link = fs::symlink_status(path, error);
    if (link.type() == fs::file_type::symlink) {
        std::error_code missing;
        fs::path resolved = fs::canonical(path, missing);
        if (missing)
            throw UsageError(what + " " + Quoted(name) + " is a symbolic link to a missing file");
        // From here on the checks and the write concern the linked file and its folder, while
        // `name` stays as given for messages. If out.bin links to /data/real.bin, the folder
        // checked is /data.
        target.path = Utf8Of(resolved);
    } else if (error && link.type() != fs::file_type::not_found) {
        throw UsageError("cannot write " + what + " " + Quoted(name) + ": " + error.message());
    }
    fs::file_status status = fs::status(PathOf(target.path), error);
    switch (status.type()) {
    // Nothing there yet is the ordinary new output: the kind stays Replace and `exists` stays
    // false.
    case fs::file_type::not_found: break;
    case fs::file_type::directory: throw UsageError(what + " " + Quoted(name) + " is a folder");
    case fs::file_type::regular: target.exists = true; break;
    default:
        // Written in place, such a target needs no temporary file, so its own write permission is
        // checked and the folder checks below are skipped.
        target.kind = TargetKind::WriteThrough;
        target.exists = true;
#ifndef _WIN32
        if (access(target.path.c_str(), W_OK) != 0)
            throw UsageError("cannot write " + what + " " + Quoted(name) + ": " + SystemReason());
#endif
        return target;
    }
    const std::string folder = FolderOf(target.path);
    fs::file_status folderStatus = fs::status(PathOf(folder), error);
    if (folderStatus.type() == fs::file_type::not_found)
        throw UsageError("folder " + Quoted(folder) + " of " + what + " " + Quoted(name) + " does not exist");
    if (folderStatus.type() != fs::file_type::directory)
        throw UsageError(Quoted(folder) + " in " + what + " " + Quoted(name) + " is not a folder");
#ifndef _WIN32
    // Making a temporary file in the folder and renaming it over the target takes write and search
    // permission on the folder, so a lack of either is reported before any work is done.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError("cannot write " + what + " " + Quoted(name) + ": folder " + Quoted(folder) + ": " +
                         SystemReason());
#endif
    return target;
}

} // namespace morphhost
