// LWO2 reader of files and streams: their bytes read whole into a block of their own, then parsed.
#include "host/lwo2/lwo2.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "host/lwo2/lwo2_chunks.h"

namespace host {

using namespace lwo2;

namespace {

// Blocks for files read whole: not zero-filled, since every byte is read into
// them before use. On Linux a block is memory of its own that the system may
// back with large pages: reading a large file into small pages costs a fault
// per 4 KB, which is most of the cost of the read.
uint8_t *AllocateBlock(std::size_t n) {
#ifdef _WIN32
    return static_cast<uint8_t *>(::operator new(n, std::nothrow));
#else
    void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    if (n >= (std::size_t(2) << 20)) madvise(p, n, MADV_HUGEPAGE); // advice only: may be refused
#endif
    return static_cast<uint8_t *>(p);
#endif
}

void FreeBlock(uint8_t *p, std::size_t n) {
    if (!p) return;
#ifdef _WIN32
    (void)n;
    ::operator delete(p);
#else
    munmap(p, n);
#endif
}

} // namespace

struct Lwo2Bytes::Storage {
    std::vector<uint8_t> owned; // bytes handed over by a caller,
    uint8_t *block = nullptr;   // or bytes read from a file, in a block of their own
    std::size_t used = 0, capacity = 0;

    Storage() = default;
    Storage(const Storage &) = delete;
    Storage &operator=(const Storage &) = delete;
    ~Storage() { FreeBlock(block, capacity); }

    // Makes room for `n` bytes in the block, keeping those already in it.
    bool reserve(std::size_t n) {
        if (n <= capacity) return true;
        uint8_t *bigger = AllocateBlock(n);
        if (!bigger) return false;
        if (used) std::memcpy(bigger, block, used);
        FreeBlock(block, capacity);
        block = bigger;
        capacity = n;
        return true;
    }
};

Lwo2Bytes::Lwo2Bytes() = default;

Lwo2Bytes::Lwo2Bytes(std::vector<uint8_t> bytes) : storage_(std::make_shared<Storage>()) {
    storage_->owned = std::move(bytes);
}

const uint8_t *Lwo2Bytes::data() const {
    return !storage_ ? nullptr : storage_->block ? storage_->block : storage_->owned.data();
}
std::size_t Lwo2Bytes::size() const {
    return !storage_ ? 0 : storage_->block ? storage_->used : storage_->owned.size();
}

void Lwo2Bytes::release(std::size_t offset, std::size_t length) const {
    if (!storage_ || offset > size() || length > size() - offset || length == 0) return;
    uint8_t *p = const_cast<uint8_t *>(data()) + offset;
#ifndef _WIN32
    if (storage_->block) {
        // The whole pages within the range go back; the edges are zeroed below.
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        const uintptr_t from = (reinterpret_cast<uintptr_t>(p) + page - 1) / page * page;
        const uintptr_t to = (reinterpret_cast<uintptr_t>(p) + length) / page * page;
        if (to > from && madvise(reinterpret_cast<void *>(from), to - from, MADV_DONTNEED) == 0) {
            std::memset(p, 0, from - reinterpret_cast<uintptr_t>(p));
            std::memset(reinterpret_cast<uint8_t *>(to), 0, reinterpret_cast<uintptr_t>(p) + length - to);
            return;
        }
    }
#endif
    std::memset(p, 0, length);
}

bool Lwo2Bytes::read(std::FILE *fp, uint64_t expected, std::string &error) {
    auto storage = std::make_shared<Storage>();
    // One byte more than expected, to find the end in the same pass.
    uint64_t want = expected < kLargestLwo2File ? expected + 1 : kLargestLwo2File + 1;
    if (want < (64u << 10)) want = 64u << 10;
    for (;;) {
        if (want > uint64_t(SIZE_MAX) || !storage->reserve(std::size_t(want))) {
            error = "out of memory reading " + std::to_string(want) + " bytes";
            return false;
        }
        storage->used += std::fread(storage->block + storage->used, 1, storage->capacity - storage->used, fp);
        if (storage->used < storage->capacity) break;
        if (storage->used > kLargestLwo2File) {
            error = "larger than an LWO2 file can be";
            return false;
        }
        want = std::min<uint64_t>(want * 2, kLargestLwo2File + 1);
    }
    if (std::ferror(fp)) {
        error = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    storage_ = std::move(storage);
    return true;
}

bool operator==(const Lwo2Bytes &a, const std::vector<uint8_t> &b) {
    return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

namespace {

#ifdef _WIN32
using FileStat = struct _stat64;
inline int StatOf(std::FILE *fp, FileStat &st) { return _fstat64(_fileno(fp), &st); }
inline bool IsFolder(const FileStat &st) { return (st.st_mode & _S_IFMT) == _S_IFDIR; }
inline bool IsRegular(const FileStat &st) { return (st.st_mode & _S_IFMT) == _S_IFREG; }
inline const char *KindOf(const FileStat &st) {
    return (st.st_mode & _S_IFMT) == _S_IFCHR ? "a device" : (st.st_mode & _S_IFMT) == _S_IFIFO ? "a pipe" : "not a file";
}
#else
using FileStat = struct stat;
inline int StatOf(std::FILE *fp, FileStat &st) { return fstat(fileno(fp), &st); }
inline bool IsFolder(const FileStat &st) { return S_ISDIR(st.st_mode); }
inline bool IsRegular(const FileStat &st) { return S_ISREG(st.st_mode); }
inline const char *KindOf(const FileStat &st) {
    return S_ISFIFO(st.st_mode)  ? "a FIFO"
           : S_ISSOCK(st.st_mode) ? "a socket"
           : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "a device"
                                                          : "not a regular file";
}
#endif

// Opens `path` for reading without waiting: a FIFO with no writer would
// otherwise block the open itself. Null, with errno set, when it cannot.
std::FILE *OpenForReading(const std::string &path) {
#ifdef _WIN32
    return std::fopen(path.c_str(), "rb");
#else
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::FILE *fp = fdopen(fd, "rb");
    if (!fp) {
        const int saved = errno;
        close(fd);
        errno = saved;
    }
    return fp;
#endif
}

// Reads what is in out.bytes; failures are put in terms of `name`.
bool ReadNamed(const std::string &name, Lwo2File &out, std::string &error) {
    if (!ReadBytesInPlace(out, error)) {
        error = name + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool ReadLwo2File(const std::string &path, Lwo2File &out, std::string &error) {
    out = Lwo2File();
    std::FILE *fp = OpenForReading(path);
    if (!fp) {
        const int saved = errno;
        std::error_code ec;
        if (std::filesystem::is_directory(path, ec))
            error = path + ": is a folder, not an object file";
        else
            error = path + ": cannot open: " + std::strerror(saved);
        return false;
    }
    FileStat st;
    bool ok = StatOf(fp, st) == 0;
    if (!ok) {
        error = path + ": cannot find the file's size: " + std::strerror(errno);
    } else if (IsFolder(st)) {
        error = path + ": is a folder, not an object file";
        ok = false;
    } else if (!IsRegular(st)) {
        error = path + ": is " + std::string(KindOf(st)) + ", not a regular file (read a stream as standard input)";
        ok = false;
    } else if (uint64_t(st.st_size) > kLargestLwo2File) {
        error = path + ": larger than an LWO2 file can be";
        ok = false;
    } else if (!out.bytes.read(fp, uint64_t(st.st_size), error)) {
        error = path + ": " + error;
        ok = false;
    }
    std::fclose(fp);
    if (!ok || !ReadNamed(path, out, error)) {
        out = Lwo2File();
        return false;
    }
    out.object.fileName = path;
    return true;
}

bool ReadLwo2Stream(std::FILE *stream, const std::string &name, Lwo2File &out, std::string &error) {
    out = Lwo2File();
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY); // no newline translation of the object's bytes
#endif
    if (!out.bytes.read(stream, 0, error)) {
        error = name + ": " + error;
        out = Lwo2File();
        return false;
    }
    return ReadNamed(name, out, error);
}

} // namespace host
