// The glTF-Transform fixtures the tests of this folder read: the folder that
// MORPHTOOLS_GLTF_FIXTURES names (scripts/gltf/make_fixtures.sh makes it; the
// tests that need it are skipped where it names none), and the test names
// of the fixtures a parameterised test runs on.
#pragma once

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace formstest {

inline std::string FixturesFolder() {
    const char *folder = std::getenv("MORPHTOOLS_GLTF_FIXTURES");
    return folder ? folder : "";
}

// "sample-meshopt" as a test name: "sample_meshopt".
inline std::string FixtureTestName(const ::testing::TestParamInfo<const char *> &info) {
    std::string name = info.param;
    for (char &c : name)
        if (c == '-') c = '_';
    return name;
}

} // namespace formstest
