// Names of the RozezEredaDaror panel's controls: the map, "All Vmap", the
// three axes and the digit, whose nine buttons "1" to "9" are named by their
// own labels (set digit 4: the fourth decimal is rounded away, three kept).
#include <string>

#include "tools/morphhost/names/names.h"

namespace morphhost {

namespace {

// Creation order of the panel's controls.
constexpr int kPopup = 0, kDigit = 1, kAxes = 2, kAllMaps = 5;

std::vector<ControlName> RoundControls() {
    const std::vector<std::string> onOff = {"off", "on"};
    std::vector<ControlName> c;
    c.push_back({"map", kPopup, 0, "PopupControl", 0, -1, "the relative (MORF) morph to round",
                 "every relative map", "the current relative morph, else the map chosen last, else the first", {}});
    c.push_back({"digit", kDigit, 0, "ChoiceControl", 58, -1,
                 "(\"Eval :\") the first decimal rounded away: digit N keeps N - 1 decimals (4: millimetres)",
                 "1 | 2 | ... | 9", "as accepted last; 6 on a first run",
                 {"1", "2", "3", "4", "5", "6", "7", "8", "9"}});
    static const char *const kAxis[] = {"x", "y", "z"};
    for (int r = 0; r < 3; ++r)
        c.push_back({kAxis[r], kAxes + r, 0, "BoolButtonControl", 7, -1, "the axis is rounded",
                     "off | on (or 0 | 1)", "as accepted last; on on a first run", onOff});
    c.push_back({"all", kAllMaps, 0, "BoolButtonControl", 195, -1,
                 "(\"All Vmap\") every relative morph is rounded, whatever map is chosen",
                 "off | on (or 0 | 1)", "as accepted last; off on a first run", onOff});
    return c;
}

} // namespace

extern const CommandNames kRozezEredaDarorNames = {
    "RozezEredaDaror",
    "Rounds the chosen axes of relative morph values at the selected points to a decimal digit of the "
    "metre, in one map or in every map, and reports what it rounded. Zeros keep their sign; the rounded "
    "value is the float nearest the rounded decimal.",
    RoundControls(),
    "",
    0,
    {
        {"1 ... 9", "choose the digit"},
        {"q, w, e", "flip the axes x, y, z"},
        {"d, Enter", "closes the panel, accepted"},
    },
    {"morphhost run RozezEredaDaror in.lwo -o out.lwo --panel 'set map \"Wave\"; set digit 2; accept'",
     "morphhost run RozezEredaDaror in.lwo -o out.lwo --select 0-49 --panel 'set all on; set z off; "
     "set digit 1; accept'"},
};

} // namespace morphhost
