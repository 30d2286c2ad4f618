// Building LWO2 bytes chunk by chunk: for the sample objects, the benchmark's
// large object and hand-made test files (also broken ones: nothing is checked).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class Lwo2Builder {
public:
    Lwo2Builder(); // FORM header (length filled in by finish) and the LWO2 form type

    // A chunk: begin, its data, end (writes the length and the pad byte).
    void begin(const char *id);
    void end();

    void u1(uint8_t v) { bytes_.push_back(v); }
    void u2(uint16_t v);
    void u4(uint32_t v);
    void f4(float v);
    void id4(const char *id);
    void name(const std::string &s); // null-terminated, padded to even length
    void vx(uint32_t index);         // 2 bytes below 0xFF00, else 4 bytes with 0xFF prefix
    void raw(const void *p, std::size_t n);

    // Whole chunks.
    void tags(const std::vector<std::string> &names);
    void layer(int number, const std::string &name, const float pivot[3], int parent); // parent -1: none
    void points(const float *xyz, std::size_t count);
    void bbox(const float lo[3], const float hi[3]);
    // Entries: (index, dimension floats) for each index in `indices`.
    void vmap(const char *type, int dimension, const std::string &mapName,
              const std::vector<uint32_t> &indices, const std::vector<float> &values);
    // Polygons of `type` ("FACE", "PTCH", ...), each a list of point indices.
    void pols(const char *type, const std::vector<std::vector<uint32_t>> &polygons);
    // PTAG of `type` ("SURF", "PART", "COLR"): polygon index and tag index pairs.
    void ptag(const char *type, const std::vector<std::pair<uint32_t, uint16_t>> &tags);
    // A plain surface: name, colour and diffuse level.
    void surface(const std::string &surfaceName, const float colour[3], float diffuse);

    std::vector<uint8_t> finish(); // fills in the FORM length and hands the bytes over
    std::size_t size() const { return bytes_.size(); }
    std::vector<uint8_t> &bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::size_t chunkStart_ = 0;
};

} // namespace host
