/*
 * Builds LWO2 objects in memory from formulas, with no state shared between calls. Point grids,
 * quads and maps go into an Lwo2Builder layer by layer: a layer is opened, then takes its points,
 * maps and polygons, and finish() hands over the bytes. The sample object goes a step further:
 * those bytes are read back into an Object, morph maps are added there, and EncodeLwo2 writes the
 * result. The parametrised generators put their morph maps straight into the builder and return
 * its bytes.
 */
#include "host/lwo2/samples.h"

#include <cmath>

#include "host/lwo2/lwo2.h"
#include "host/lwo2/lwo2_build.h"

namespace host {
namespace {

// The tag's four characters packed into one number, the first in the highest byte.
constexpr uint32_t kMorf = 0x4D4F5246u;
constexpr uint32_t kSpot = 0x53504F54u;

// A grid of columns x rows points in the x-y plane, bent by `bend` along z.
void Grid(int columns, int rows, float x0, float y0, float step, float bend, std::vector<float> &xyz,
          std::vector<std::vector<uint32_t>> &quads) {
    // Points are stored row by row, so the point at column c of row r has index r * columns + c.
    // The quads below and the row and column tests of the callers rely on this order.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const float x = x0 + step * float(c), y = y0 + step * float(r);
            xyz.push_back(x);
            xyz.push_back(y);
            xyz.push_back(bend * x * x);
        }
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < columns; ++c) {
            // With 20 columns, the quad at row 1, column 2 has a = 22 and the corners 22, 23, 43,
            // 42, which run around the cell. The last row and column start no quad.
            const uint32_t a = uint32_t(r * columns + c);
            quads.push_back({a, a + 1, a + 1 + uint32_t(columns), a + uint32_t(columns)});
        }
}

void Bounds(const std::vector<float> &xyz, float lo[3], float hi[3]) {
    // Starting from the first point keeps a box that doesn't contain zero correct, but xyz must
    // hold at least one point.
    for (int k = 0; k < 3; ++k) lo[k] = hi[k] = xyz[std::size_t(k)];
    for (std::size_t i = 0; i < xyz.size(); ++i) {
        const int k = int(i % 3);
        if (xyz[i] < lo[k]) lo[k] = xyz[i];
        if (xyz[i] > hi[k]) hi[k] = xyz[i];
    }
}

// A created morph map, so that the writer adds its chunks.
VertexMap &NewMap(Object &obj, uint32_t type, const char *name) {
    VertexMap &m = obj.addMap(type, name, 3);
    m.changed = true;
    return m;
}

// `point` counts through the whole object, not within a layer. The value counts as set through
// `present`, so a zero offset differs from no value; the arrays are written in place and not
// grown.
void SetValue(VertexMap &m, std::size_t point, float x, float y, float z) {
    m.values[point * 3] = x;
    m.values[point * 3 + 1] = y;
    m.values[point * 3 + 2] = z;
    m.present[point] = 1;
}

} // namespace

bool BuildSampleObject(std::vector<uint8_t> &out, std::string &error) {
    // Layer 1 "Body": 20 x 10 points; layer 2 "Head": 12 x 8 points, parent 1.
    std::vector<float> body, head;
    std::vector<std::vector<uint32_t>> bodyQuads, headQuads;
    Grid(20, 10, -1.9f, 0.0f, 0.2f, 0.05f, body, bodyQuads);
    Grid(12, 8, -0.55f, 2.0f, 0.1f, -0.2f, head, headQuads);

    Lwo2Builder b;
    b.tags({"Cloth", "Skin"});
    const float bodyPivot[3] = {0.0f, 0.9f, 0.0f}, headPivot[3] = {0.0f, 2.35f, 0.0f};
    float lo[3], hi[3];

    b.layer(1, "Body", bodyPivot, -1);
    b.points(body.data(), body.size() / 3);
    Bounds(body, lo, hi);
    b.bbox(lo, hi);
    {
        std::vector<uint32_t> idx;
        std::vector<float> uv, weight;
        std::vector<uint32_t> weighted;
        for (uint32_t i = 0; i < body.size() / 3; ++i) {
            idx.push_back(i);
            // Dividing by 19 and 9, the last column and row, makes the coordinates run from 0 to
            // exactly 1.
            uv.push_back(float(i % 20) / 19.0f);
            uv.push_back(float(i / 20) / 9.0f);
            // Only rows 0 to 2 get a weight: 1, 2/3 and 1/3. The other points stay out of the map.
            if (i / 20 < 3) {
                weighted.push_back(i);
                weight.push_back(1.0f - float(i / 20) / 3.0f);
            }
        }
        b.vmap("TXUV", 2, "UVMap", idx, uv);
        b.vmap("WGHT", 1, "Stiffness", weighted, weight);
    }
    b.pols("FACE", bodyQuads);
    {
        std::vector<std::pair<uint32_t, uint16_t>> t;
        // The second number is a position in the tags() list: 0 is "Cloth" here, and the head uses
        // 1 for "Skin".
        for (uint32_t p = 0; p < bodyQuads.size(); ++p) t.push_back({p, 0});
        b.ptag("SURF", t);
    }

    b.layer(2, "Head", headPivot, 1);
    b.points(head.data(), head.size() / 3);
    Bounds(head, lo, hi);
    b.bbox(lo, hi);
    // These indices start again at 0 for the head's own points, unlike the object-wide indices
    // used after reading.
    b.pols("FACE", headQuads);
    {
        std::vector<std::pair<uint32_t, uint16_t>> t;
        for (uint32_t p = 0; p < headQuads.size(); ++p) t.push_back({p, 1});
        b.ptag("SURF", t);
    }
    const float cloth[3] = {0.2f, 0.3f, 0.7f}, skin[3] = {0.9f, 0.75f, 0.6f};
    b.surface("Cloth", cloth, 0.8f);
    b.surface("Skin", skin, 1.0f);

    Lwo2File file;
    // On failure `out` is untouched. After reading, the body's 200 points come first, so head
    // point i is object point bodyCount + i.
    if (!ReadLwo2Bytes(b.finish(), file, error)) return false;
    Object &obj = file.object;
    const std::size_t bodyCount = body.size() / 3;

    // "Bulge" (MORF): body rows 3 to 6 pushed out along z.
    VertexMap &bulge = NewMap(obj, kMorf, "Bulge");
    // The push peaks at row 5: rows 3 to 6 get 0.2, 0.3, 0.4 and 0.3. Each map is filled before
    // the next is added, so no map reference is used after a later addMap.
    for (std::size_t i = 0; i < bodyCount; ++i) {
        const std::size_t row = i / 20;
        if (row >= 3 && row <= 6) SetValue(bulge, i, 0.0f, 0.0f, 0.1f * float(4 - std::abs(int(row) - 5)));
    }
    // "Smile" (MORF): the head's lower two rows, corners raised.
    VertexMap &smile = NewMap(obj, kMorf, "Smile");
    for (std::size_t i = 0; i < head.size() / 3; ++i) {
        const int row = int(i / 12), column = int(i % 12);
        // The product is 0 at the middle columns 5 and 6 and 30 at columns 0 and 11, which lifts
        // both corners by 0.3.
        if (row < 2) SetValue(smile, bodyCount + i, 0.0f, 0.01f * float((column - 6) * (column - 5)), 0.0f);
    }
    // "Wave" (MORF): every third point of both layers, spanning the two layers.
    VertexMap &wave = NewMap(obj, kMorf, "Wave");
    for (std::size_t i = 0; i < obj.pointCount(); i += 3) SetValue(wave, i, 0.0f, 0.05f, 0.0f);
    // "Flat" (SPOT): the head's points pressed onto the plane z = 0 (absolute positions).
    VertexMap &flat = NewMap(obj, kSpot, "Flat");
    for (std::size_t i = 0; i < head.size() / 3; ++i) {
        const float *p = &obj.positions[(bodyCount + i) * 3];
        SetValue(flat, bodyCount + i, p[0], p[1], 0.0f);
    }
    // "Tall" (SPOT): the body's left half stretched upwards.
    VertexMap &tall = NewMap(obj, kSpot, "Tall");
    for (std::size_t i = 0; i < bodyCount; ++i) {
        // Columns 0 to 9 have negative x. Being absolute, the map repeats x and z unchanged; the
        // top row goes from y = 1.8 to 2.7, while the bottom row stays at 0.
        if (i % 20 >= 10) continue;
        const float *p = &obj.positions[i * 3];
        SetValue(tall, i, p[0], p[1] * 1.5f, p[2]);
    }
    // "Stretch" (MORF): no value yet; a destination for the difference commands,
    // which turn "Tall" into the relative morph of the same shape.
    NewMap(obj, kMorf, "Stretch");
    return EncodeLwo2(file, out, error);
}

std::vector<uint8_t> BuildGridObject(uint32_t points, int morphs, int absolutes, uint32_t every) {
    // A step of 0 would divide by zero below and keep the point loop from advancing.
    if (every == 0) every = 1;
    uint32_t columns = uint32_t(std::ceil(std::sqrt(double(points))));
    if (columns < 2) columns = 2;
    std::vector<float> xyz(std::size_t(points) * 3);
    for (uint32_t i = 0; i < points; ++i) {
        xyz[std::size_t(i) * 3] = 0.01f * float(i % columns);
        xyz[std::size_t(i) * 3 + 1] = 0.01f * float(i / columns);
        xyz[std::size_t(i) * 3 + 2] = 0.001f * float(i % 97);
    }
    std::vector<std::vector<uint32_t>> quads;
    for (uint32_t r = 0; (r + 1) * columns < points; ++r)
        for (uint32_t c = 0; c + 1 < columns; ++c) {
            const uint32_t a = r * columns + c;
            // The last row may be partly filled, so a quad needs its far corner to exist. With 10
            // points in 4 columns, row 1 gives only the quad 4, 5, 9, 8.
            if (a + columns + 1 < points) quads.push_back({a, a + 1, a + 1 + columns, a + columns});
        }
    Lwo2Builder b;
    // Only capacity, to spare repeated growth on large objects; it needs `every` to be nonzero by
    // now.
    b.bytes().reserve(std::size_t(points) * (12 + 16 * std::size_t(morphs + absolutes) / every + 18) + 4096);
    b.tags({"Default"});
    const float pivot[3] = {0, 0, 0};
    b.layer(1, "Grid", pivot, -1);
    b.points(xyz.data(), points);
    std::vector<uint32_t> idx;
    std::vector<float> values;
    for (int m = 0; m < morphs + absolutes; ++m) {
        const bool absolute = m >= morphs;
        // k restarts for the absolute maps, so "Spot1" moves points by the same formula as
        // "Morph1". The starting point follows m instead: with 2 morphs and every = 4, "Spot1"
        // starts at point 2.
        const int k = absolute ? m - morphs : m;
        idx.clear();
        values.clear();
        for (uint32_t i = uint32_t(m) % every; i < points; i += every) {
            const float d[3] = {0.001f * float(k + 1), 0.0001f * float(i % 113), -0.0002f * float(i % 61)};
            idx.push_back(i);
            for (int c = 0; c < 3; ++c) values.push_back(absolute ? xyz[std::size_t(i) * 3 + c] + d[c] : d[c]);
        }
        b.vmap(absolute ? "SPOT" : "MORF", 3, (absolute ? "Spot" : "Morph") + std::to_string(k + 1), idx, values);
    }
    b.pols("FACE", quads);
    std::vector<std::pair<uint32_t, uint16_t>> t;
    t.reserve(quads.size());
    for (uint32_t p = 0; p < quads.size(); ++p) t.push_back({p, 0});
    b.ptag("SURF", t);
    const float grey[3] = {0.8f, 0.8f, 0.8f};
    b.surface("Default", grey, 1.0f);
    return b.finish();
}

std::vector<uint8_t> BuildLargeObject(uint32_t points, int morphs) { return BuildGridObject(points, morphs, 0, 1); }

std::vector<uint8_t> BuildSpreadObject(uint32_t layers, uint32_t pointsPerLayer, uint32_t maps,
                                       uint32_t valuesPerMap) {
    // Zero layers or points would leave the modulo and the map step below without a usable value.
    if (layers == 0 || pointsPerLayer == 0) return Lwo2Builder().finish();
    // More values than points would wrap onto a point already listed in the same map.
    if (valuesPerMap > pointsPerLayer) valuesPerMap = pointsPerLayer;
    Lwo2Builder b;
    std::vector<float> xyz(std::size_t(pointsPerLayer) * 3);
    for (std::size_t i = 0; i < xyz.size(); ++i) xyz[i] = 0.01f * float(i % 1000);
    const float pivot[3] = {0, 0, 0};
    std::vector<uint32_t> indices(valuesPerMap);
    std::vector<float> values(std::size_t(valuesPerMap) * 3);
    for (uint32_t L = 0; L < layers; ++L) {
        b.layer(int(L + 1), "", pivot, -1);
        b.points(xyz.data(), pointsPerLayer);
        // Stepping by `layers` from L visits just this layer's maps, while the layer is the
        // current one in the builder.
        for (uint32_t k = L; k < maps; k += layers) {
            // 64 bits keep the product from overflowing. With 2 layers of 10 points and 4 values
            // per map, map 5 starts at 8 and covers points 8, 9, 0 and 1.
            const uint64_t start = uint64_t(k / layers) * valuesPerMap;
            for (uint32_t i = 0; i < valuesPerMap; ++i) {
                indices[i] = uint32_t((start + i) % pointsPerLayer);
                // The value itself tells which map and which entry it came from.
                values[std::size_t(i) * 3] = float(k);
                values[std::size_t(i) * 3 + 1] = float(i);
                values[std::size_t(i) * 3 + 2] = 0.5f;
            }
            b.vmap("MORF", 3, "m" + std::to_string(k), indices, values);
        }
    }
    return b.finish();
}

} // namespace host
