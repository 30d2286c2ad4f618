// Names of the MorphModAnyAxis panel's controls. Each axis row has an amount
// field (Set, Add/Sub) and a factor field (Multi) in one place; the operation
// shows one of the two, and a script can set only the one shown.
#include <string>

#include "tools/morphhost/names/names.h"

namespace morphhost {

namespace {

// Creation order of the panel's controls.
constexpr int kPopup = 0, kOperation = 1, kAxes = 2, kForce = 5, kSides = 6, kRowResets = 9, kResetAll = 12;
// Three fields each, in the order x, y, z: amount-y is 13 + 1 = 14 and factor-y is 16 + 1 = 17. A
// rewritten script addresses controls by these numbers, so they must follow the order in which the
// panel creates its controls.
constexpr int kAmounts = 13, kFactors = 16;

// Amount and factor share a place on the panel but have names of their own, so every altIndex here
// is -1 and a name means the same control whatever the operation is.
std::vector<ControlName> AxisControls() {
    // The position of a word is the number sent to the host, so "off" must stay first (0) and "on"
    // second (1).
    const std::vector<std::string> onOff = {"off", "on"};
    std::vector<ControlName> c;
    // The items depend on the object, so there are no value words. A script writes the map in
    // double quotes, and a bare word is refused with that advice.
    c.push_back({"map", kPopup, 0, "PopupControl", 0, -1, "the relative (MORF) morph to edit",
                 "every relative map", "the current relative morph, else the map chosen last, else the first", {}});
    // The words follow the order of the choice's items: "set operation multi" is rewritten to "set
    // #1 2".
    c.push_back({"operation", kOperation, 0, "ChoiceControl", 0, -1,
                 "Set: the component becomes the amount; Add/Sub: the amount is added; Multi: a non-zero "
                 "component is multiplied by the factor",
                 "set | add | multi (or 0 | 1 | 2)", "as accepted last; set on a first run", {"set", "add", "multi"}});
    // In each of these arrays entry r stands for x, y, z in turn, and the loops add the same r to
    // the first index of a group. Reordering one array alone would tie a name to another axis's
    // control.
    static const char *const kAxis[] = {"x", "y", "z"};
    static const char *const kSide[] = {"side-x", "side-y", "side-z"};
    static const char *const kReset[] = {"reset-x", "reset-y", "reset-z"};
    static const char *const kAmount[] = {"amount-x", "amount-y", "amount-z"};
    static const char *const kFactor[] = {"factor-x", "factor-y", "factor-z"};
    // The first-run values differ by axis, on for x but off for y and z, so the help text cannot
    // be shared as it is for the axis toggles.
    static const char *const kSideInitial[] = {"as accepted last; on on a first run",
                                               "as accepted last; off on a first run",
                                               "as accepted last; off on a first run"};
    for (int r = 0; r < 3; ++r)
        c.push_back({kAxis[r], kAxes + r, 0, "BoolButtonControl", 89, -1, "the axis takes part",
                     "off | on (or 0 | 1)", "as accepted last; on on a first run", onOff});
    c.push_back({"force", kForce, 0, "BoolButtonControl", 122, -1,
                 "\"force mapping\": every selected point is written, also one without a value (computed from "
                 "0, 0, 0); off: only points holding a value",
                 "off | on (or 0 | 1)", "as accepted last; on on a first run", onOff});
    for (int r = 0; r < 3; ++r)
        c.push_back({kSide[r], kSides + r, 0, "BoolButtonControl", 68, -1,
                     "(\"S\") Set and Add/Sub follow the side of the point: the amount negated below the axis "
                     "plane, as given above it, the component left alone on it; ghosted in Multi",
                     "off | on (or 0 | 1)", kSideInitial[r], onOff});
    // Buttons have neither values nor words; they are clicked, not set.
    for (int r = 0; r < 3; ++r)
        c.push_back({kReset[r], kRowResets + r, 0, "ButtonControl", 190, -1,
                     "click (\"I\"): its row's amount back to 0 and factor back to 1", "", "", {}});
    c.push_back({"reset", kResetAll, 0, "ButtonControl", 190, -1,
                 "click (\"I\" beside the map): every amount back to 0 and factor back to 1", "", "", {}});
    // Both field groups open at x 122 because they occupy the same place. With no words and the
    // values text "a number", "set amount-y half" is refused with that text.
    for (int r = 0; r < 3; ++r)
        c.push_back({kAmount[r], kAmounts + r, 0, "FloatControl", 122, -1,
                     "the axis amount of Set and Add/Sub (shown unless the operation is multi)", "a number",
                     "as accepted last; 0 on a first run", {}});
    for (int r = 0; r < 3; ++r)
        c.push_back({kFactor[r], kFactors + r, 0, "FloatControl", 122, -1,
                     "the axis factor of Multi (shown while the operation is multi)", "a number",
                     "as accepted last; 1 on a first run", {}});
    return c;
}

} // namespace

// A const object at namespace scope is private to its source file unless declared extern, and
// registry.cpp must link to this one. The empty switch name and key 0 mean that no action changes
// which control a name stands for.
extern const CommandNames kMorphModAnyAxisNames = {
    "MorphModAnyAxis",
    "Sets, adds to or multiplies the components of one relative morph on the selected points, axis by "
    "axis, optionally following the side of each point. Set and Add/Sub work in single precision; "
    "Multi leaves zero components alone. All amounts and factors are remembered on acceptance.",
    AxisControls(),
    "",
    0,
    {
        {"q, w, e", "flip the axis toggles x, y, z"},
        {"0x11, 0x17, 0x05", "(control-Q, -W, -E) flip side-x, side-y, side-z, also while ghosted"},
        {"Q, W, E", "reset the row of x, y, z"},
        {"a", "reset every row"},
        {"1, 2, 3", "operation set, add, multi"},
        {"Space", "flips force"},
        {"Tab", "types into the x field shown"},
        {"Enter, d", "closes the panel, accepted"},
    },
    {"morphhost run MorphModAnyAxis in.lwo -o out.lwo --panel 'set map \"Wave\"; set operation multi; set x off; "
     "set z off; set force off; set factor-y -1; accept'",
     "morphhost run MorphModAnyAxis in.lwo -o out.lwo --select 0-49 --panel 'set map \"Bulge\"; set x off; "
     "set z off; set amount-y 0.5; accept'"},
};

} // namespace morphhost
