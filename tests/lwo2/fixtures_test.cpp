// Past findings of the fuzz target (tests/fuzz/), and inputs that showed a
// fault of the reader or the writer, kept in tests/lwo2/fixtures/: each must
// survive the fuzz target's round trip. The sample objects run with them.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers.h"
#include "round_trip.h"

using namespace lwo2test;
namespace fs = std::filesystem;

namespace {

TEST(Lwo2Fixtures, EveryFixtureSurvivesTheRoundTrip) {
    std::vector<fs::path> files = {fs::path(MORPHTOOLS_SOURCE_DIR) / "examples" / "sample.lwo"};
    for (const fs::directory_entry &e : fs::directory_iterator(fs::path(MORPHTOOLS_SOURCE_DIR) / "tests" / "lwo2" / "fixtures"))
        if (e.is_regular_file()) files.push_back(e.path());
    ASSERT_GT(files.size(), 1u);
    for (const fs::path &p : files) {
        const std::vector<uint8_t> bytes = Slurp(p);
        ASSERT_FALSE(bytes.empty()) << p;
        EXPECT_EQ(RoundTripFault(bytes.data(), bytes.size()), "") << p.filename();
    }
}

} // namespace
