// samplegen: writes the sample objects deterministically.
//   samplegen OUT.lwo                              the small sample object
//   samplegen --points N --morphs M OUT.lwo        a one-layer grid of N points with M morph maps
//   samplegen --glb [--points N --morphs M] OUT.glb  the same as binary glTF (the small one:
//                                                  examples/sample.glb, two meshes)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gltf/gltf_build.h"
#include "host/lwo2/lwo2.h"
#include "host/lwo2/samples.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: samplegen [--glb] OUT.lwo|OUT.glb\n"
                 "       samplegen [--glb] --points N --morphs M OUT.lwo|OUT.glb\n");
    return 3;
}

bool ParseCount(const char *text, long min, long max, long &value) {
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= min && value <= max;
}

} // namespace

int main(int argc, char **argv) {
    long points = -1, morphs = 4;
    bool glb = false;
    const char *outPath = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--points") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[++i], 1, 0xFFFFFF, points)) return Usage();
        } else if (std::strcmp(argv[i], "--morphs") == 0 && i + 1 < argc) {
            if (!ParseCount(argv[++i], 0, 64, morphs)) return Usage();
        } else if (std::strcmp(argv[i], "--glb") == 0) {
            glb = true;
        } else if (argv[i][0] == '-' || outPath) {
            return Usage();
        } else {
            outPath = argv[i];
        }
    }
    if (!outPath) return Usage();

    std::vector<uint8_t> bytes;
    std::string error;
    if (glb) {
        bytes = points < 0 ? host::BuildSampleGlb() : host::BuildLargeGlb(uint32_t(points), int(morphs));
    } else if (points < 0) {
        if (!host::BuildSampleObject(bytes, error)) {
            std::fprintf(stderr, "samplegen: %s\n", error.c_str());
            return 1;
        }
    } else {
        bytes = host::BuildLargeObject(uint32_t(points), int(morphs));
    }
    if (!host::WriteFileAtomically(outPath, bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "samplegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
