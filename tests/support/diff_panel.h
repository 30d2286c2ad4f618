// The difference panel's controls by creation index, for every suite that
// scripts or checks it (its layout, its sizes, its rows).
#pragma once

namespace support {
namespace diff_panel {

constexpr int Arrow(int k) { return k; } // k = 0..6
constexpr int BaseShapeToggle = 7;
constexpr int InitSources = 8;
constexpr int InitDestinations = 9;
constexpr int RelativePopup(int k) { return 10 + 2 * k; } // k = 0..7, each followed by its "I"
constexpr int RelativeReset(int k) { return 11 + 2 * k; }
constexpr int RelativeFill(int k) { return 26 + k; } // k = 0..6
constexpr int AbsolutePopup(int k) { return 33 + 2 * k; } // k = 0..6
constexpr int AbsoluteReset(int k) { return 34 + 2 * k; }
constexpr int DestinationPopup(int k) { return 47 + 2 * k; } // k = 0..6
constexpr int DestinationReset(int k) { return 48 + 2 * k; }
constexpr int AbsoluteFill(int k) { return 61 + 2 * k; } // k = 0..5
constexpr int DestinationFill(int k) { return 62 + 2 * k; }
constexpr int SourceTab = 73;
constexpr int DestinationTab = 74;
constexpr int SourceRule = 75;
constexpr int DestinationRule = 76;
constexpr int ControlCount = 77;

} // namespace diff_panel
} // namespace support
