/*
 * Reads whole files or standard input into memory and writes results, turning failures into
 * UsageError. CheckOutputTarget sorts an output name into a kind, and WriteOutput acts on the
 * result: a regular or new file goes through ReplaceWith, which fills a temporary file beside the
 * target and renames it, while standard output and devices are written directly. Strings hold
 * UTF-8 paths and are converted where they meet the file system. The helpers report failure
 * through errno, so it is saved around clean-up calls until SystemReason has read it.
 */
#include "tools/morphhost/files.h"

#include <atomic>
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

#include "host/lwo2/lwo2.h"
#include "tools/morphhost/cli.h"
#include "tools/morphhost/text.h"

namespace morphhost {

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string &path) { return "'" + EscapedLine(path) + "'"; }

// Reads errno at the moment of the call, so nothing that may change errno can come between the
// failure and this.
std::string SystemReason() { return std::strerror(errno); }

fs::path PathOf(const std::string &utf8) {
#ifdef _WIN32
    // A narrow string given to fs::path on Windows is read in the system's code page, which would
    // garble UTF-8 names.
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

// The thin layer over the system's file calls (wide-character ones on Windows).
#ifdef _WIN32
int OpenFile(const std::string &path, int flags, int mode = 0) {
    // Without _O_BINARY the runtime would translate line ends and spoil binary data; _O_NOINHERIT
    // keeps the descriptor out of child processes.
    return _wopen(WideFromUtf8(path).c_str(), flags | _O_BINARY | _O_NOINHERIT, mode);
}
long ReadSome(int fd, void *data, std::size_t size) {
    // _read takes an unsigned count and returns an int, so one call is held to 1 GiB, which fits
    // both.
    return _read(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
long WriteSome(int fd, const void *data, std::size_t size) {
    // Capped as in ReadSome; WriteAll sends the rest, so 3 GiB goes out in at least three calls.
    return _write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int CloseFile(int fd) { return _close(fd); }
int FlushFile(int fd) { return _commit(fd); }
// _O_EXCL makes the open fail with EEXIST when the name is taken, which the retry in
// CreateTemporary depends on.
const int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL;
const int kCreateMode = _S_IREAD | _S_IWRITE;
#else
int OpenFile(const std::string &path, int flags, int mode = 0) { return open(path.c_str(), flags | O_CLOEXEC, mode); }
long ReadSome(int fd, void *data, std::size_t size) { return read(fd, data, size); }
long WriteSome(int fd, const void *data, std::size_t size) { return write(fd, data, size); }
int CloseFile(int fd) { return close(fd); }
int FlushFile(int fd) { return fsync(fd); }
const int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
// The process's umask narrows this for a new file; ReplaceWith copies the old mode over it when a
// file is replaced.
const int kCreateMode = 0666;
#endif

// Reads from `fd` to its end, appending to `out`; false with errno set on failure.
template <typename Buffer>
bool ReadToEnd(int fd, Buffer &out) {
    char chunk[1 << 16];
    for (;;) {
        long got = ReadSome(fd, chunk, sizeof chunk);
        // A signal arrived before any byte was read; nothing is lost, so the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A short read is not the end: a pipe may give 300 bytes of the 65536 asked for, and only
        // a read of 0 ends the loop.
        out.insert(out.end(), chunk, chunk + got);
    }
}

// The system may take less than it is offered: of 100 bytes it may accept 60, and the loop then
// offers the remaining 40. Zero bytes accepted counts as failure, since retrying could loop
// forever. A size of 0 succeeds without a write.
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

const char *KindText(fs::file_type type) {
    switch (type) {
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

// Names a file in messages: kind "panel image" and path "a.svg" give panel image 'a.svg', and an
// empty kind gives just 'a.svg'.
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
    if (fd < 0) throw UsageError("cannot read " + what + ": " + SystemReason());
#ifndef _WIN32
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        close(fd);
        throw UsageError(what + " is not a regular file; give - to read standard input");
    }
#endif
    // The caller owns the descriptor and must close it. O_NONBLOCK stays set on it, which makes no
    // difference to reading a regular file.
    return fd;
}

// Reads a whole regular file, or standard input; `what` names it in errors.
template <typename Buffer>
Buffer ReadWhole(const std::string &path, const std::string &kind) {
    const std::string what = WhatOf(path, kind);
    Buffer out;
    if (IsStandardInput(path)) {
#ifdef _WIN32
        // In text mode Windows would drop carriage returns and take a Ctrl-Z byte as the end of
        // the input.
        _setmode(0, _O_BINARY);
#endif
        if (!ReadToEnd(0, out)) throw UsageError("cannot read standard input: " + SystemReason());
        return out;
    }
    int fd = OpenRegularFile(path, what);
    bool ok = ReadToEnd(fd, out);
    // Closing may change errno, and the message below needs the reason the read failed.
    int saved = errno;
    CloseFile(fd);
    errno = saved;
    if (!ok) throw UsageError("cannot read " + what + ": " + SystemReason());
    return out;
}

std::string FolderOf(const std::string &path) {
    fs::path parent = PathOf(path).parent_path();
    // A bare name such as "out.lwo" has no parent path, and "." stands for the current folder;
    // "a/out.lwo" gives "a".
    return parent.empty() ? std::string(".") : Utf8Of(parent);
}

#ifndef _WIN32
// Flushes a folder's entries to disk; folders that cannot be opened are left.
void FlushFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    // On POSIX systems a rename is sure to survive a crash only after its folder is flushed too.
    // The result is ignored, so a file system that cannot do this does not fail the write.
    fsync(fd);
    close(fd);
}
#endif

// Creates a fresh temporary file in `folder`, exclusively: never through a
// link, never over a file that is there. The name is short, so that it fits
// beside any name the file system accepts.
int CreateTemporary(const std::string &folder, std::string &path) {
    // Shared by all threads, so that two calls in one process get different names; the process id
    // in the name keeps processes apart.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".morphhost-%lu-%u.tmp", host::CurrentProcessId(), counter++);
        path = Utf8Of(PathOf(folder) / name);
        int fd = OpenFile(path, kCreateFlags, kCreateMode);
        // Only a taken name is worth another number, such as one left by an earlier process with
        // the same id. Other errors return -1 at once with errno set, and after 100 taken names
        // errno is still EEXIST.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void RemoveFile(const std::string &path) {
    std::error_code ignored;
    fs::remove(PathOf(path), ignored);
}

} // namespace

// Until the rename, the target keeps its old content, and each failure path removes the temporary
// file. The temporary is made in the target's own folder because a rename cannot cross file
// systems. The writer gets the descriptor and the temporary path, but must not close the
// descriptor: that is done here.
void ReplaceWith(const OutputTarget &target, const FileWriter &writeFile) {
    const std::string folder = FolderOf(target.path);
    std::string temporary;
    int fd = CreateTemporary(folder, temporary);
    if (fd < 0) throw UsageError("cannot write " + Quoted(target.name) + ": " + SystemReason());
    std::string reason;
    bool ok;
    try {
        // On false the writer may put its own words in `reason`; when it leaves that empty, errno
        // supplies the text.
        ok = writeFile(fd, temporary, reason);
    } catch (...) {
        CloseFile(fd);
        RemoveFile(temporary);
        throw;
    }
    int saved = errno;
    // Some file systems report a failed write only on close. An earlier failure keeps its own
    // errno.
    if (CloseFile(fd) != 0 && ok) ok = false, saved = errno;
#ifdef _WIN32
    if (ok && !MoveFileExW(WideFromUtf8(temporary).c_str(), WideFromUtf8(target.path).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        // MoveFileExW reports through GetLastError and does not set errno, so a fixed code
        // supplies the message.
        saved = EACCES;
    }
#else
    if (ok) {
        // The file at the temporary path (a writer may have put a new one
        // there) is flushed and takes the permissions of the file it replaces.
        int written = open(temporary.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat old;
        // The data must reach the disk before the rename, or a crash could leave the target's name
        // on an empty or partial file.
        if (written < 0 || fsync(written) != 0) ok = false, saved = errno;
        // The mask keeps the permission bits and drops the file type, so mode 0100644 becomes
        // 0644. A new target keeps the mode it was created with.
        if (ok && target.exists && stat(target.path.c_str(), &old) == 0 && fchmod(written, old.st_mode & 07777) != 0)
            ok = false, saved = errno;
        if (written >= 0) close(written);
    }
    if (ok) {
        FlushFolder(folder);
        // rename swaps the name in one step, so another process opening the path finds the whole
        // old file or the whole new one.
        if (rename(temporary.c_str(), target.path.c_str()) != 0) ok = false, saved = errno;
        else FlushFolder(folder);
    }
#endif
    if (!ok) {
        RemoveFile(temporary);
        // RemoveFile may have changed errno, so the first failure's code is put back for
        // SystemReason.
        errno = saved;
        throw UsageError("cannot write " + Quoted(target.name) + ": " + (reason.empty() ? SystemReason() : reason));
    }
}

// Succeeds only once the data is flushed too, so an error the system reports late still stops
// ReplaceWith before its rename.
bool WriteBytesTo(int fd, const uint8_t *data, std::size_t size) { return WriteAll(fd, data, size) && FlushFile(fd) == 0; }

bool IsStandardStream(const std::string &path) { return path == "-"; }

// Wider than IsStandardStream: "/dev/stdin" counts here for reading, while CheckOutputTarget
// examines it like other paths.
bool IsStandardInput(const std::string &path) { return path == "-" || path == "/dev/stdin"; }

std::vector<uint8_t> ReadInputFile(const std::string &path) {
    return ReadWhole<std::vector<uint8_t>>(path, "");
}

InputStream OpenInputFile(const std::string &path) {
    int fd = OpenRegularFile(path, WhatOf(path, ""));
#ifdef _WIN32
    std::FILE *stream = _fdopen(fd, "rb");
#else
    std::FILE *stream = fdopen(fd, "rb");
#endif
    // The stream owns the descriptor only once it has been made; until then it must be closed
    // here.
    if (!stream) {
        int saved = errno;
        CloseFile(fd);
        errno = saved;
        throw UsageError("cannot read " + Quoted(path) + ": " + SystemReason());
    }
    return InputStream(stream);
}

std::string ReadTextInput(const std::string &path, const std::string &what) {
    return ReadWhole<std::string>(path, what);
}

// Checks a target without creating or changing anything, so it can run before the work whose
// result is to be written. `name` stays as the user gave it, for messages, while `path` is where
// the data goes.
OutputTarget CheckOutputTarget(const std::string &name, const std::string &what) {
    OutputTarget target;
    target.name = name;
    target.path = name;
    if (IsStandardStream(name)) {
        target.kind = TargetKind::StandardOutput;
        return target;
    }
    const fs::path path = PathOf(name);
    std::error_code error;
    fs::file_status link = fs::symlink_status(path, error);
    if (link.type() == fs::file_type::symlink) {
        std::error_code missing;
        fs::path resolved = fs::canonical(path, missing);
        if (missing)
            throw UsageError(what + " " + Quoted(name) + " is a symbolic link to a missing file");
        // Renaming over a link would replace the link itself. With "out.lwo" linked to
        // "data/real.lwo", the path becomes the real file, its temporary goes into "data", and the
        // link stays.
        target.path = Utf8Of(resolved);
    } else if (error && link.type() != fs::file_type::not_found) {
        throw UsageError("cannot write " + what + " " + Quoted(name) + ": " + error.message());
    }
    fs::file_status status = fs::status(PathOf(target.path), error);
    switch (status.type()) {
    case fs::file_type::not_found: break;
    case fs::file_type::directory: throw UsageError(what + " " + Quoted(name) + " is a folder");
    case fs::file_type::regular: target.exists = true; break;
    default:
        // Something like /dev/null must be opened and written; a rename would put a regular file
        // in its place.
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
    // Creating the temporary and renaming it need write and search permission on the folder, not
    // write permission on the old file.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        throw UsageError("cannot write " + what + " " + Quoted(name) + ": folder " + Quoted(folder) + ": " +
                         SystemReason());
#endif
    return target;
}

void WriteOutput(const OutputTarget &target, const uint8_t *data, std::size_t size) {
    switch (target.kind) {
    case TargetKind::Replace:
        ReplaceWith(target, [&](int fd, const std::string &, std::string &) { return WriteBytesTo(fd, data, size); });
        return;
    case TargetKind::StandardOutput: {
        // The data goes to descriptor 1 beneath stdio, so text still in the stdout buffer must
        // leave first to keep the order.
        std::fflush(stdout);
#ifdef _WIN32
        _setmode(1, _O_BINARY);
#endif
        if (!WriteAll(1, data, size))
            throw UsageError("cannot write standard output: " + SystemReason());
        return;
    }
    case TargetKind::WriteThrough: {
        // Opened without a create flag, so a target that vanished since the check is an error, not
        // a new file. There is no flush here, since pipes and some devices refuse one.
        int fd = OpenFile(target.path, O_WRONLY);
        bool ok = fd >= 0 && WriteAll(fd, data, size);
        int saved = errno;
        if (fd >= 0 && CloseFile(fd) != 0 && ok) ok = false, saved = errno;
        errno = saved;
        if (!ok) throw UsageError("cannot write " + Quoted(target.name) + ": " + SystemReason());
        return;
    }
    }
}

void WriteOutput(const OutputTarget &target, const std::string &text) {
    WriteOutput(target, reinterpret_cast<const uint8_t *>(text.data()), text.size());
}

bool SameFile(const std::string &a, const std::string &b) {
    // Comparing the text first lets two names of a file not yet made match, such as "a/../out.lwo"
    // and "out.lwo"; fs::equivalent gives an error when neither exists.
    if (PathOf(a).lexically_normal() == PathOf(b).lexically_normal()) return true;
    std::error_code error;
    // Finds one file behind different names, such as links. An error counts as not the same.
    bool same = fs::equivalent(PathOf(a), PathOf(b), error);
    return !error && same;
}

bool IsDirectory(const std::string &path) {
    std::error_code error;
    return fs::is_directory(PathOf(path), error);
}

bool PathExists(const std::string &path) {
    std::error_code error;
    // Looks at a link itself, so a link to a missing file counts as existing. A path that cannot
    // be examined counts as absent.
    return fs::symlink_status(PathOf(path), error).type() != fs::file_type::not_found && !error;
}

void MakeFolder(const std::string &path) {
    std::error_code error;
    fs::create_directories(PathOf(path), error);
    // A folder that is already there is no error, so repeated calls succeed; the second test
    // catches a path held by something else.
    if (error || !IsDirectory(path))
        throw UsageError("cannot make output folder " + Quoted(path) + ": " +
                         (error ? error.message() : std::string("not a folder")));
}

// A path ending in a separator has no file name, so "a/" gives an empty string.
std::string BaseName(const std::string &path) { return Utf8Of(PathOf(path).filename()); }

// Joined with '/', which every system takes, so that messages read the same.
std::string JoinPath(const std::string &dir, const std::string &name) {
    // An empty folder must not add a slash, which would turn "x.svg" into "/x.svg" at the root.
    if (dir.empty()) return name;
    const char last = dir.back();
    return last == '/' || last == '\\' ? dir + name : dir + "/" + name;
}

} // namespace morphhost
