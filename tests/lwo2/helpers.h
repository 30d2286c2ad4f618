// Shared helpers of the LWO2 tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_build.h"
#include "host/lwo2/samples.h"

namespace lwo2test {

constexpr uint32_t kMorf = 0x4D4F5246u;
constexpr uint32_t kSpot = 0x53504F54u;

inline const float kNoPivot[3] = {0, 0, 0};

// The map of type and name in its dense form (values and marks per point), or null.
inline host::VertexMap *Find(host::Object &o, uint32_t type, const std::string &name) {
    host::VertexMap *m = o.findMap(type, name);
    if (m) m->expand(o.pointCount());
    return m;
}

// The whole file at `p`.
inline std::vector<uint8_t> Slurp(const std::filesystem::path &p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` as the whole file at `p`.
inline void WriteBytes(const std::filesystem::path &p, const std::vector<uint8_t> &bytes) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

inline host::Lwo2File Read(std::vector<uint8_t> bytes) {
    host::Lwo2File f;
    std::string error;
    EXPECT_TRUE(host::ReadLwo2Bytes(std::move(bytes), f, error)) << error;
    return f;
}

inline std::vector<uint8_t> Encode(const host::Lwo2File &f) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(host::EncodeLwo2(f, out, error)) << error;
    return out;
}

// The raw bytes of each chunk, in file order, labelled "ID@layer".
struct ChunkBytes {
    std::string label;
    std::vector<uint8_t> bytes;
};
inline std::vector<ChunkBytes> Chunks(const std::vector<uint8_t> &bytes) {
    host::Lwo2File f = Read(bytes);
    std::vector<ChunkBytes> out;
    for (const host::Lwo2Chunk &c : f.chunks) {
        std::string label = host::FourCcText(c.id) + "@" + std::to_string(c.layer);
        if (!c.mapName.empty()) label += ":" + c.mapName;
        out.push_back({label, std::vector<uint8_t>(f.bytes.begin() + c.offset,
                                                   f.bytes.begin() + c.offset + c.stored)});
    }
    return out;
}

// Labels of the chunks of `after` that differ from the chunk at the same place in `before`.
inline std::vector<std::string> DifferingChunks(const std::vector<uint8_t> &before,
                                                const std::vector<uint8_t> &after) {
    std::vector<ChunkBytes> a = Chunks(before), b = Chunks(after);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (i >= a.size() || a[i].label != b[i].label || a[i].bytes != b[i].bytes) out.push_back(b[i].label);
    if (a.size() > b.size()) out.push_back("(chunks lost)");
    return out;
}

inline std::vector<std::string> Labels(const std::vector<uint8_t> &bytes) {
    std::vector<std::string> out;
    for (const ChunkBytes &c : Chunks(bytes)) out.push_back(c.label);
    return out;
}

inline std::vector<uint8_t> SampleBytes() {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(host::BuildSampleObject(out, error)) << error;
    return out;
}

} // namespace lwo2test
