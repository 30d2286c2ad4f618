// Names of the transform panels' controls: Scale_Morph and Ruzera_Vazar,
// two form panels that share their map, centre and base-shape controls. Form
// controls are named by their ids.
#include <vector>

#include "tools/morphhost/names/names.h"

namespace morphhost {

namespace {

// Builds the name tables of two form panels, one that scales morph values and one that rotates
// them. All, Map, Preset, Centre and Shape each make an entry that both tables hold, and
// ScaleControls and RotateControls add the entries of their own panel in between. The tables are
// filled by function calls during static initialisation, so static initialisers in other source
// files must not read them.
const char kOffOn[] = "off | on (or 0 | 1)";
const char kAsAccepted[] = "as accepted last by either command; off on a first run";

ControlName All()
{
    return {"all", -1, 0x8001, "iBoolean", -1, -1,
            "transform every listed map of both kinds, whatever map is chosen", kOffOn, kAsAccepted,
            {"off", "on"}};
}

// The list of words is empty because the choices are the object's own maps, which differ from run
// to run.
ControlName Map()
{
    return {"map", -1, 0x8002, "iPopChoice", -1, -1,
            "the map to transform (while all is off)",
            "the relative (MORF) maps, then the absolute (SPOT) ones, that hold a value on a selected point",
            "the map accepted last, when it is still listed as a map of the same kind; else the first", {}};
}

// The words must stand in the order of their numbers: previous is 0, pivot 1, start 2 and zero 3.
ControlName Preset()
{
    return {"preset", -1, 0x8003, "iChoice", -1, -1,
            "choosing one fills centre: the centre accepted last, the first foreground layer's pivot, the "
            "first selected point, the origin",
            "previous | pivot | start | zero (or 0 | 1 | 2 | 3)", "previous", {"previous", "pivot", "start", "zero"}};
}

// Choosing a preset fills this control, so a script that sets both has to set centre last to keep
// its own point.
ControlName Centre()
{
    return {"centre", -1, 0x8004, "distance3", -1, -1, "the centre point the transform goes about",
            "x,y,z, or selection: the centre of the bounding box of the selected points' base positions "
            "(as morphhost info --select prints it)",
            "the centre accepted last by either command; 0,0,0 on a first run", {}};
}

// Only the help text differs between the panels; the id, kind and words are the same for both, so
// a change here reaches both tables.
ControlName Shape(const char *what)
{
    return {"shape", -1, 0x8005, "iBoolean", -1, -1, what, kOffOn,
            "as accepted last; off, and locked off, while a morph map is current (builds up to 1447)",
            {"off", "on"}};
}

// The entries do not follow their ids: preset, 0x8003, comes after scales, 0x8009. The id ties an
// entry to its control, not its place in the list.
std::vector<ControlName> ScaleControls()
{
    return {
        All(),
        Map(),
        {"per-axis", -1, 0x8007, "iBoolean", -1, -1, "scale by the three factors of scales instead of scale",
         kOffOn, "as accepted last; off on a first run", {"off", "on"}},
        {"scale", -1, 0x8008, "percent", -1, -1, "the one factor of every axis (while per-axis is off)",
         "a factor: 1 is 100 %, 0.5 half, -1 mirrors; no limit", "as accepted last; 1 on a first run", {}},
        {"scales", -1, 0x8009, "percent3", -1, -1, "the factors of x, y and z (while per-axis is on)",
         "x,y,z factors", "as accepted last (scale three times when per-axis was off); 1,1,1 on a first run", {}},
        Preset(),
        Centre(),
        Shape("also scale the base positions of the selected points about centre"),
    };
}

// The ids of angle and axis differ from those of the scale entries, so no id stands for two
// different controls across the two tables.
std::vector<ControlName> RotateControls()
{
    return {
        All(),
        Map(),
        {"angle", -1, 0x800a, "float", -1, -1, "the angle of the turn, right-handed about the positive axis",
         "degrees, any number", "as accepted last; 0 on a first run", {}},
        {"axis", -1, 0x800b, "iChoice", -1, -1, "the axis through centre to turn about", "x | y | z (or 0 | 1 | 2)",
         "as accepted last; x on a first run", {"x", "y", "z"}},
        Preset(),
        Centre(),
        Shape("also turn the base positions of the selected points about the axis"),
    };
}

} // namespace

// In the second example per-axis is switched on before scales is set, since the three factors
// count only while it is on.
extern const CommandNames kScaleMorphNames = {
    "Scale_Morph",
    "Scales morph values of the selected foreground points: relative (MORF) "
    "displacements in place, absolute (SPOT) positions about a centre, by one factor or one per axis; "
    "optionally the base shape about the centre too.",
    ScaleControls(),
    "",
    0,
    {},
    {"morphhost run Scale_Morph in.lwo -o out.lwo --panel 'set map \"Wave\"; set scale 0.5; set preset zero; "
     "accept'",
     "morphhost run Scale_Morph in.lwo -o out.lwo --panel 'set all on; set per-axis on; set scales 1,2,1; "
     "set centre 0,1,0; set shape on; accept'"},
};

extern const CommandNames kRuzeraVazarNames = {
    "Ruzera_Vazar",
    "Rotates morph values of the selected points about the X, Y or Z axis through a centre: relative "
    "(MORF) displacements turn, absolute (SPOT) positions turn about the centre; optionally the base "
    "shape too.",
    RotateControls(),
    "",
    0,
    {},
    {"morphhost run Ruzera_Vazar in.lwo -o out.lwo --panel 'set map \"Tall\"; set axis y; set angle 90; "
     "set shape on; accept'",
     "morphhost run Ruzera_Vazar in.lwo -o out.lwo --panel 'set all on; set axis z; set angle -45; "
     "set preset pivot; accept'"},
};

} // namespace morphhost
