#include "tools/morphhost/panel_image.h"

std::string morphhost::PanelSvg(const host::PanelRecord &, host::PanelMoment, bool) { return "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n"; }
std::string morphhost::PanelImageName(unsigned number, const std::string &, host::PanelMoment moment) {
    return std::to_string(number) + (moment == host::PanelMoment::Open ? "-opened.svg" : "-closed.svg");
}
