// Numbers as morphhost prints them: the shortest decimal text that reads back
// as the same float (or double), in text and in JSON, and the bounding box of
// a set of points with its centre.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/object.h"
#include "tools/morphhost/io/report.h"

namespace morphhost {

// The shortest text that reads back as `value` ("0.1", "-0", "1e+30", "nan", "inf").
std::string FloatText(float value);
std::string DoubleText(double value);
// "x,y,z" of three numbers, each as DoubleText writes it.
std::string VectorText(const double values[3]);

// The JSON text of a float: its shortest text when that, read as a double
// and then as a float, gives it back, else its exact value as a double;
// "null" for NaN and the infinities.
std::string JsonFloatText(float value);

// A float for a JSON document: a number whose text, read as a double and
// then as a float, gives `value` again, and is as short as that allows; null
// for NaN and the infinities, which JSON cannot hold.
Json JsonFloat(float value);
// The same for a double (its own shortest form).
Json JsonDouble(double value);

// The axis-aligned bounding box of some points' base positions.
struct Bounds {
    std::size_t points = 0;          // how many points it holds; 0: no box
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    // The centre of the box, (min + max) / 2 per axis, exact in double.
    void centre(double out[3]) const;
    void add(const float position[3]);
};

// The box of the object's points listed in `points` (object point indices).
Bounds BoundsOf(const host::Object &object, const std::vector<uint32_t> &points);
// The box of the points of layer `layer` (an index into object.layers).
Bounds LayerBounds(const host::Object &object, std::size_t layer);

// "x,y,z" of the centre of the box of `points`, as `info --select` prints it
// and a panel script types it; "" when there are no points.
std::string SelectionCentreText(const host::Object &object, const std::vector<uint32_t> &points);

} // namespace morphhost
