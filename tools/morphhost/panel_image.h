// Pictures of panels: an SVG drawing of a panel as it opened or closed, for
// a person scripting it to look at instead of reading a dump.
#pragma once

#include <string>

#include "host/panels/toolkit.h"

namespace morphhost {

// The panel at `moment`: its size, every shown control at its position and
// size with its label and value, ghosted controls greyed, dividers and tab
// items; hidden controls are left out, or drawn dashed when `allControls`.
std::string PanelSvg(const host::PanelRecord &record, host::PanelMoment moment, bool allControls);

// The file name of a picture: "NN-TITLE-opened.svg" / "NN-TITLE-closed.svg",
// NN the panel's number in the morphhost run (from 1), TITLE made safe.
std::string PanelImageName(unsigned number, const std::string &title, host::PanelMoment moment);

} // namespace morphhost
