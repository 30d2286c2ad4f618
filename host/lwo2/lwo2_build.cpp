/*
 * Grows one byte buffer in which words are stored high byte first. Lengths that come before their
 * data are first written as zero: end patches the one left by begin, and finish patches the
 * FORM's. The whole-chunk methods are built from the same small writers between a begin and an
 * end. Only one chunk start is remembered, so chunks can't nest and each begin needs its end
 * before the next.
 */
#include "host/lwo2/lwo2_build.h"

#include <cstring>

namespace host {

Lwo2Builder::Lwo2Builder() {
    bytes_.reserve(1024);
    id4("FORM");
    u4(0);
    id4("LWO2");
}

void Lwo2Builder::begin(const char *id) {
    chunkStart_ = bytes_.size();
    id4(id);
    u4(0);
}

// The start is kept as an offset because appending may move the buffer. The pad byte is not
// counted: 5 data bytes store length 5 but take 14 bytes with header and pad.
void Lwo2Builder::end() {
    const std::size_t length = bytes_.size() - chunkStart_ - 8;
    uint8_t *p = bytes_.data() + chunkStart_ + 4;
    p[0] = uint8_t(length >> 24);
    p[1] = uint8_t(length >> 16);
    p[2] = uint8_t(length >> 8);
    p[3] = uint8_t(length);
    if (length & 1) bytes_.push_back(0);
}

void Lwo2Builder::u2(uint16_t v) {
    bytes_.push_back(uint8_t(v >> 8));
    bytes_.push_back(uint8_t(v));
}

void Lwo2Builder::u4(uint32_t v) {
    bytes_.push_back(uint8_t(v >> 24));
    bytes_.push_back(uint8_t(v >> 16));
    bytes_.push_back(uint8_t(v >> 8));
    bytes_.push_back(uint8_t(v));
}

// Copies the bits, so NaN payloads and negative zero survive.
void Lwo2Builder::f4(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    u4(u);
}

void Lwo2Builder::id4(const char *id) { raw(id, 4); }

// Padding follows the name's own size, terminator included: "ab" takes 3 bytes plus a pad, "abc"
// exactly 4.
void Lwo2Builder::name(const std::string &s) {
    raw(s.data(), s.size());
    bytes_.push_back(0);
    if ((s.size() + 1) & 1) bytes_.push_back(0);
}

// 0xFEFF becomes FE FF, while 0xFF00 becomes FF 00 FF 00, since a first byte of FF marks the long
// form. Indices must fit in 24 bits.
void Lwo2Builder::vx(uint32_t index) {
    if (index < 0xFF00u)
        u2(uint16_t(index));
    else
        u4(0xFF000000u | index);
}

void Lwo2Builder::raw(const void *p, std::size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes_.insert(bytes_.end(), b, b + n);
}

void Lwo2Builder::tags(const std::vector<std::string> &names) {
    begin("TAGS");
    for (const std::string &n : names) name(n);
    end();
}

void Lwo2Builder::layer(int number, const std::string &layerName, const float pivot[3], int parent) {
    begin("LAYR");
    u2(uint16_t(number));
    u2(0);
    for (int k = 0; k < 3; ++k) f4(pivot[k]);
    name(layerName);
    if (parent >= 0) u2(uint16_t(parent));
    end();
}

void Lwo2Builder::points(const float *xyz, std::size_t count) {
    begin("PNTS");
    bytes_.reserve(bytes_.size() + count * 12 + 1);
    for (std::size_t i = 0; i < count * 3; ++i) f4(xyz[i]);
    end();
}

void Lwo2Builder::bbox(const float lo[3], const float hi[3]) {
    begin("BBOX");
    for (int k = 0; k < 3; ++k) f4(lo[k]);
    for (int k = 0; k < 3; ++k) f4(hi[k]);
    end();
}

void Lwo2Builder::vmap(const char *type, int dimension, const std::string &mapName,
                       const std::vector<uint32_t> &indices, const std::vector<float> &values) {
    begin("VMAP");
    id4(type);
    u2(uint16_t(dimension));
    name(mapName);
    bytes_.reserve(bytes_.size() + indices.size() * (4 + 4 * std::size_t(dimension)));
    for (std::size_t i = 0; i < indices.size(); ++i) {
        vx(indices[i]);
        // Values lie flat in entry order: with dimension 2, entry 3 takes values[6] and values[7].
        for (int k = 0; k < dimension; ++k) f4(values[i * std::size_t(dimension) + std::size_t(k)]);
    }
    end();
}

void Lwo2Builder::pols(const char *type, const std::vector<std::vector<uint32_t>> &polygons) {
    begin("POLS");
    id4(type);
    for (const std::vector<uint32_t> &p : polygons) {
        u2(uint16_t(p.size()));
        for (uint32_t i : p) vx(i);
    }
    end();
}

void Lwo2Builder::ptag(const char *type, const std::vector<std::pair<uint32_t, uint16_t>> &tags) {
    begin("PTAG");
    id4(type);
    for (const auto &t : tags) {
        vx(t.first);
        u2(t.second);
    }
    end();
}

void Lwo2Builder::surface(const std::string &surfaceName, const float colour[3], float diffuse) {
    begin("SURF");
    name(surfaceName);
    name("");
    id4("COLR");
    // Subchunk lengths are 2 bytes, so begin and end don't fit here; 14 is three floats plus the
    // envelope index.
    u2(14);
    for (int k = 0; k < 3; ++k) f4(colour[k]);
    u2(0); // no envelope
    id4("DIFF");
    u2(6);
    f4(diffuse);
    u2(0);
    end();
}

// Call once, after the last end: the buffer is moved out. The length leaves out the 8-byte header
// but counts the form type, so a file without chunks stores 4.
std::vector<uint8_t> Lwo2Builder::finish() {
    const std::size_t length = bytes_.size() - 8;
    bytes_[4] = uint8_t(length >> 24);
    bytes_[5] = uint8_t(length >> 16);
    bytes_[6] = uint8_t(length >> 8);
    bytes_[7] = uint8_t(length);
    return std::move(bytes_);
}

} // namespace host
