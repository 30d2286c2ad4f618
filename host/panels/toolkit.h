// The host's headless panel toolkits: both the control-panel toolkit and the
// form-panel toolkit, modelled on the real ones and driven by a scripted user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/panels.h"
#include "platform/xpanels.h"

namespace host {

// Contract used by the rest of the host (keep these members):
//   PanelServices *panelServices();    the "LWPanelServices" record
//   XPanelServices *xpanelServices();  the "LWXPanel" record
//   void setHostBuild(uint32_t build); picks how labels are decoded (UTF-8 above 1539)
//   std::vector<std::string> endRun(); called when an activation returns: reports
//                                      host faults (a panel never destroyed, ...) and
//                                      resets per-run state
class PanelToolkit {
public:
    PanelToolkit();
    ~PanelToolkit();
    PanelToolkit(const PanelToolkit &) = delete;
    PanelToolkit &operator=(const PanelToolkit &) = delete;

    PanelServices *panelServices();
    XPanelServices *xpanelServices();
    void setHostBuild(uint32_t build);
    std::vector<std::string> endRun();

private:
    struct State;
    State *state_;
};

} // namespace host
