// Loading a module file as the modeller does: open the library, read and check
// its descriptor, start it, list its servers; shut it down and unload it when
// the LoadedModule is destroyed. Every load starts the module's static data
// anew (a module that the system would keep mapped is loaded from a private copy).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/descriptor.h"

namespace host {

struct ServerInfo {
    std::string className;
    std::string name;
    ActivateFunc activate = nullptr;
    std::vector<std::pair<std::string, uint32_t>> tags; // the tag list as the module gives it
    const ServerRecord *record = nullptr;                // the module's own record
};

class LoadedModule {
public:
    ~LoadedModule(); // calls shutdown with startup's value, then unloads
    LoadedModule(const LoadedModule &) = delete;
    LoadedModule &operator=(const LoadedModule &) = delete;

    const std::string &path() const { return path_; }
    const ModuleDescriptor &descriptor() const { return *descriptor_; }
    const std::vector<ServerInfo> &servers() const { return servers_; }
    // The server named `name`, or null.
    const ServerInfo *find(const std::string &name) const;
    void *startupValue() const { return startupValue_; }

private:
    LoadedModule() = default;
    friend std::unique_ptr<LoadedModule> LoadModule(const std::string &, std::string *);

    std::string path_;
    std::string privateCopy_; // file loaded in place of path_, removed at unload; empty when none
    void *library_ = nullptr;
    const ModuleDescriptor *descriptor_ = nullptr;
    void *startupValue_ = nullptr;
    std::vector<ServerInfo> servers_;
};

// Loads the module file at `path`. On failure returns null and sets *error
// (when given) to a text naming the file and the reason.
std::unique_ptr<LoadedModule> LoadModule(const std::string &path, std::string *error);

// The folder of the running executable, with a trailing separator.
std::string ExecutableDirectory();
// The module file (morphtools.so / morphtools.dll) beside the running
// executable or, when there is none there, in ../lib/morphtools/ from its
// folder (an install prefix's layout); the one beside it when neither is.
std::string DefaultModulePath();

} // namespace host
