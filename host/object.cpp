// The object model's lookups and map creation.
#include "host/object.h"

#include <algorithm>

namespace host {

// Finds and creates maps by scanning a list, and answers per-point questions for a map in either
// form. A compact map is searched by bisection until indexHeld builds its hash table; valueAt then
// probes that table through the same slot function, and expand discards it when the map turns
// dense. Bisection and expand both rely on the held points being in increasing order.
VertexMap *Object::findMap(uint32_t type, const std::string &name)
{
    for (VertexMap &map : maps)
        if (map.type == type && map.name == name)
            return &map;
    return nullptr;
}

const VertexMap *Object::findMap(uint32_t type, const std::string &name) const
{
    for (const VertexMap &map : maps)
        if (map.type == type && map.name == name)
            return &map;
    return nullptr;
}

// The name is not checked for duplicates, and findMap returns the first match. Growing the list
// can move its elements, so map pointers and references obtained earlier may dangle after this
// call.
VertexMap &Object::addMap(uint32_t type, const std::string &name, int dimension)
{
    VertexMap map;
    map.type = type;
    map.name = name;
    map.dimension = dimension;
    map.values.assign(pointCount() * static_cast<std::size_t>(dimension > 0 ? dimension : 0), 0.0f);
    map.present.assign(pointCount(), 0);
    maps.push_back(std::move(map));
    return maps.back();
}

namespace {

// Where the table of held points starts looking for `point`.
inline std::size_t HeldSlot(std::size_t point, std::size_t mask)
{
    // The product wraps modulo 2^64 and its upper half picks the slot, which scatters neighbouring
    // points. The mask must be a power of two minus one.
    return static_cast<std::size_t>((static_cast<uint64_t>(point) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

void VertexMap::indexHeld()
{
    if (!compact || (heldTableFor == heldPoints.size() && !heldTable.empty()))
        return;
    // The table is a power of two at least twice the held count, so an empty slot always remains
    // to end a probe: 5 held points give 16 slots, none give 4.
    std::size_t size = 4;
    while (size < 2 * heldPoints.size())
        size *= 2;
    heldTable.assign(size, 0);
    for (std::size_t i = 0; i < heldPoints.size(); ++i) {
        std::size_t s = HeldSlot(heldPoints[i], size - 1);
        while (heldTable[s])
            s = (s + 1) & (size - 1);
        heldTable[s] = static_cast<uint32_t>(i + 1);
    }
    heldTableFor = heldPoints.size();
}

const float *VertexMap::valueAt(std::size_t point) const
{
    const std::size_t dim = dimension > 0 ? static_cast<std::size_t>(dimension) : 0;
    if (!compact)
        return point < present.size() && present[point] ? values.data() + point * dim : nullptr;
    if (heldTableFor == heldPoints.size() && !heldTable.empty()) {
        const std::size_t mask = heldTable.size() - 1;
        for (std::size_t s = HeldSlot(point, mask); heldTable[s]; s = (s + 1) & mask)
            if (heldPoints[heldTable[s] - 1] == point)
                return heldValues.data() + (heldTable[s] - 1) * dim;
        return nullptr;
    }
    // For held points 2, 5, 9 and dimension 3, point 5 is found at index 1, so its values start at
    // float 3.
    const auto it = std::lower_bound(heldPoints.begin(), heldPoints.end(), point);
    if (it == heldPoints.end() || *it != point)
        return nullptr;
    return heldValues.data() + static_cast<std::size_t>(it - heldPoints.begin()) * dim;
}

std::size_t VertexMap::countValues(std::size_t from, std::size_t to) const
{
    if (compact)
        return static_cast<std::size_t>(std::lower_bound(heldPoints.begin(), heldPoints.end(), to) -
                                        std::lower_bound(heldPoints.begin(), heldPoints.end(), from));
    if (to > present.size())
        to = present.size();
    std::size_t n = 0;
    for (std::size_t p = from; p < to; ++p)
        n += present[p];
    return n;
}

void VertexMap::expand(std::size_t points)
{
    if (!compact)
        return;
    const std::size_t dim = dimension > 0 ? static_cast<std::size_t>(dimension) : 0;
    // Both dense arrays are filled before the map is touched, so a failed allocation leaves the
    // compact form intact.
    std::vector<float> dense(points * dim, 0.0f);
    std::vector<uint8_t> marks(points, 0);
    // Held points at or past the requested count are dropped; the order lets the loop stop at the
    // first.
    for (std::size_t i = 0; i < heldPoints.size() && heldPoints[i] < points; ++i) {
        std::copy_n(heldValues.data() + i * dim, dim, dense.data() + std::size_t(heldPoints[i]) * dim);
        marks[heldPoints[i]] = 1;
    }
    values.swap(dense);
    present.swap(marks);
    // Swapping with an empty vector releases the memory, which clear() would keep as capacity.
    std::vector<uint32_t>().swap(heldPoints);
    std::vector<float>().swap(heldValues);
    std::vector<uint32_t>().swap(heldTable);
    heldTableFor = 0;
    compact = false;
}

} // namespace host
