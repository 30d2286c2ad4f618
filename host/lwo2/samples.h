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

// The same grid with `morphs` 'MORF' maps ("Morph1", ...) and `absolutes`
// 'SPOT' maps ("Spot1", ...: the base position moved a little), each map
// holding values on every `every`-th point only (map k from point k % every),
// so that commands can be tried on large objects with partial maps.
// every = 1 and absolutes = 0 give BuildLargeObject's object.
std::vector<uint8_t> BuildGridObject(uint32_t points, int morphs, int absolutes, uint32_t every);

// An object at the reader's limits: `layers` layers of `pointsPerLayer`
// points each, and `maps` 'MORF' maps ("m0", ...) of `valuesPerMap` values
// each; map k lies in layer k % layers, on the consecutive points starting at
// (k / layers) * valuesPerMap, wrapping around the layer's points, so that
// many maps spread over few points and the last points of a large layer take
// 4-byte indices.
std::vector<uint8_t> BuildSpreadObject(uint32_t layers, uint32_t pointsPerLayer, uint32_t maps,
                                       uint32_t valuesPerMap);

} // namespace host
