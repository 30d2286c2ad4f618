// Writes the glTF fuzz target's generated seeds (gltf_seeds.h) into the
// folder given. The committed files (examples/*.glb, tests/fuzz/gltf_corpus/)
// are added to the corpus beside them.
#include <cstdio>
#include <string>

#include "host/output_file.h"
#include "tests/fuzz/gltf_seeds.h"

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_gltf_seeds FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    std::string error;
    for (const auto &seed : gltfseeds::Seeds()) {
        const std::string path = dir + "/seed_" + seed.first + ".glb";
        if (!host::WriteFileAtomically(path, seed.second.data(), seed.second.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
