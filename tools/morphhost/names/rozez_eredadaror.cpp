// Names of the RozezEredaDaror panel's controls: the map, the axes, the digit
// and "All Vmap".
#include "tools/morphhost/names/names.h"

namespace morphhost {

// Holds the name table of one panel that rounds relative morph values: each entry gives a
// control's script name, its number, its kind and label, help texts, and the words its value can
// take. The entries number the controls 0 to 5, one number each, and the help promises off as 0
// and on as 1, so the order of the words matters. The digit's labels start at 1 but their places
// in the list start at 0: label "4" stands at place 3, which is also the number of decimals it
// keeps, so 0.12345 becomes 0.123.
extern const CommandNames kRozezEredaDarorNames = {
    "RozezEredaDaror",
    "Rounds the values of a relative (MORF) morph, or of every relative morph, at the selected points to a "
    "decimal digit, on the chosen axes, and reports what it did in an information box.",
    {
        {"map", 0, 0, "PopupControl", 0, -1, "the relative morph to round (unless all is on)",
         "every relative (MORF) map", "the current relative morph, else the map chosen last, else the first", {}},
        {"digit", 1, 0, "ChoiceControl", 58, -1,
         "the first decimal rounded away: button K keeps K - 1 decimals, so 1 rounds to whole metres, "
         "4 to millimetres and 9 to eight decimals",
         "1 | 2 | ... | 9", "as accepted last; 6 (five decimals) on a first run",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"x", 2, 0, "BoolButtonControl", 7, -1, "round the X components", "off | on (or 0 | 1)",
         "as accepted last; on on a first run", {"off", "on"}},
        {"y", 3, 0, "BoolButtonControl", 7, -1, "round the Y components", "off | on (or 0 | 1)",
         "as accepted last; on on a first run", {"off", "on"}},
        {"z", 4, 0, "BoolButtonControl", 7, -1, "round the Z components", "off | on (or 0 | 1)",
         "as accepted last; on on a first run", {"off", "on"}},
        {"all", 5, 0, "BoolButtonControl", 195, -1, "\"All Vmap\": round every relative morph instead of map",
         "off | on (or 0 | 1)", "as accepted last; off on a first run", {"off", "on"}},
    },
    "",
    0,
    {{"1 ... 9", "picks the digit button"},
     {"q, w, e", "flips X, Y, Z"},
     {"d, Enter", "closes the panel as accepted"}},
    {"morphhost run RozezEredaDaror in.lwo --select all --panel 'set map \"Wave\"; set digit 4; accept' -o out.lwo",
     "morphhost run RozezEredaDaror in.lwo --select all --panel 'set all on; set z off; accept' -o out.lwo"},
};

} // namespace morphhost
