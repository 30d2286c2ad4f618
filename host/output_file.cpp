// Files written whole or not at all through one exclusive temporary file, the
// in-memory sink, and the record of the temporary file a signal may have to remove.
#include "host/output_file.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace host {

// Puts encoded bytes either in memory or in a file that appears under its final name only once
// complete. WriteReplacing() drives the file path: it creates a temporary, lets the encoder fill
// it through a FileSink, flushes, closes and renames it over the target. The temporary's path is
// also kept in static storage, from creation until rename or removal, so a signal handler can
// delete it. The remaining functions hide platform differences and recognise temporaries by name
// and owning process.
bool MemorySink::append(const uint8_t *data, std::size_t size) {
    bytes_.insert(bytes_.end(), data, data + size);
    return true;
}

bool MemorySink::overwrite(uint64_t offset, const uint8_t *data, std::size_t size) {
    // Subtracting instead of adding offset and size avoids overflow. With 100 bytes held, offset
    // 90 takes 10 bytes but not 11.
    if (offset > bytes_.size() || size > bytes_.size() - offset) {
        error_ = "overwrite past the end";
        return false;
    }
    std::memcpy(bytes_.data() + offset, data, size);
    return true;
}

unsigned long CurrentProcessId() {
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return (unsigned long)getpid();
#endif
}

#ifdef _WIN32
std::string WindowsErrorText(unsigned long error) {
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "the file is in use by another program (close it there, then run again)";
    case ERROR_ACCESS_DENIED:
        return "Permission denied (the file is read-only, or another program holds it open)";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "No space left on device";
    default: break;
    }
    char text[512] = {0};
    // The system's text can end in a line break and a period; the loop below trims them so the
    // text can stand inside a longer message.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) text[--n] = 0;
    return n ? std::string(text) : "system error " + std::to_string(error);
}
#endif

std::string SystemErrorText(int error) {
#ifdef _WIN32
    // What a C runtime call's errno hides: a file held open elsewhere.
    if (error == EACCES) return WindowsErrorText(ERROR_ACCESS_DENIED);
#endif
    return std::strerror(error);
}

namespace {

// The temporary files being written (one, or those of a set of files written
// together): their paths and the identity of the file this process made at
// each, kept in static storage so that a signal handler can remove them
// without allocating. A file is recorded only once it is made (from its open
// descriptor), and is removed only while the file at its path is still that
// one: a name this process tried and found taken, or a file someone put at
// the name since, is never removed.
#ifdef _WIN32
using PathChar = wchar_t;
#else
using PathChar = char;
#endif
constexpr std::size_t kPendingCapacity = 32768;
constexpr std::size_t kPendingSlots = 16;
PathChar pendingPaths[kPendingSlots][kPendingCapacity];
volatile std::sig_atomic_t pendingSet[kPendingSlots] = {};

// Which file a path names: the device (volume) and the file's number on it.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t node = 0;
};
FileIdentity pendingIdentity[kPendingSlots];

#ifdef _WIN32
std::wstring Wide(const std::string &utf8) {
    if (utf8.empty()) return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
    return out;
}
using NativePath = std::wstring;
NativePath Native(const std::string &utf8) { return Wide(utf8); }

bool IdentityOfHandle(HANDLE handle, FileIdentity &identity) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(handle, &info)) return false;
    identity.device = info.dwVolumeSerialNumber;
    identity.node = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

// The identity of the open file `fd`.
bool IdentityOfOpen(int fd, FileIdentity &identity) {
    const intptr_t handle = _get_osfhandle(fd);
    return handle != -1 && IdentityOfHandle(reinterpret_cast<HANDLE>(handle), identity);
}

// Removes the file at `path` when it is the file of `identity` (the link
// itself, never what a link points to). The file is opened, checked and
// marked for deletion through one handle, so that nothing put at the name
// in between is removed. Safe in a console handler.
void RemoveIfSame(const PathChar *path, const FileIdentity &identity) {
    HANDLE handle = CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    FileIdentity found;
    if (IdentityOfHandle(handle, found) && found.device == identity.device && found.node == identity.node) {
        FILE_DISPOSITION_INFO disposition = {TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(handle);
}
#else
using NativePath = std::string;
NativePath Native(const std::string &utf8) { return utf8; }

bool IdentityOfOpen(int fd, FileIdentity &identity) {
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    identity.device = uint64_t(st.st_dev);
    identity.node = uint64_t(st.st_ino);
    return true;
}

// Removes the file at `path` when it is the file of `identity` (a link
// there is looked at, not followed). Only calls that are safe in a signal
// handler.
void RemoveIfSame(const PathChar *path, const FileIdentity &identity) {
    struct stat st;
    if (lstat(path, &st) == 0 && uint64_t(st.st_dev) == identity.device && uint64_t(st.st_ino) == identity.node)
        unlink(path);
}
#endif

// Records the temporary file just made at `path` and open as `fd`; one that
// finds no free slot, whose path is too long or whose identity cannot be
// read is left to the normal clean-up (and to the leftover note).
void SetPending(const NativePath &path, int fd, FileIdentity &identity) {
    identity = FileIdentity();
    if (!IdentityOfOpen(fd, identity) || path.size() >= kPendingCapacity) return;
    for (std::size_t i = 0; i < kPendingSlots; ++i)
        if (!pendingSet[i]) {
            std::memcpy(pendingPaths[i], path.c_str(), (path.size() + 1) * sizeof(PathChar));
            pendingIdentity[i] = identity;
            pendingSet[i] = 1;
            return;
        }
}

// Forgets a temporary file (renamed into place or removed).
void ClearPending(const NativePath &path) {
    for (std::size_t i = 0; i < kPendingSlots; ++i)
        if (pendingSet[i] && path == pendingPaths[i]) pendingSet[i] = 0;
}

// The system calls of a write (wide-character ones on Windows).
#ifdef _WIN32
// Created only where no name stands (so never through a link), shared for
// deletion, so that the console handler can remove it while it is open.
int CreateExclusive(const NativePath &path) {
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: errno = EEXIST; break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND: errno = ENOENT; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        case ERROR_WRITE_PROTECT: errno = EROFS; break;
        default: errno = EACCES; break;
        }
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        errno = EMFILE;
    }
    return fd;
}
long WriteSome(int fd, const void *data, std::size_t size) {
    return _write(fd, data, static_cast<unsigned>(size < (1u << 30) ? size : (1u << 30)));
}
bool SeekTo(int fd, uint64_t offset) { return _lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) >= 0; }
int FlushFile(int fd) { return _commit(fd); }
int CloseFile(int fd) { return _close(fd); }
void RemoveNative(const NativePath &path) { _wremove(path.c_str()); }
#else
int CreateExclusive(const NativePath &path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}
long WriteSome(int fd, const void *data, std::size_t size) { return write(fd, data, size); }
bool SeekTo(int fd, uint64_t offset) { return lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0; }
int FlushFile(int fd) { return fsync(fd); }
int CloseFile(int fd) { return close(fd); }
void RemoveNative(const NativePath &path) { unlink(path.c_str()); }

// Flushes a folder's entries to disk; a folder that cannot be opened is left.
void FlushFolder(const std::string &folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
#endif

// A system write may take only part of the data, so this advances by what was accepted until
// nothing is left. On false, errno holds the reason.
bool WriteAll(int fd, const uint8_t *data, std::size_t size) {
    while (size > 0) {
        long put = WriteSome(fd, data, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            // A write of zero bytes sets no errno, so one is supplied for the message; treating it
            // as progress would loop forever.
            if (put == 0) errno = ENOSPC;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// The open temporary file, as an encoder sees it.
class FileSink : public ByteSink {
public:
    // The sink borrows the descriptor; WriteReplacing() closes it.
    explicit FileSink(int fd) : fd_(fd) {}
    bool append(const uint8_t *data, std::size_t size) override {
        if (!WriteAll(fd_, data, size)) return fail();
        size_ += size;
        return true;
    }
    bool overwrite(uint64_t offset, const uint8_t *data, std::size_t size) override {
        if (offset > size_ || size > size_ - offset) {
            error_ = "overwrite past the end";
            return false;
        }
        // The last seek returns to the end, so the next append continues there instead of writing
        // over bytes after the patched range.
        if (!SeekTo(fd_, offset) || !WriteAll(fd_, data, size) || !SeekTo(fd_, size_)) return fail();
        return true;
    }
    uint64_t size() const override { return size_; }

private:
    bool fail() {
        error_ = SystemErrorText(errno);
        return false;
    }
    int fd_;
    uint64_t size_ = 0;
};

std::string JoinFolder(const std::string &folder, const char *name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

// A temporary file this process made: where, and which file it is.
struct Temporary {
    NativePath path;
    FileIdentity identity;
};

// Removes a temporary file of this process, only while its path still names
// the file it made.
void RemoveTemporary(const Temporary &temporary) {
    ClearPending(temporary.path);
    RemoveIfSame(temporary.path.c_str(), temporary.identity);
}

// Holds off the removal of the pending files for as long as it lives: on
// Linux by holding back the signals whose handler removes them (a signal
// that comes meanwhile is handled once it ends), on Windows by a lock that
// the console handler, which runs on a thread of its own, takes first. So
// that no signal comes between a file's making and its record (which would
// leave it behind), nor while a set of files is put in place (which would
// leave new files beside old ones).
#ifdef _WIN32
// Taken again by the thread that holds it (a set's kept copy is a temporary
// file of its own).
struct RemovalLock {
    CRITICAL_SECTION section;
    RemovalLock() { InitializeCriticalSection(&section); }
};
RemovalLock removalLock;
#endif
class RemovalHeld {
public:
    RemovalHeld() {
#ifdef _WIN32
        EnterCriticalSection(&removalLock.section);
#else
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signal);
        held_ = pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
#endif
    }
    ~RemovalHeld() {
#ifdef _WIN32
        LeaveCriticalSection(&removalLock.section);
#else
        if (held_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
#endif
    }
    RemovalHeld(const RemovalHeld &) = delete;
    RemovalHeld &operator=(const RemovalHeld &) = delete;

private:
#ifndef _WIN32
    sigset_t old_;
    bool held_ = false;
#endif
};

// Creates the temporary file in `folder`: exclusively, never through a link,
// never over a file that is there. The name is short, so that it fits beside
// any name the file system accepts. The file is recorded for the signal
// handler only once it is made: a name found taken (a file, or a link
// someone put there) is never recorded, so a signal never removes it; and
// the removal waits while the file is made and recorded.
int CreateTemporary(const std::string &folder, Temporary &temporary) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Read once: the start time of this process, which other runs
        // compare to tell this file from one of a process that is gone.
        static const unsigned long long started = ProcessStartTime(CurrentProcessId());
        char name[80];
        std::snprintf(name, sizeof name, ".morphhost-%lu-%llu-%u.tmp", CurrentProcessId(), started, counter++);
        temporary.path = Native(JoinFolder(folder, name));
        int fd;
        {
            RemovalHeld held;
            fd = CreateExclusive(temporary.path);
            if (fd >= 0) SetPending(temporary.path, fd, temporary.identity);
        }
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

} // namespace

void RemovePendingTemporary() {
#ifdef _WIN32
    RemovalHeld waited; // until a file being made is recorded, or a set is in place
#endif
    for (std::size_t i = 0; i < kPendingSlots; ++i) {
        if (!pendingSet[i]) continue;
        pendingSet[i] = 0;
        RemoveIfSame(pendingPaths[i], pendingIdentity[i]);
    }
}

namespace {

// Makes the temporary file of one write in `folder`, filled by `encode`,
// given the permissions of `keepModeOf` (when it names a file), flushed and
// closed; on failure it is removed and `failure` says why.
bool PrepareTemporary(const std::string &folder, const std::string &keepModeOf, const Encoder &encode,
                      Temporary &temporary, ReplaceFailure &failure) {
    failure = ReplaceFailure();
    int fd = CreateTemporary(folder, temporary);
    if (fd < 0) {
        failure.reason = SystemErrorText(errno);
        return false;
    }
    auto fail = [&](const std::string &reason) {
        RemoveTemporary(temporary);
        failure.reason = reason;
        return false;
    };
    FileSink sink(fd);
    bool encoded;
    std::string error;
    try {
        encoded = encode(sink, error);
    } catch (...) {
        CloseFile(fd);
        RemoveTemporary(temporary);
        throw;
    }
    if (!encoded) {
        CloseFile(fd);
        failure.encoder = sink.error().empty();
        return fail(sink.error().empty() ? error : sink.error());
    }
#ifndef _WIN32
    struct stat old;
    if (!keepModeOf.empty() && stat(keepModeOf.c_str(), &old) == 0 && fchmod(fd, old.st_mode & 07777) != 0) {
        const int saved = errno;
        close(fd);
        return fail(SystemErrorText(saved));
    }
#else
    (void)keepModeOf;
#endif
    if (FlushFile(fd) != 0) {
        const int saved = errno;
        CloseFile(fd);
        return fail(SystemErrorText(saved));
    }
    if (CloseFile(fd) != 0) return fail(SystemErrorText(errno));
    return true;
}

// Renames a file over another (the target replaced when it is there); false
// with the system's reason.
bool RenameOver(const NativePath &from, const NativePath &to, std::string &reason) {
#ifdef _WIN32
    if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    reason = WindowsErrorText(GetLastError());
#else
    if (rename(from.c_str(), to.c_str()) == 0) return true;
    reason = SystemErrorText(errno);
#endif
    return false;
}

void FlushFolderOf(const std::string &folder) {
#ifdef _WIN32
    (void)folder; // MOVEFILE_WRITE_THROUGH flushed the rename
#else
    FlushFolder(folder);
#endif
}

bool IsThere(const NativePath &path) {
#ifdef _WIN32
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0;
#endif
}

// Keeps the file at `path` under a new temporary name in `folder` until a
// set is in place: a second link to it where the file system has links, a
// copy where it has none. False with the system's reason.
bool KeepOldFile(const std::string &folder, const NativePath &path, NativePath &kept, std::string &reason) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, ".morphhost-%lu-k%u.tmp", CurrentProcessId(), counter++);
        kept = Native(JoinFolder(folder, name));
#ifdef _WIN32
        if (CreateHardLinkW(kept.c_str(), path.c_str(), nullptr)) return true;
        const DWORD code = GetLastError();
        if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) continue;
#else
        if (link(path.c_str(), kept.c_str()) == 0) return true;
        if (errno == EEXIST) continue;
#endif
        break;
    }
    // No links here: a copy of its bytes.
    ReplaceFailure failure;
    Temporary copy;
    const bool copied = PrepareTemporary(
        folder, std::string(),
        [&](ByteSink &sink, std::string &error) {
#ifdef _WIN32
            const int in = _wopen(path.c_str(), _O_RDONLY | _O_BINARY);
#else
            const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
#endif
            if (in < 0) {
                error = SystemErrorText(errno);
                return false;
            }
            uint8_t chunk[1 << 16];
            for (;;) {
#ifdef _WIN32
                const long got = _read(in, chunk, sizeof chunk);
#else
                const long got = long(read(in, chunk, sizeof chunk));
#endif
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0 || !sink.append(chunk, std::size_t(got))) {
                    if (got < 0) error = SystemErrorText(errno);
                    CloseFile(in);
                    return got == 0;
                }
            }
        },
        copy, failure);
    kept = copy.path;
    if (!copied) reason = failure.reason;
    else ClearPending(kept); // kept until the set is in place, whatever happens
    return copied;
}

} // namespace

bool WriteReplacing(const std::string &folder, const std::string &path, const std::string &keepModeOf,
                 const Encoder &encode, ReplaceFailure &failure) {
    Temporary temporary;
    if (!PrepareTemporary(folder, keepModeOf, encode, temporary, failure)) return false;
    std::string reason;
    if (!RenameOver(temporary.path, Native(path), reason)) {
        RemoveTemporary(temporary);
        failure.reason = reason;
        return false;
    }
    ClearPending(temporary.path);
    FlushFolderOf(folder);
    return true;
}

bool WriteFileSet(const std::vector<SetFile> &files, SetFailure &failure) {
    failure = SetFailure();
    std::vector<Temporary> temporaries;
    auto removeTemporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < temporaries.size(); ++i) RemoveTemporary(temporaries[i]);
    };
    // Every file is made and flushed before any is put in place.
    for (std::size_t i = 0; i < files.size(); ++i) {
        Temporary temporary;
        ReplaceFailure one;
        bool made;
        try {
            made = PrepareTemporary(files[i].folder, files[i].keepModeOf, files[i].encode, temporary, one);
        } catch (...) {
            removeTemporaries(0);
            throw;
        }
        if (!made) {
            removeTemporaries(0);
            failure.file = i;
            failure.reason = one.reason;
            failure.encoder = one.encoder;
            return false;
        }
        temporaries.push_back(temporary);
    }
    // Then put in place in order; each replaced file is kept until all are
    // in, so that a failure part-way puts the old set back as it was. A
    // signal meanwhile waits until the set is in place (or put back) and
    // the kept files are gone: it never ends the program half-way.
    RemovalHeld held;
    struct Placed {
        NativePath target, kept;
        bool existed = false;
    };
    std::vector<Placed> placed;
    auto undo = [&]() {
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            std::string ignored;
            if (it->existed) RenameOver(it->kept, it->target, ignored);
            else RemoveNative(it->target);
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        Placed entry;
        entry.target = Native(files[i].path);
        entry.existed = IsThere(entry.target);
        std::string reason;
        if (entry.existed && !KeepOldFile(files[i].folder, entry.target, entry.kept, reason)) {
            undo();
            removeTemporaries(i);
            failure.file = i;
            failure.reason = "cannot keep the old file while the set is written: " + reason;
            return false;
        }
        if (!RenameOver(temporaries[i].path, entry.target, reason)) {
            if (entry.existed) RemoveNative(entry.kept);
            undo();
            removeTemporaries(i);
            failure.file = i;
            failure.reason = reason;
            return false;
        }
        ClearPending(temporaries[i].path);
        placed.push_back(entry);
    }
    for (const Placed &entry : placed)
        if (entry.existed) RemoveNative(entry.kept);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i == 0 || files[i].folder != files[i - 1].folder) FlushFolderOf(files[i].folder);
    return true;
}

namespace {

std::string FolderOfPath(const std::string &path) {
    const std::size_t slash = path.find_last_of(
#ifdef _WIN32
        "/\\"
#else
        "/"
#endif
    );
    // "a/b.lwo" gives "a", "b.lwo" gives "." and "/b.lwo" gives "/".
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

bool WriteFileWith(const std::string &path, const Encoder &encode, std::string &error) {
    ReplaceFailure failure;
    if (WriteReplacing(FolderOfPath(path), path, "", encode, failure)) return true;
    error = path + ": " + failure.reason + "; nothing written";
    return false;
}

bool WriteFileAtomically(const std::string &path, const uint8_t *data, std::size_t size, std::string &error) {
    return WriteFileWith(
        path, [&](ByteSink &sink, std::string &) { return sink.append(data, size); }, error);
}

bool IsTemporaryName(const std::string &name, TemporaryName &parsed) {
    static const char prefix[] = ".morphhost-";
    const std::size_t n = sizeof prefix - 1;
    if (name.size() < n + 7 || name.compare(0, n, prefix) != 0 || name.compare(name.size() - 4, 4, ".tmp") != 0)
        return false;
    // Two or three numbers between the prefix and ".tmp", joined by '-'.
    uint64_t numbers[3] = {0, 0, 0};
    std::size_t count = 0, i = n;
    const std::size_t end = name.size() - 4;
    for (;;) {
        std::size_t digits = 0;
        uint64_t value = 0;
        for (; i < end && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
            if (digits < 20) value = value * 10 + uint64_t(name[i] - '0');
        if (digits == 0 || digits > 20 || count == 3) return false;
        numbers[count++] = value;
        if (i == end) break;
        if (name[i] != '-') return false;
        ++i;
    }
    if (count < 2 || numbers[0] > 0xFFFFFFFFull) return false;
    parsed.pid = static_cast<unsigned long>(numbers[0]);
    parsed.start = count == 3 ? numbers[1] : 0;
    return true;
}

uint64_t ProcessStartTime(unsigned long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process) return 0;
    FILETIME created, exited, kernel, user;
    uint64_t start = 0;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user))
        start = (uint64_t(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    CloseHandle(process);
    return start;
#else
    if (pid == 0 || pid > 0x7FFFFFFFul) return 0;
    // /proc/PID/stat: "PID (NAME) STATE ..." with the start time the 22nd
    // field; the name may hold blanks and parentheses, so fields are counted
    // after its last ')'.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t at = text.rfind(')');
    if (at == std::string::npos) return 0;
    ++at;
    for (int field = 3; field <= 22; ++field) {
        while (at < text.size() && text[at] == ' ') ++at;
        const std::size_t begin = at;
        while (at < text.size() && text[at] != ' ') ++at;
        if (begin == at) return 0;
        if (field == 22) return std::strtoull(text.c_str() + begin, nullptr, 10);
    }
    return 0;
#endif
}

bool WriterIsRunning(const TemporaryName &name) {
    if (!ProcessIsRunning(name.pid)) return false;
    if (name.start == 0) return true;
    const uint64_t start = ProcessStartTime(name.pid);
    // A start time that cannot be read (another user's process on Windows)
    // is taken as the writer's: a live file is never called a leftover.
    return start == 0 || start == name.start;
}

bool ProcessIsRunning(unsigned long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    // Being denied access still shows that the process exists.
    if (!process) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD code = 0;
    const bool running = GetExitCodeProcess(process, &code) && code == STILL_ACTIVE;
    CloseHandle(process);
    return running;
#else
    // 0 and the ids past a pid_t would ask about a group or every process.
    if (pid == 0 || pid > 0x7FFFFFFFul) return false;
    // Signal 0 checks for the process without sending anything; EPERM means it exists but may not
    // be signalled by this user.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
#endif
}

} // namespace host
