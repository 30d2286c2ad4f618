// Shortest round-trip number texts and bounding boxes (see numbers.h).
#include "tools/morphhost/text/numbers.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morphhost {

namespace {

template <class T>
std::string ShortestText(T value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    // Without a format, to_chars gives the shortest text that reads back exactly.
    std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::string FloatText(float value) { return ShortestText(value); }
std::string DoubleText(double value) { return ShortestText(value); }

std::string VectorText(const double values[3]) {
    return DoubleText(values[0]) + "," + DoubleText(values[1]) + "," + DoubleText(values[2]);
}

namespace {

// JSON readers take numbers as doubles: the double nearest the float's
// shortest text. Should that double ever round to another float (the text
// lying next to a midpoint between two floats), the float's exact value is
// used instead.
bool ReadsBack(const std::string &text, float value, double &nearest) {
    nearest = 0;
    std::from_chars(text.data(), text.data() + text.size(), nearest);
    return static_cast<float>(nearest) == value && std::signbit(nearest) == std::signbit(value);
}

} // namespace

std::string JsonFloatText(float value) {
    if (!std::isfinite(value)) return "null";
    std::string text = FloatText(value);
    double nearest;
    return ReadsBack(text, value, nearest) ? text : DoubleText(static_cast<double>(value));
}

Json JsonFloat(float value) {
    if (!std::isfinite(value)) return nullptr;
    // The double nearest the shortest text prints as that text.
    double nearest;
    return ReadsBack(FloatText(value), value, nearest) ? nearest : static_cast<double>(value);
}

Json JsonDouble(double value) {
    if (!std::isfinite(value)) return nullptr;
    return value;
}

void Bounds::centre(double out[3]) const {
    for (int k = 0; k < 3; ++k) out[k] = (static_cast<double>(min[k]) + static_cast<double>(max[k])) / 2;
}

void Bounds::add(const float position[3]) {
    for (int k = 0; k < 3; ++k) {
        // fmin and fmax pass over a NaN coordinate.
        min[k] = points == 0 ? position[k] : std::fmin(min[k], position[k]);
        max[k] = points == 0 ? position[k] : std::fmax(max[k], position[k]);
    }
    ++points;
}

Bounds BoundsOf(const host::Object &object, const std::vector<uint32_t> &points) {
    Bounds bounds;
    for (uint32_t p : points) bounds.add(&object.positions[std::size_t(p) * 3]);
    return bounds;
}

Bounds LayerBounds(const host::Object &object, std::size_t layer) {
    Bounds bounds;
    const host::Layer &l = object.layers[layer];
    for (std::size_t p = l.firstPoint; p < std::size_t(l.firstPoint) + l.pointCount; ++p)
        bounds.add(&object.positions[p * 3]);
    return bounds;
}

std::string SelectionCentreText(const host::Object &object, const std::vector<uint32_t> &points) {
    const Bounds bounds = BoundsOf(object, points);
    if (bounds.points == 0) return "";
    double centre[3];
    bounds.centre(centre);
    return VectorText(centre);
}

} // namespace morphhost
