// Loading module files. A module's remembered values are its static data, so
// every load must map the file afresh. When the system still has the file
// mapped (another LoadedModule of it is alive, or the system kept it after the
// last unload), a private copy of the file is loaded instead, and removed again.
#include "host/loader.h"

#include <cstdio>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>
#endif

namespace host {

namespace {

#ifdef _WIN32
const char SEPARATORS[] = "\\/";

// Paths are UTF-8 here, as morphhost's arguments are; Windows is asked in
// UTF-16, so that a folder named outside the ANSI code page (a user's
// folder in Japanese, say) still holds a module that loads.
std::wstring Wide(const std::string &utf8)
{
    if (utf8.empty())
        return std::wstring();
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), &out[0], n);
    return out;
}

std::string Utf8(const wchar_t *text, std::size_t length)
{
    if (length == 0)
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, int(length), &out[0], n, nullptr, nullptr);
    return out;
}
#else
const char SEPARATORS[] = "/";
#endif

// Removes a file named by its UTF-8 path.
void RemoveFile(const std::string &path)
{
#ifdef _WIN32
    _wremove(Wide(path).c_str());
#else
    std::remove(path.c_str());
#endif
}

// A file of the module opened for reading, by its UTF-8 path.
bool OpenForReading(std::ifstream &in, const std::string &path)
{
#ifdef _WIN32
    in.open(Wide(path).c_str(), std::ios::binary);
#else
    in.open(path, std::ios::binary);
#endif
    return in.good();
}

// Must run straight after the failing call: another system call may replace the code on Windows,
// and dlerror clears its message as it returns it.
std::string SystemError()
{
#ifdef _WIN32
    DWORD code = GetLastError();
    char buffer[512] = {0};
    // No insert arguments are passed, so placeholders in the system's text have to be left
    // unexpanded.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   buffer, sizeof buffer - 1, nullptr);
    std::string text = buffer;
    // System messages usually end in a line break, which would split the one-line error built
    // around this text.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text.empty() ? "system error " + std::to_string(code) : text;
#else
    // A null means no error is pending; building a std::string from it would be undefined.
    const char *text = dlerror();
    return text ? text : "unknown error";
#endif
}

bool AlreadyMapped(const std::string &path)
{
#ifdef _WIN32
    return GetModuleHandleW(Wide(path).c_str()) != nullptr;
#else
    void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
#endif
}

void *OpenLibrary(const std::string &path)
{
#ifdef _WIN32
    return reinterpret_cast<void *>(LoadLibraryW(Wide(path).c_str()));
#else
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
}

void CloseLibrary(void *library)
{
#ifdef _WIN32
    FreeLibrary(reinterpret_cast<HMODULE>(library));
#else
    dlclose(library);
#endif
}

void *FindSymbol(void *library, const char *name)
{
#ifdef _WIN32
    return reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
#else
    dlerror();
    return dlsym(library, name);
#endif
}

std::string TempFolder()
{
#ifdef _WIN32
    wchar_t buffer[MAX_PATH + 2] = {0};
    DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    if (length == 0 || length > MAX_PATH + 1)
        return ".\\";
    return Utf8(buffer, length);
#else
    const char *folder = getenv("TMPDIR");
    std::string text = folder && *folder ? folder : "/tmp";
    if (text.back() != '/')
        text += '/';
    return text;
#endif
}

// Creates a new file for writing; null when the name is taken (never writes
// over an existing file) or cannot be created.
FILE *CreateNewFile(const std::string &name)
{
#ifdef _WIN32
    int fd = _wopen(Wide(name).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _S_IREAD | _S_IWRITE);
    auto openStream = _fdopen;
    auto closeFile = _close;
#else
    int fd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0700);
    auto openStream = fdopen;
    auto closeFile = close;
#endif
    if (fd < 0)
        return nullptr;
    FILE *file = openStream(fd, "wb");
    if (!file)
        closeFile(fd);
    return file;
}

// A private copy of the module file, in a new file of the temporary folder
// (or, when that fails, of the module's own folder).
bool CopyToPrivateFile(const std::string &path, std::string &copy, std::string &error)
{
    std::size_t slash = path.find_last_of(SEPARATORS);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ownFolder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::ifstream in;
    if (!OpenForReading(in, path)) {
        error = "cannot read the module file";
        return false;
    }
    static unsigned serial = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
#ifdef _WIN32
        unsigned long process = GetCurrentProcessId();
#else
        unsigned long process = static_cast<unsigned long>(getpid());
#endif
        std::string folder = attempt < 50 ? TempFolder() : ownFolder;
        std::string name = folder + "modcopy-" + std::to_string(process) + "-" +
                           std::to_string(++serial) + "-" + base;
        FILE *file = CreateNewFile(name);
        if (!file)
            continue;
        char buffer[65536];
        bool ok = true;
        while (in && ok) {
            in.read(buffer, sizeof buffer);
            std::streamsize got = in.gcount();
            if (got > 0 && std::fwrite(buffer, 1, static_cast<std::size_t>(got), file) !=
                               static_cast<std::size_t>(got))
                ok = false;
        }
        if (std::fclose(file) != 0 || in.bad())
            ok = false;
        if (!ok) {
            RemoveFile(name);
            error = "cannot write a private copy of the module file";
            return false;
        }
        copy = name;
        return true;
    }
    error = "cannot create a private copy of the module file";
    return false;
}

std::string Fail(std::string *error, const std::string &path, const std::string &reason)
{
    if (error)
        *error = "cannot load module \"" + path + "\": " + reason;
    return std::string();
}

std::string Hex(uint32_t value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", value);
    return buffer;
}

constexpr std::size_t MAX_SERVERS = 4096; // a table without its ending record is refused
constexpr std::size_t MAX_TAGS = 4096;

} // namespace

std::unique_ptr<LoadedModule> LoadModule(const std::string &path, std::string *error)
{
    std::unique_ptr<LoadedModule> module(new LoadedModule());
    module->path_ = path;

    {
        std::ifstream probe;
        if (!OpenForReading(probe, path)) {
            Fail(error, path, "no such file, or it cannot be read");
            return nullptr;
        }
    }

    std::string loadPath = path;
    if (AlreadyMapped(path)) {
        std::string reason;
        if (!CopyToPrivateFile(path, module->privateCopy_, reason)) {
            Fail(error, path, reason);
            return nullptr;
        }
        loadPath = module->privateCopy_;
    }

    module->library_ = OpenLibrary(loadPath);
    if (!module->library_) {
        std::string reason = SystemError();
        Fail(error, path, "not a loadable library (" + reason + ")");
        return nullptr; // the destructor removes a private copy
    }
#ifndef _WIN32
    // Unix may remove a mapped file at once; Windows only after unloading.
    if (!module->privateCopy_.empty()) {
        RemoveFile(module->privateCopy_);
        module->privateCopy_.clear();
    }
#endif

    const ModuleDescriptor *descriptor =
        static_cast<const ModuleDescriptor *>(FindSymbol(module->library_, MODULE_DESCRIPTOR_SYMBOL));
    if (!descriptor) {
        Fail(error, path, "it does not export " MODULE_DESCRIPTOR_SYMBOL);
        return nullptr;
    }
    if (descriptor->syncWord != MODULE_SYNC_WORD) {
        Fail(error, path, "wrong sync word " + Hex(descriptor->syncWord) + " (expected " +
                              Hex(MODULE_SYNC_WORD) + ")");
        return nullptr;
    }
    if (descriptor->version != MODULE_INTERFACE_VERSION) {
        Fail(error, path, "unsupported descriptor version " + std::to_string(descriptor->version) +
                              " (expected " + std::to_string(MODULE_INTERFACE_VERSION) + ")");
        return nullptr;
    }
    if (descriptor->machine != MODULE_MACHINE_TYPE) {
        Fail(error, path, "wrong machine type " + Hex(descriptor->machine) + " (expected " +
                              Hex(MODULE_MACHINE_TYPE) + ")");
        return nullptr;
    }
    if (!descriptor->startup) {
        Fail(error, path, "the descriptor has no startup operation");
        return nullptr;
    }
    if (!descriptor->servers) {
        Fail(error, path, "the descriptor has no server table");
        return nullptr;
    }

    // Read the table before starting the module, so a bad table is refused
    // without running any of its code.
    for (std::size_t i = 0;; ++i) {
        if (i == MAX_SERVERS) {
            Fail(error, path, "the server table has no ending record");
            return nullptr;
        }
        const ServerRecord &record = descriptor->servers[i];
        if (!record.className && !record.serverName && !record.activate && !record.tags)
            break;
        if (!record.className || !record.serverName || !record.activate) {
            Fail(error, path, "server record " + std::to_string(i) +
                                  " lacks its class, name or activation function");
            return nullptr;
        }
        ServerInfo server;
        server.className = record.className;
        server.name = record.serverName;
        server.activate = record.activate;
        server.record = &record;
        for (std::size_t t = 0; record.tags && record.tags[t].text; ++t) {
            if (t == MAX_TAGS) {
                Fail(error, path, "the tag list of server \"" + server.name + "\" has no ending entry");
                return nullptr;
            }
            server.tags.emplace_back(record.tags[t].text, record.tags[t].code);
        }
        module->servers_.push_back(std::move(server));
    }

    module->descriptor_ = descriptor;
    module->startupValue_ = descriptor->startup();
    if (!module->startupValue_) {
        module->descriptor_ = nullptr; // refused: no shutdown for a module that did not start
        Fail(error, path, "the module's startup failed");
        return nullptr;
    }
    if (error)
        error->clear();
    return module;
}

LoadedModule::~LoadedModule()
{
    if (descriptor_ && descriptor_->shutdown)
        descriptor_->shutdown(startupValue_);
    if (library_)
        CloseLibrary(library_);
    if (!privateCopy_.empty())
        RemoveFile(privateCopy_);
}

// With duplicate names the first in table order is returned. The pointer lasts as long as the
// module object.
const ServerInfo *LoadedModule::find(const std::string &name) const
{
    for (const ServerInfo &server : servers_)
        if (server.name == name)
            return &server;
    return nullptr;
}

std::string ExecutableDirectory()
{
#ifdef _WIN32
    // Long paths too: the buffer grows until the whole name fits.
    std::wstring buffer(MAX_PATH + 1, L'\0');
    DWORD length = 0;
    while ((length = GetModuleFileNameW(nullptr, &buffer[0], DWORD(buffer.size()))) >= buffer.size() &&
           buffer.size() < 32768)
        buffer.resize(buffer.size() * 2);
    std::string path = Utf8(buffer.data(), length < buffer.size() ? length : 0);
#else
    char buffer[PATH_MAX + 1] = {0};
    ssize_t length = readlink("/proc/self/exe", buffer, PATH_MAX);
    std::string path = length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
#endif
    std::size_t slash = path.find_last_of(SEPARATORS);
    if (slash == std::string::npos)
#ifdef _WIN32
        return ".\\";
#else
        return "./";
#endif
    return path.substr(0, slash + 1);
}

std::string DefaultModulePath()
{
#ifdef MORPHTOOLS_MODULE_FILE
    const std::string file = MORPHTOOLS_MODULE_FILE;
#elif defined(_WIN32)
    const std::string file = "morphtools.dll";
#else
    const std::string file = "morphtools.so";
#endif
    const std::string folder = ExecutableDirectory();
    const std::string beside = folder + file;
    std::ifstream probe;
    if (OpenForReading(probe, beside))
        return beside;
    // An install prefix keeps the programs in bin/ and the module in
    // lib/morphtools/: the module is looked for there second.
    const std::size_t slash = folder.find_last_of(SEPARATORS, folder.size() >= 2 ? folder.size() - 2 : 0);
    if (slash != std::string::npos) {
        const char separator = folder.back();
        const std::string prefixed =
            folder.substr(0, slash + 1) + "lib" + separator + "morphtools" + separator + file;
        std::ifstream other;
        if (OpenForReading(other, prefixed))
            return prefixed;
    }
    return beside;
}

} // namespace host
