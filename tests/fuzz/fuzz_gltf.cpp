// Fuzz target of the glTF reader and writer (libFuzzer): every input is read,
// written back unchanged and compared with its own bytes, written with
// everything marked changed and read again, then a command of the module runs
// on every point and what it left is written, read back and compared
// (tests/gltf/round_trip.h). The module is loaded once, from beside the
// target. An input that fails here goes to the glTF suite's fixtures, where
// the ordinary builds run it.
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "host/host.h"
#include "host/loader.h"
#include "tests/gltf/round_trip.h"

namespace {

// Kept to the end of the process and never destroyed: the host's static
// parts may go first at exit.
host::LoadedModule *gModule = nullptr;
host::Host *gHost = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    std::string error;
    gModule = host::LoadModule(host::DefaultModulePath(), &error).release();
    if (!gModule) {
        std::fprintf(stderr, "fuzz_gltf: %s\n", error.c_str());
        std::exit(1);
    }
    gHost = new host::Host;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    // The command follows from the bytes, so that an input always runs the same one.
    uint32_t hash = 2166136261u;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 16777619u;
    const std::string fault = gltftest::RoundTripFault(data, size, *gHost, *gModule, hash);
    if (!fault.empty()) {
        std::fprintf(stderr, "glTF round trip: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
