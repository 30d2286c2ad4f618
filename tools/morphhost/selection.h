// Selection specs of --select and of session scripts, and the points they
// select on an object:
//
//   all, none           every foreground point, or none
//   0-9,15              indices and ranges, 0-based over the foreground
//                       points in object order: layer after layer in the
//                       object's order, whatever order --layers names them in
//   map:NAME            the points holding a value in a map of that name
//   x>0, y<=0, z<1.5    the points whose base position's coordinate is above
//                       (>, >=) or below (<, <=) the number
//   weight:NAME>0.5     the points whose value in the weight ('WGHT') map
//                       NAME is above or below the number (>, >=, <, <=);
//                       points holding no value in it are never selected
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/object.h"

namespace morphhost {

// Checks the form of a selection spec without an object (for early errors);
// throws UsageError naming what is wrong.
void CheckSelectSpec(const std::string &spec);

// The selected points, as object point indices in object order, of the
// foreground points (points of the foreground layers, in object order).
// Throws UsageError for a map that is not in the object and for an index
// beyond the foreground points (naming their count per layer).
std::vector<uint32_t> ResolveSelection(const host::Object &object,
                                       const std::vector<uint32_t> &foregroundLayers,
                                       const std::string &spec);

} // namespace morphhost
