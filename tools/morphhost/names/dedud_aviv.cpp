// Names of the difference panel's controls, shared by Dedud_Aviv and
// Dedud_Aviv2 (one panel; only its title, arrows and destination rows' y differ).
//
// The panel has two source columns in one place, absolute and relative rows,
// of which the tab "mode" shows one. The source names follow the rows on the
// screen: srcK is the K-th row of the column shown, so "src1" is the first
// absolute row while mode is absolute and the first relative row while it is
// relative; the base shape (toggle "base") goes before the absolute rows.
#include <string>

#include "tools/morphhost/names/names.h"

namespace morphhost {

namespace {

// Creation order of the panel's controls.
constexpr int kToggle = 7, kInitSources = 8, kInitDestinations = 9;
constexpr int kRelativeRows = 10;  // popup and "I" of relative row k: 10 + 2k, 11 + 2k (8 rows)
constexpr int kRelativeFills = 26; // "N" of relative row k: 26 + k (7)
constexpr int kAbsoluteRows = 33;  // popup and "I" of absolute row k: 33 + 2k, 34 + 2k (7 rows)
constexpr int kDestinationRows = 47; // popup and "I" of destination row k: 47 + 2k, 48 + 2k (7 rows)
constexpr int kFillPairs = 61;     // "N" of absolute row k and of destination row k: 61 + 2k, 62 + 2k (6)
constexpr int kSourceTab = 73;

const char kSourceItems[] = "-- None --, then the maps of the column that hold a value on a selected point";
const char kRemembered[] = "the row accepted last; -- None -- on a first run";

std::vector<ControlName> DiffControls() {
    std::vector<ControlName> c;
    c.push_back({"mode", kSourceTab, 0, "TabChoiceControl", 0, -1,
                 "which source column is shown and used: absolute (SPOT) or relative (MORF) morphs",
                 "absolute | relative (or 0 | 1)", "the mode accepted last; absolute on a first run",
                 {"absolute", "relative"}});
    c.push_back({"base", kToggle, 0, "BoolButtonControl", 6, -1,
                 "absolute mode: the base shape is the first source, before src1", "off | on (or 0 | 1)",
                 "as accepted last; off on a first run", {"off", "on"}});
    c.push_back({"init-src", kInitSources, 0, "ButtonControl", 173, -1,
                 "click: empties every row of the source column shown", "", "", {}});
    c.push_back({"init-dst", kInitDestinations, 0, "ButtonControl", 392, -1,
                 "click: empties every destination row", "", "", {}});
    static const char *const kSrc[] = {"src1", "src2", "src3", "src4", "src5", "src6", "src7", "src8"};
    static const char *const kClearSrc[] = {"clear-src1", "clear-src2", "clear-src3", "clear-src4",
                                            "clear-src5", "clear-src6", "clear-src7", "clear-src8"};
    static const char *const kFillSrc[] = {"fill-src1", "fill-src2", "fill-src3", "fill-src4",
                                           "fill-src5", "fill-src6", "fill-src7"};
    for (int k = 0; k < 8; ++k) {
        // Row 8 exists in the relative column only.
        const int absolute = k < 7 ? kAbsoluteRows + 2 * k : kRelativeRows + 2 * k;
        c.push_back({kSrc[k], absolute, 0, "PopupControl", 0, kRelativeRows + 2 * k,
                     k < 7 ? "source row of the column shown" : "source row 8 (relative mode only)",
                     kSourceItems, kRemembered, {}});
        c.push_back({kClearSrc[k], absolute + 1, 0, "ButtonControl", 173, kRelativeRows + 2 * k + 1,
                     "click (\"I\"): empties its source row", "", "", {}});
    }
    for (int k = 0; k < 7; ++k) {
        // The absolute column has fill buttons on rows 1-6 only.
        const int absolute = k < 6 ? kFillPairs + 2 * k : kRelativeFills + k;
        c.push_back({kFillSrc[k], absolute, 0, "ButtonControl", 191, kRelativeFills + k,
                     "click (\"N\"): fills its source row (the first map when empty) and the next maps below",
                     "", "", {}});
    }
    static const char *const kDst[] = {"dst1", "dst2", "dst3", "dst4", "dst5", "dst6", "dst7"};
    static const char *const kClearDst[] = {"clear-dst1", "clear-dst2", "clear-dst3", "clear-dst4",
                                            "clear-dst5", "clear-dst6", "clear-dst7"};
    static const char *const kFillDst[] = {"fill-dst1", "fill-dst2", "fill-dst3",
                                           "fill-dst4", "fill-dst5", "fill-dst6"};
    for (int k = 0; k < 7; ++k) {
        c.push_back({kDst[k], kDestinationRows + 2 * k, 0, "PopupControl", 225, -1,
                     "destination relative morph of the K-th difference",
                     "-- None --, then every relative (MORF) map", kRemembered, {}});
        c.push_back({kClearDst[k], kDestinationRows + 2 * k + 1, 0, "ButtonControl", 392, -1,
                     "click (\"I\"): empties its destination row", "", "", {}});
    }
    for (int k = 0; k < 6; ++k)
        c.push_back({kFillDst[k], kFillPairs + 2 * k + 1, 0, "ButtonControl", 410, -1,
                     "click (\"N\"): fills its destination row and the rows below with the next maps", "", "", {}});
    return c;
}

const std::vector<KeyHelp> kDiffKeys = {
    {"Space", "flips mode between absolute and relative"},
    {"Enter, d", "closes the panel, accepted"},
};

} // namespace

extern const CommandNames kDedudAvivNames = {
    "Dedud_Aviv",
    "Writes the differences between neighbouring shapes of a chain into relative morphs: with sources "
    "S1..Sn, destination K receives S(K+1) - S(K) on the selected points. Sources are absolute morphs "
    "(optionally preceded by the base shape) or relative morphs; there must be one destination fewer "
    "than sources.",
    DiffControls(),
    "mode",
    32,
    kDiffKeys,
    {"morphhost run Dedud_Aviv in.lwo -o out.lwo --panel 'set mode absolute; set base on; set src1 \"Tall\"; "
     "set dst1 \"Stretch\"; accept'",
     "morphhost run Dedud_Aviv in.lwo -o out.lwo --panel 'set mode relative; set src1 \"Wave\"; click fill-src1; "
     "set dst1 \"Stretch\"; accept'"},
};

extern const CommandNames kDedudAviv2Names = {
    "Dedud_Aviv2",
    "Writes the difference between each shape of a chain and the first into relative morphs: with "
    "sources S1..Sn, destination K receives S(K+1) - S1 on the selected points. Sources are absolute "
    "morphs (optionally preceded by the base shape) or relative morphs; there must be one destination "
    "fewer than sources.",
    DiffControls(),
    "mode",
    32,
    kDiffKeys,
    {"morphhost run Dedud_Aviv2 in.lwo -o out.lwo --layers 1,2 --panel 'set mode absolute; set base on; "
     "set src1 \"Tall\"; set src2 \"Flat\"; set dst1 \"Stretch\"; set dst2 \"Smile\"; accept'",
     "morphhost run Dedud_Aviv2 in.lwo --show-panels --panel cancel"},
};

} // namespace morphhost
