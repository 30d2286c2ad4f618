// bench_morphhost: whole runs of `morphhost`, as a user makes them, on an
// object of 1,000,000 points with 8 morph maps over every point (4 'MORF',
// "R1".."R4", and 4 'SPOT', "A1".."A4"; about 230 MB). For each command family
// it times, as separate processes, the command's `run` without an output
// (read and run) and with one (read, run and write), beside a run that reads
// the object and stops (SetAbsMorphVal without a current morph: the module
// loaded, the object read with every map decoded, the command's first check),
// and gives the differences: where the time of a real run goes; and the page
// of `morphhost view` of the same object. Each figure
// is the shortest of `--runs N` (5 by default) runs, after one untimed read
// that brings the file into the page cache: on a shared machine the others'
// work only ever adds to a run's time. The peak memory is the largest
// resident size of the runs with an output.
//
//   bench_morphhost [--runs N] [--keep]     (--keep leaves the object in the temporary folder)
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/spawn.h"
#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_build.h"

using bench::Outcome;
using bench::Shortest;
using bench::Spawn;

namespace {

constexpr uint32_t kPoints = 1000000;

// The grid of the LWO2 benchmark's object with 4 relative and 4 absolute morphs.
std::vector<uint8_t> BuildObject()
{
    const uint32_t columns = 1000;
    std::vector<float> xyz(std::size_t(kPoints) * 3);
    for (uint32_t i = 0; i < kPoints; ++i) {
        xyz[std::size_t(i) * 3] = 0.01f * float(i % columns) - 5.0f;
        xyz[std::size_t(i) * 3 + 1] = 0.01f * float(i / columns) - 5.0f;
        xyz[std::size_t(i) * 3 + 2] = 0.001f * float(i % 97) - 0.05f;
    }
    host::Lwo2Builder b;
    b.tags({"Default"});
    const float pivot[3] = {0, 0, 0};
    b.layer(1, "Grid", pivot, -1);
    b.points(xyz.data(), kPoints);
    std::vector<uint32_t> idx(kPoints);
    for (uint32_t i = 0; i < kPoints; ++i)
        idx[i] = i;
    std::vector<float> values(std::size_t(kPoints) * 3);
    for (int absolute = 0; absolute < 2; ++absolute)
        for (int m = 1; m <= 4; ++m) {
            for (uint32_t i = 0; i < kPoints; ++i) {
                const float d[3] = {0.001f * float(m), 0.0001f * float(i % 113), -0.0002f * float(i % 61)};
                for (int k = 0; k < 3; ++k)
                    values[std::size_t(i) * 3 + k] = (absolute ? xyz[std::size_t(i) * 3 + k] : 0.0f) + d[k];
            }
            b.vmap(absolute ? "SPOT" : "MORF", 3, (absolute ? "A" : "R") + std::to_string(m), idx, values);
        }
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    b.surface("Default", grey, 1.0f);
    return b.finish();
}

struct Family {
    const char *label;
    std::vector<std::string> run; // after `morphhost run`
};

const std::vector<Family> &Families(const std::string &object)
{
    static const std::vector<Family> families = {
        {"SetAbsMorphVal, A1 to the base shape", {"SetAbsMorphVal", object, "--current-morph", "A1"}},
        {"RozezEredaDaror, R1 at digit 4", {"RozezEredaDaror", object, "--panel", "set map \"R1\"; set digit 4; accept"}},
        {"RozezEredaDaror, all 4 relative maps",
         {"RozezEredaDaror", object, "--panel", "set all on; set digit 4; accept"}},
        {"MorphModAnyAxis, R1 Y mirrored",
         {"MorphModAnyAxis", object, "--panel",
          "set map \"R1\"; set operation multi; set x off; set z off; set force off; set factor-y -1; accept"}},
        {"Dedud_Aviv, base + A1..A4 into R1..R4",
         {"Dedud_Aviv", object, "--panel",
          "set base on; set src1 \"A1\"; set src2 \"A2\"; set src3 \"A3\"; set src4 \"A4\"; set dst1 \"R1\"; "
          "set dst2 \"R2\"; set dst3 \"R3\"; set dst4 \"R4\"; accept"}},
        {"Apply_Morphs, R1..R4 baked",
         {"Apply_Morphs", object, "--panel",
          "set slot1 \"R1\"; set pct1 50; set slot2 \"R2\"; set slot3 \"R3\"; set slot4 \"R4\"; set pct4 25; accept"}},
        {"Scale_Morph, all 8 maps and the shape",
         {"Scale_Morph", object, "--panel", "set all on; set scale 0.5; set preset zero; set shape on; accept"}},
        {"Ruzera_Vazar, all 8 maps and the shape",
         {"Ruzera_Vazar", object, "--panel", "set all on; set axis y; set angle 30; set preset zero; set shape on; accept"}},
    };
    return families;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 5;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--runs") && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else {
            std::fprintf(stderr, "usage: bench_morphhost [--runs N] [--keep]\n");
            return 3;
        }
    }
    // morphhost and its module are built beside this program.
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe").parent_path();
    const std::string morphhost = (here / "morphhost").string();
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("morphtools_bench_runs_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string object = (folder / "object.lwo").string();
    const std::string output = (folder / "out.lwo").string();
    {
        const std::vector<uint8_t> bytes = BuildObject();
        std::string error;
        if (!host::WriteFileAtomically(object, bytes.data(), bytes.size(), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 3;
        }
        std::printf("object: %u points, 4 'MORF' + 4 'SPOT' maps over every point, %.1f MB; the shortest of %d runs\n",
                    kPoints, double(bytes.size()) / 1e6, runs);
    }
    // The read alone: the command stops at once ("need sel AbsMorph", status 1).
    const std::vector<std::string> readOnly = {"run", "SetAbsMorphVal", object};
    Spawn(morphhost, readOnly); // the file into the page cache, the programs into memory
    const Outcome info = Shortest(morphhost, readOnly, runs);
    std::printf("read (morphhost run SetAbsMorphVal without a current morph): %.3f s, peak %.0f MB\n\n",
                info.seconds, double(info.peakKiB) / 1024.0);
    std::printf("%-42s %9s %9s %9s %9s %9s %10s\n", "command", "no output", "with -o", "read", "run", "write",
                "peak MB");
    int worst = info.status == 1 ? 0 : 3;
    for (const Family &family : Families(object)) {
        const Outcome ran = Shortest(morphhost, [&] {
            std::vector<std::string> args = {"run"};
            args.insert(args.end(), family.run.begin(), family.run.end());
            return args;
        }(), runs);
        const Outcome written = Shortest(morphhost, [&] {
            std::vector<std::string> args = {"run"};
            args.insert(args.end(), family.run.begin(), family.run.end());
            args.push_back("-o");
            args.push_back(output);
            return args;
        }(), runs);
        std::filesystem::remove(output);
        std::printf("%-42s %8.3fs %8.3fs %8.3fs %8.3fs %8.3fs %10.0f%s\n", family.label, ran.seconds,
                    written.seconds, info.seconds, ran.seconds - info.seconds, written.seconds - ran.seconds,
                    double(written.peakKiB) / 1024.0,
                    (ran.status == 0 && written.status == 0) ? "" : "  (exit status not 0)");
        worst = std::max({worst, ran.status, written.status});
    }
    // The page of morphhost view: the object read, its arrays encoded into the page as it is written.
    const std::string page = (folder / "page.html").string();
    const Outcome viewed = Shortest(morphhost, {"view", object, "-o", page}, runs);
    std::error_code sizeError;
    const double pageMB = double(std::filesystem::file_size(page, sizeError)) / 1e6;
    std::printf("\nview (morphhost view OBJECT -o page.html): %.3f s (%.3f s past the read), peak %.0f MB, a page of %.1f MB%s\n",
                viewed.seconds, viewed.seconds - info.seconds, double(viewed.peakKiB) / 1024.0, pageMB,
                viewed.status == 0 ? "" : "  (exit status not 0)");
    worst = std::max(worst, viewed.status);
    if (!keep)
        std::filesystem::remove_all(folder);
    return worst == 0 ? 0 : 1;
}
