// The glTF fuzz target's round trip (round_trip.h) on the ordinary builds:
// every command it runs changes the sample and the result reads back as the
// command left it; the target's generated seeds and its committed corpus
// (tests/fuzz/gltf_corpus/, past findings among it) survive it with every
// command; and the comparison it rests on sees a changed value and takes a
// zero value for none.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/gltf/gltf_build.h"
#include "round_trip.h"
#include "tests/fuzz/gltf_seeds.h"
#include "tests/support/harness.h"

namespace gltftest {
namespace {

std::vector<uint8_t> FileBytes(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(GltfRoundTrip, EveryCommandChangesTheSampleAndReadsBackAsLeft) {
    std::unique_ptr<host::LoadedModule> module = support::LoadBuiltModule();
    ASSERT_TRUE(module);
    host::Host h;
    const std::vector<uint8_t> glb = host::BuildSampleGlb();
    for (std::size_t c = 0; c < RoundTripCommands().size(); ++c) {
        SCOPED_TRACE(RoundTripCommands()[c].script);
        EXPECT_EQ(RoundTripFault(glb.data(), glb.size(), h, *module, c), "");
        host::ObjectFile file;
        std::string error;
        ASSERT_TRUE(host::ReadObjectBytes(glb, file, error)) << error;
        EXPECT_EQ(RunOnEveryPoint(h, *module, file.object(), RoundTripCommands()[c]), "");
        EXPECT_GT(h.record().valuesWritten + h.record().pointsMoved, 0u) << h.record().messageText();
        EXPECT_TRUE(h.panels().scriptErrors().empty());
    }
}

TEST(GltfRoundTrip, TheSeedsAndTheCommittedCorpusSurvive) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs = gltfseeds::Seeds();
    const std::filesystem::path folder = std::filesystem::path(MORPHTOOLS_SOURCE_DIR) / "tests/fuzz/gltf_corpus";
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        inputs.push_back({entry.path().filename().string(), FileBytes(entry.path())});
    std::unique_ptr<host::LoadedModule> module = support::LoadBuiltModule();
    ASSERT_TRUE(module);
    host::Host h;
    for (const auto &input : inputs) {
        SCOPED_TRACE(input.first);
        for (std::size_t c = 0; c < RoundTripCommands().size(); ++c)
            EXPECT_EQ(RoundTripFault(input.second.data(), input.second.size(), h, *module, c), "")
                << RoundTripCommands()[c].script;
    }
}

TEST(GltfRoundTrip, TheComparisonSeesAChangedValueAndTakesZeroForNone) {
    host::ObjectFile file;
    std::string error;
    ASSERT_TRUE(host::ReadObjectBytes(host::BuildSampleGlb(), file, error)) << error;
    const host::Object &read = file.object();
    ASSERT_FALSE(read.maps.empty());
    host::Object changed = read;
    host::VertexMap &map = changed.maps.front();
    map.expand(changed.pointCount());
    std::size_t held = 0, none = 0;
    while (!map.present[held]) ++held;
    while (map.present[none]) ++none;
    map.values[held * 3 + 1] = std::nextafter(map.values[held * 3 + 1], 1.0f);
    EXPECT_NE(ObjectDifference(read, changed), "");
    map.values[held * 3 + 1] = read.maps.front().valueAt(held)[1];
    map.present[none] = 1; // a zero value: none in a glTF file
    EXPECT_EQ(ObjectDifference(read, changed), "");
    EXPECT_EQ(ObjectDifference(changed, read), "");
    changed.positions[5] = -changed.positions[5] - 1.0f;
    EXPECT_EQ(ObjectDifference(read, changed), "coordinate 5");
}

} // namespace
} // namespace gltftest
