/* The panel of RozezEredaDaror: the map popup and "All Vmap" on top, the
 * axis toggles in a column on the left, and the nine digit buttons with a
 * ruler of the decimals and their units beneath. */
#include "commands/value/round_panel.h"

#include "commands/value/round.h"
#include "frame/modeller.h"
#include "frame/panel_controls.h"
#include "frame/settings.h"

namespace {

// Runs one modal dialogue: ShowRoundPanel builds the controls, fills them from the remembered
// settings field, opens the panel and, once it is accepted, writes the choices to the job and back
// to the settings. The RoundPanel record lives on ShowRoundPanel's stack and is attached to the
// panel services, through which both handlers reach it. RunRound takes the digit and the maps from
// the job but the axes from the settings word, so the field must be stored before an accepted
// panel returns.
const char *const DigitItems[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", nullptr};
const char *const NoLines[] = {nullptr};
const char *const AxisLabels[3] = {"  X", "  Y", "  Z"};

const int PanelWidth = 265;
const int PanelHeight = 120;

RoundPanel *ContextOf(void *services) { return static_cast<RoundPanel *>(PanelContextOf(services)); }

/* A text control that shows only its label. */
PanelControl *AddLabelText(ControlMaker *maker, const char *label)
{
    PanelDescriptor d = {};
    d.type = DESCRIPTOR_TEXT;
    d.fields.text.lines = NoLines;
    return AddControl(maker, CONTROL_TEXT, &d, label);
}

/* Creates the controls in their order and places them. Returns 0, or 1 when
 * the toolkit refused one. */
int BuildRoundControls(const PanelServices *services, Panel *panel, RoundPanel *c, const RoundJob *job)
{
    // The Add calls share this maker and its failure mark, so one check after the last of them
    // covers all; nothing is placed until every control exists.
    ControlMaker maker = {services, panel, 0};
    c->mapPopup = AddPopupControl(&maker, job->mapNames, 185, "");
    c->digitChoice = AddChoiceControl(&maker, CONTROL_CHOICE, DigitItems, CHOICE_HORIZONTAL, "Eval :");
    for (int i = 0; i < 3; ++i)
        c->axisToggles[i] = AddAreaControl(&maker, CONTROL_BOOL, 38, 0, AxisLabels[i]);
    c->allMapsToggle = AddAreaControl(&maker, CONTROL_BOOL, 63, 0, "All Vmap");
    c->rulerText = AddLabelText(&maker, "* .   1 2 3   .   4 5 6   .   7 8 9  .-");
    c->unitsText = AddLabelText(&maker, "  m           mm         um        ??");
    if (maker.failed)
        return 1;

    PlaceControl(c->mapPopup, 0, -2);
    PlaceControl(c->digitChoice, 58, 20);
    for (int i = 0; i < 3; ++i)
        PlaceControl(c->axisToggles[i], 7, 20 + 20 * i);
    PlaceControl(c->allMapsToggle, 195, -2);
    PlaceControl(c->rulerText, 77, 37);
    PlaceControl(c->unitsText, 80, 48);
    return 0;
}

// The exclusive or swaps 0 and 1, so it relies on the toggle holding one of these.
void FlipToggle(PanelControl *toggle) { SetControlValue(toggle, GetControlValue(toggle) ^ 1); }

} // namespace

// Returns 1 for a key it used and 0 for any other. The digit keys are one above the stored value:
// '4' gives 3, which picks the fourth entry of DigitLabels in the report.
int OnRoundPanelKey(Panel *panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    RoundPanel *context = ContextOf(userData);
    if (key >= '1' && key <= '9')
        SetControlValue(context->digitChoice, key - '1');
    else if (key == 'q')
        FlipToggle(context->axisToggles[0]);
    else if (key == 'w')
        FlipToggle(context->axisToggles[1]);
    else if (key == 'e')
        FlipToggle(context->axisToggles[2]);
    else if (key == 'd' || key == 13)
        services->close(panel);
    else
        return 0;
    return 1;
}

void PlaceRoundPanelX(Panel *panel, void *userData)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    int x = ContextOf(userData)->panelX;
    services->setAttribute(panel, PANEL_X, &x);
}

// Returns nonzero only when the panel was accepted and the map name remembered; every other
// outcome gives 0, on which RunRound frees its list and begins no edit. The two early returns come
// before the context is attached, so they have nothing to undo.
int ShowRoundPanel(GlobalLookupFunc global, const MessageService *messages, RoundJob *job)
{
    PanelServices *services = static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!services)
        return 0;
    Panel *panel = services->create(ROUND_SERVER_NAME, nullptr);
    if (!panel)
        return 0;

    RoundPanel context = {};
    AttachPanelContext(services, global, &context);
    CentrePanelPosition(&context.panelX, &context.panelY);

    int accepted = 0;
    /* A control the toolkit refused ends the run like a panel it could not create. */
    if (BuildRoundControls(services, panel, &context, job) == 0) {
        // Bits 0 to 2 hold the axes, bit 3 "All Vmap", and the digit starts at bit 4. A field of
        // 53 is 5 + 3 * 16: X and Z on, Y and "All Vmap" off, digit value 3.
        const uint32_t remembered = ReadSettingsField(SETTINGS_ROUND_MASK, 0);
        for (int i = 0; i < 3; ++i)
            SetControlValue(context.axisToggles[i], static_cast<int>((remembered >> i) & 1u));
        SetControlValue(context.allMapsToggle, static_cast<int>((remembered >> 3) & 1u));
        SetControlValue(context.digitChoice, static_cast<int>(remembered >> 4));
        SetControlValue(context.mapPopup, job->mapIndex);

        int width = PanelWidth, height = PanelHeight;
        // Both handlers cast their user data back to the services record, so this must be set
        // before the panel opens.
        services->setAttribute(panel, PANEL_USERDATA, services);
        services->setAttribute(panel, PANEL_KEY_HANDLER, reinterpret_cast<void *>(&OnRoundPanelKey));
        services->setAttribute(panel, PANEL_OPEN_HANDLER, reinterpret_cast<void *>(&PlaceRoundPanelX));
        services->setAttribute(panel, PANEL_WIDTH, &width);
        services->setAttribute(panel, PANEL_HEIGHT, &height);
        services->setAttribute(panel, PANEL_Y, &context.panelY);

        accepted = services->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL) != 0;
    }
    if (accepted) {
        const int digit = GetControlValue(context.digitChoice);
        const int allMaps = GetControlValue(context.allMapsToggle);
        job->digit = digit;
        job->allMaps = allMaps;
        // Packs the field in the layout read above; each toggle must be 0 or 1, or it would spill
        // into its neighbour's bit. X, Y and "All Vmap" with digit value 2 give 1 + 2 + 8 + 32 =
        // 43.
        const uint32_t field = static_cast<uint32_t>(GetControlValue(context.axisToggles[0])) |
                               static_cast<uint32_t>(GetControlValue(context.axisToggles[1])) * 2u |
                               static_cast<uint32_t>(GetControlValue(context.axisToggles[2])) * 4u |
                               static_cast<uint32_t>(allMaps) * 8u | static_cast<uint32_t>(digit) * 16u;
        StoreSettingsField(SETTINGS_ROUND_MASK, 0, field);
        job->mapIndex = GetControlValue(context.mapPopup);
        if (SetRememberedMapName(job->mapNames[job->mapIndex]) != 0) {
            /* Without the name the report would name another map: stop here. */
            messages->error("err", nullptr);
            accepted = 0;
        }
    }
    // Reached whether the panel was accepted or not, and after the last control was read. The
    // context is a local, so it has to be detached before this function returns.
    services->destroy(panel);
    DetachPanelContext(services);
    return accepted;
}
