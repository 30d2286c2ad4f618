// Deterministic objects: the committed samples and the benchmark's large object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// examples/sample.lwo: two named layers with pivots, quads with surfaces and
// tags, a TXUV and a WGHT map, and 'MORF' and 'SPOT' maps on part of the points.
// The morph maps are added to the read object and written by the LWO2 writer.
bool BuildSampleObject(std::vector<uint8_t> &out, std::string &error);

// One layer of `points` points on a grid, quads between them, and `morphs`
// 'MORF' maps ("Morph1", ...) holding a value on every point.
std::vector<uint8_t> BuildLargeObject(uint32_t points, int morphs);

} // namespace host
