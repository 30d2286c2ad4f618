// Names of the Apply_Morphs panel's controls.
//
// The panel has two map columns in one place, absolute and relative slot
// rows, of which the tab "mode" shows one; slotK names the K-th row of the
// column shown, so "slot1" is the first absolute row while mode is absolute
// and the first relative row while it is relative. The percentages (pctK) are
// one column shared by both modes.
#include <string>

#include "tools/morphhost/names/names.h"

namespace morphhost {

namespace {

// Creation order of the panel's controls.
constexpr int kRelativePopups = 1;  // relative row k: 1 + k (8 rows)
constexpr int kAbsolutePopups = 9;  // absolute row k: 9 + k (8 rows)
constexpr int kModeTab = 17;
constexpr int kPercents = 18;       // percentage of row k: 18 + k
constexpr int kInitMaps = 26, kInitPercents = 27;
constexpr int kResets = 28;         // "I" of row k: relative 28 + 3k, absolute 29 + 3k, percentage 30 + 3k
constexpr int kFills = 52;          // "N" of row k: relative 52 + 2k, absolute 53 + 2k (7 rows)
constexpr int kReleaseToggle = 66;

const char kSlotItems[] = "-- None --, then the maps of the mode's type that hold a value on a selected point";
const char kRemembered[] = "the row confirmed last; -- None -- on a first run";

std::vector<ControlName> ApplyControls() {
    std::vector<ControlName> c;
    c.push_back({"mode", kModeTab, 0, "TabChoiceControl", 0, -1,
                 "which slot column is shown and baked: absolute (SPOT) or relative (MORF) morphs",
                 "absolute | relative (or 0 | 1)", "the mode confirmed last; relative on a first run",
                 {"absolute", "relative"}});
    c.push_back({"release", kReleaseToggle, 0, "BoolButtonControl", 173, -1,
                 "clear the modeller's current morph before the points move (builds above 1447; ghosted "
                 "when there is no current morph)",
                 "off | on (or 0 | 1)", "off in every run", {"off", "on"}});
    c.push_back({"init-maps", kInitMaps, 0, "ButtonControl", 173, -1,
                 "click: empties every row of the slot column shown", "", "", {}});
    c.push_back({"init-percents", kInitPercents, 0, "ButtonControl", 279, -1,
                 "click: sets every percentage to 100", "", "", {}});
    static const char *const kSlot[] = {"slot1", "slot2", "slot3", "slot4", "slot5", "slot6", "slot7", "slot8"};
    static const char *const kClear[] = {"clear-slot1", "clear-slot2", "clear-slot3", "clear-slot4",
                                         "clear-slot5", "clear-slot6", "clear-slot7", "clear-slot8"};
    static const char *const kFill[] = {"fill-slot1", "fill-slot2", "fill-slot3", "fill-slot4",
                                        "fill-slot5", "fill-slot6", "fill-slot7"};
    static const char *const kPercent[] = {"pct1", "pct2", "pct3", "pct4", "pct5", "pct6", "pct7", "pct8"};
    static const char *const kResetPercent[] = {"reset-pct1", "reset-pct2", "reset-pct3", "reset-pct4",
                                                "reset-pct5", "reset-pct6", "reset-pct7", "reset-pct8"};
    for (int k = 0; k < 8; ++k) {
        c.push_back({kSlot[k], kAbsolutePopups + k, 0, "PopupControl", 0, kRelativePopups + k,
                     "slot row of the column shown: a map to bake", kSlotItems, kRemembered, {}});
        c.push_back({kClear[k], kResets + 3 * k + 1, 0, "ButtonControl", 173, kResets + 3 * k,
                     "click (\"I\"): empties its slot row", "", "", {}});
        c.push_back({kPercent[k], kPercents + k, 0, "PercentControl", 206, -1,
                     "the percentage of its slot, shared by both modes: 100 adds the displacement whole, 50 "
                     "half, a negative one moves against it",
                     "-200 to 200",
                     "as confirmed last where the remembered mode's row names a map; 100 otherwise", {}});
        c.push_back({kResetPercent[k], kResets + 3 * k + 2, 0, "ButtonControl", 297, -1,
                     "click (\"I\"): sets its percentage back to 100", "", "", {}});
    }
    for (int k = 0; k < 7; ++k)
        c.push_back({kFill[k], kFills + 2 * k + 1, 0, "ButtonControl", 191, kFills + 2 * k,
                     "click (\"N\"): fills its slot row (the first map when empty) and the next maps below",
                     "", "", {}});
    return c;
}

} // namespace

extern const CommandNames kApplyMorphsNames = {
    "Apply_Morphs",
    "Bakes a weighted blend of up to eight morph maps of one type into the base positions of the selected "
    "points: each point moves by the sum of percentage / 100 times each chosen map's displacement (a "
    "relative morph's value, or an absolute morph's position minus the base position). Points holding no "
    "value in any chosen map stay; the maps are not changed.",
    ApplyControls(),
    "mode",
    32,
    {
        {"Space", "flips mode between absolute and relative (the column drawn stays; the mode baked is the tab's)"},
        {"Tab", "puts the cursor into pct1"},
        {"a", "flips release, unless it is ghosted or hidden"},
        {"Enter, d", "closes the panel, confirmed"},
    },
    {"morphhost run Apply_Morphs in.lwo -o out.lwo --panel 'set slot1 \"Bulge\"; set pct1 50; "
     "set slot2 \"Wave\"; accept'",
     "morphhost run Apply_Morphs in.lwo -o out.lwo --current-morph Smile --panel 'set mode absolute; "
     "set slot1 \"Tall\"; set pct1 25; set release on; accept'"},
};

} // namespace morphhost
