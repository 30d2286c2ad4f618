// The check that a run produced no infinity or NaN: the module computes as
// its commands say, and a finite but huge field value (an angle of 1e308, a
// scale of 1e300) can turn positions and map values into non-finite numbers,
// which no object file should hold. A run that made one fails.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/object.h"

namespace morphhost {

// What held non-finite numbers before a run (an object read that way is not
// blamed on the run): layers by index, maps by type and name.
struct FiniteBaseline {
    std::set<std::size_t> layers;
    std::set<std::pair<uint32_t, std::string>> maps;
};
FiniteBaseline NonFiniteBefore(const host::Object &object);

// The first non-finite number of a layer whose points moved or a map that
// was written, outside the baseline, as a message naming the point and the
// map ("point 2 of layer 1, map MORF \"smile\", holds (inf, 0, 0)"); nothing
// when the run made none.
std::optional<std::string> FirstNonFinite(const host::Object &object, const FiniteBaseline &before);

} // namespace morphhost
