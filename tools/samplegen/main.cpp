// samplegen: writes the sample objects deterministically.
//   samplegen OUT.lwo                              the small sample object
//   samplegen --points N [--morphs M] [--absolute A] [--every K] OUT.lwo
//                                                  a one-layer grid of N points with morph maps
//   samplegen --glb [--points N [--morphs M]] OUT.glb
//                                                  the same as binary glTF (the small one:
//                                                  examples/sample.glb, two meshes)
//   samplegen --gltf [--points N [--morphs M]] OUT.gltf
//                                                  the same as a glTF JSON file with its
//                                                  buffer in OUT.bin beside it
//   samplegen --scene OUT.glb                      examples/scene.glb: a mesh placed by
//                                                  nodes, with normals, tangents and an
//                                                  animation of its weights
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/gltf/gltf_build.h"
#include "host/gltf/gltf_pack.h"
#include "host/lwo2/lwo2.h"
#include "host/lwo2/samples.h"

namespace {

// Command-line generator of sample objects: main reads the options into a few numbers and flags,
// refuses combinations that make no sense, and has one host builder make the whole object in
// memory. The bytes then go to a single file, or for --gltf are split into a JSON file and a
// buffer file written as a set. The exit status is 0 for success or help, 1 when building or
// writing fails and 3 for a wrong command line.
const char kHelp[] =
    "usage: samplegen OUT.lwo\n"
    "       samplegen --points N [--morphs M] [--absolute A] [--every K] OUT.lwo\n"
    "       samplegen --glb [--points N [--morphs M]] OUT.glb\n"
    "       samplegen --gltf [--points N [--morphs M]] OUT.gltf\n"
    "       samplegen --scene [--gltf] OUT.glb|OUT.gltf\n"
    "\n"
    "Writes an LWO2 object, the same bytes on every run and system.\n"
    "\n"
    "Without --points: the small sample object (examples/sample.lwo): two layers,\n"
    "relative morphs Bulge, Wave, Smile and Stretch (empty), absolute morphs Tall\n"
    "and Flat, a UV and a weight map.\n"
    "\n"
    "  --points N     one layer \"Grid\" of N points (1 to 16777215) with quads\n"
    "  --morphs M     M relative (MORF) maps Morph1, Morph2, ... (default 4)\n"
    "  --absolute A   A absolute (SPOT) maps Spot1, Spot2, ...: the base position\n"
    "                 moved a little (default 0)\n"
    "  --every K      each map holds values on every K-th point only, map k\n"
    "                 starting at point k % K (default 1: every point)\n"
    "  --glb          binary glTF instead: without --points examples/sample.glb\n"
    "                 (meshes Head and Hand, named and sparse targets); with it one\n"
    "                 mesh of N vertices, triangles, and M targets over every vertex\n"
    "  --gltf         the same as --glb, as a glTF JSON file (.gltf) with its buffer\n"
    "                 in a file beside it, named after it (OUT.bin); both are written\n"
    "                 whole or neither is\n"
    "  --scene        binary glTF of examples/scene.glb: one mesh \"Face\" with\n"
    "                 normals, tangents, UVs and targets Smile (with normals),\n"
    "                 Blink and JawOpen, placed by a node under a moved parent,\n"
    "                 and an animation \"Talk\" of its weights\n"
    "  -h, --help     this help\n"
    "\n"
    "For example, a million points to try every command on:\n"
    "  samplegen --points 1000000 --morphs 4 --absolute 2 --every 3 big.lwo\n";

// Returns the exit status for a wrong command line, so that main can report and leave in one
// statement. Only the short usage is printed here, on standard error; the full help goes to
// standard output when asked for.
int Usage(const char *why) {
    std::fprintf(stderr, "samplegen: %s\n%s", why, "usage: samplegen [--glb|--gltf|--scene] [--points N [--morphs M] [--absolute A] [--every K]] OUT.lwo|OUT.glb|OUT.gltf\n"
                                                   "samplegen --help tells more\n");
    return 3;
}

// Takes a whole decimal number from min to max. The end pointer refuses text without digits and
// trailing characters ("12x" stops at the x). A number too large for long comes back from strtol
// as the largest long, which lies above the limits used here and is refused too. `value` is
// overwritten even when the result is false, so callers have to stop then.
bool ParseCount(const char *text, long min, long max, long &value) {
    char *end = nullptr;
    value = std::strtol(text, &end, 10);
    return end != text && *end == '\0' && value >= min && value <= max;
}

} // namespace

int main(int argc, char **argv) {
    // -1 stands for "no --points given"; the option itself accepts nothing below 1, so the two
    // cannot be confused.
    long points = -1, morphs = 4, absolutes = 0, every = 1;
    bool glb = false, gltf = false, scene = false;
    const char *outPath = nullptr;
    bool gridOption = false; // --morphs, --absolute or --every given
    struct Count {
        const char *option;
        long *value;
        long min, max;
    };
    // Ties each numeric option to the variable it fills and to its limits. These limits also keep
    // the later casts to uint32_t and int from losing anything; raise them only with those casts
    // in mind.
    const Count counts[] = {{"--points", &points, 1, 0xFFFFFF},
                            {"--morphs", &morphs, 0, 64},
                            {"--absolute", &absolutes, 0, 64},
                            {"--every", &every, 1, 0xFFFFFF}};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        const Count *count = nullptr;
        for (const Count &c : counts)
            if (std::strcmp(argv[i], c.option) == 0) count = &c;
        if (count) {
            // Remembers that a grid option was given, even with its default value, which the
            // number alone could not tell: "--morphs 4" without --points is refused as well.
            gridOption = gridOption || count->value != &points;
            // The temporary string lives until the end of the whole return statement, so its
            // c_str() is still valid while Usage prints it.
            if (i + 1 >= argc) return Usage((std::string(count->option) + " needs a number").c_str());
            // Steps over the option's value as well, so "--points -5" is refused as out of range
            // and -5 is never looked up as an option. An option given twice keeps its last value.
            if (!ParseCount(argv[++i], count->min, count->max, *count->value))
                return Usage((std::string(count->option) + " takes a whole number from " + std::to_string(count->min) +
                              " to " + std::to_string(count->max))
                                 .c_str());
        } else if (std::strcmp(argv[i], "--glb") == 0) {
            glb = true;
        } else if (std::strcmp(argv[i], "--gltf") == 0) {
            // Sets glb too, because the JSON form is made from a binary glTF built first; the
            // checks on glTF options then cover both forms.
            glb = gltf = true;
        } else if (std::strcmp(argv[i], "--scene") == 0) {
            glb = scene = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            return Usage((std::string("unknown option ") + argv[i]).c_str());
        } else if (outPath) {
            return Usage("give one output file");
        } else {
            outPath = argv[i];
        }
    }
    if (!outPath) return Usage("give the output file");
    if (points < 0 && gridOption)
        return Usage("--morphs, --absolute and --every need --points");
    if (scene && points >= 0) return Usage("--scene makes the one scene object: it takes no --points");
    // Tests values, not presence: "--absolute 0" or "--every 1" asks for nothing glTF lacks and
    // passes when --points is given.
    if (glb && (absolutes != 0 || every != 1))
        return Usage("--absolute and --every are for LWO2 objects (glTF holds relative targets over every vertex)");

    std::vector<uint8_t> bytes;
    std::string error;
    if (glb) {
        // The scene is chosen first, then the small sample when no point count was given, else the
        // grid. From here on points is at least 1 wherever it is cast.
        bytes = scene ? host::BuildSceneGlb()
                : points < 0 ? host::BuildSampleGlb() : host::BuildLargeGlb(uint32_t(points), int(morphs));
    } else if (points < 0) {
        if (!host::BuildSampleObject(bytes, error)) {
            std::fprintf(stderr, "samplegen: %s\n", error.c_str());
            return 1;
        }
    } else {
        bytes = host::BuildGridObject(uint32_t(points), int(morphs), int(absolutes), uint32_t(every));
    }
    if (gltf) {
        // The buffer file is named after the .gltf ("a.gltf": "a.bin"), beside it.
        const std::string out = outPath;
        // Both separators count. For "dir/a.gltf" slash is 3 and dot is 5, which gives the folder
        // "dir" and the name "a.gltf". Adding (slash == 0) keeps the "/" of a file in the root,
        // whose folder would otherwise be empty.
        const std::size_t slash = out.find_last_of("/\\"), dot = out.rfind('.');
        const std::string folder = slash == std::string::npos ? "." : out.substr(0, slash + (slash == 0));
        const std::string name = out.substr(slash == std::string::npos ? 0 : slash + 1);
        // Drops the extension only when the last dot belongs to the file name. In "dir/a.gltf" the
        // 10 - 5 = 5 characters from the dot on are cut from the name, leaving "a"; in "v1.2/mesh"
        // the dot lies in the folder, so the stem is all of "mesh".
        const std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                                     ? name
                                     : name.substr(0, name.size() - (out.size() - dot));
        std::string json;
        std::vector<uint8_t> bin;
        // The buffer's name is passed without its folder, since glTF resolves a relative buffer
        // URI against the place of the .gltf file.
        if (!host::GlbAsGltf(bytes, stem + ".bin", json, bin, error)) {
            std::fprintf(stderr, "samplegen: %s\n", error.c_str());
            return 1;
        }
        const std::string binPath = (slash == std::string::npos ? std::string() : out.substr(0, slash + 1)) + stem + ".bin";
        // Makes an encoder over memory it does not own: it keeps only the pointer and size, so bin
        // and json must stay alive and unchanged until WriteFileSet returns.
        auto bytesOf = [](const void *data, std::size_t size) {
            return [data, size](host::ByteSink &sink, std::string &) {
                return sink.append(static_cast<const uint8_t *>(data), size);
            };
        };
        host::SetFailure failure;
        // The buffer file is entry 0 and the JSON entry 1. The error message below picks the path
        // by that index, so the order here and the test there have to change together.
        if (!host::WriteFileSet({{folder, binPath, "", bytesOf(bin.data(), bin.size())},
                                 {folder, out, "", bytesOf(json.data(), json.size())}},
                                failure)) {
            std::fprintf(stderr, "samplegen: %s: %s; nothing written\n", failure.file == 0 ? binPath.c_str() : outPath,
                         failure.reason.c_str());
            return 1;
        }
        return 0;
    }
    if (!host::WriteFileAtomically(outPath, bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "samplegen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
