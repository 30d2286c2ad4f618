// The check that a run produced no infinity or NaN: the module computes as
// its commands say, and a finite but huge field value (an angle of 1e308, a
// scale of 1e300) can turn positions and map values into non-finite numbers,
// which no object file should hold. A run that made one fails.
//
// The check is per value (each coordinate of a position, each component of
// a map value): a value that was finite before the run and is not after it
// fails the object, whatever else its layer or map held. A value that was
// not finite in the object as read is not blamed on the run.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/object.h"

namespace morphhost {

// The values that were not finite before a run: position slots (3 * point
// + axis) and, per map (by type and name), value slots (point * dimension +
// component). As many entries as the object holds such values.
struct FiniteBaseline {
    std::set<std::size_t> positions;
    std::map<std::pair<uint32_t, std::string>, std::set<std::size_t>> maps;
    bool empty() const { return positions.empty() && maps.empty(); }
};
FiniteBaseline NonFiniteBefore(const host::Object &object);

// The first value of a layer whose points moved or a map that was written
// that is not finite and was before the run, as a message naming the point
// and the map ("point 2 of layer 1, map MORF \"smile\", holds (inf, 0, 0)");
// nothing when the run made none.
std::optional<std::string> FirstNonFinite(const host::Object &object, const FiniteBaseline &before);

// A note on the values that were not finite already in the object as read
// and that the run left so, in a layer it moved or a map it wrote ("2 values
// not finite as read, from point 0 of layer 1, map MORF \"M\": not blamed on
// the run"); nothing when there are none.
std::optional<std::string> NonFiniteAsReadNote(const host::Object &object, const FiniteBaseline &before);

} // namespace morphhost
