// The fuzz target's seeds of the new forms read as what they were made to
// hold, so that the fuzzer starts from files the reader takes whole.
#include <gtest/gtest.h>

#include "host/gltf/gltf.h"
#include "platform/map_types.h"
#include "tests/fuzz/gltf_form_seeds.h"

namespace {

TEST(FormSeeds, ReadAsMade) {
    for (const auto &seed : gltfseeds::FormSeeds()) {
        host::GltfFile file;
        std::string error;
        ASSERT_TRUE(host::ReadGltfBytes(seed.second, file, error)) << seed.first << ": " << error;
        ASSERT_EQ(file.object.pointCount(), 3u) << seed.first;
        EXPECT_EQ(file.object.positions[3], 1.0f) << seed.first;
        ASSERT_EQ(file.object.maps.size(), 1u) << seed.first;
        const float *v = file.object.maps[0].valueAt(1);
        ASSERT_NE(v, nullptr) << seed.first;
        EXPECT_EQ(v[2], seed.first == "meshopt" ? -0.25f : -2.0f) << seed.first;
        std::vector<uint8_t> back;
        host::MemorySink sink(back);
        ASSERT_TRUE(host::EncodeGltf(file, sink, error)) << error;
        EXPECT_EQ(back, seed.second) << seed.first << ": an unchanged file is written back as read";
    }
}

} // namespace
