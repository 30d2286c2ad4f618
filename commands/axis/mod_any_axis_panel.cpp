/* The panel of MorphModAnyAxis: the map popup, the operation choice, one row
 * per axis (side toggle, axis toggle, amount or factor field, reset button)
 * and "force mapping". The amount and factor fields of a row share one place;
 * the operation decides which is shown. */
#include "commands/axis/mod_any_axis_panel.h"

#include "frame/modeller.h"
#include "frame/panel_controls.h"
#include "frame/settings.h"

namespace {

const int PanelWidth = 210;
const int PanelHeight = 142;
const int RowTop = 20;
const int RowStep = 20;
// Must match the specs BuildAxisControls lists: popup and operation 2, axis toggles 3, force 1,
// side toggles 3, row resets 3, common reset 1, amounts 3, factors 3, which makes 19. A new
// control needs this raised, or the arrays overflow.
const int ControlCount = 19;

/* The operation items keep their leading spaces. */
const char *const OperationItems[] = {"   Set", "Add/Sub", "  Multi", nullptr};
const char *const AxisLabels[3] = {" X", " Y", " Z"};

ModAnyAxisPanel *ContextOf(void *userData) { return static_cast<ModAnyAxisPanel *>(userData); }

ControlSpec Area(const char *kind, int width, const char *label, int x, int y)
{
    // Zeroed first, so a member this function leaves unset is 0 or null, not stack garbage.
    ControlSpec spec = {};
    spec.kind = kind;
    spec.descriptor.type = DESCRIPTOR_AREA;
    spec.descriptor.fields.area.width = width;
    spec.descriptor.fields.area.height = 0;
    spec.label = label;
    spec.x = x;
    spec.y = y;
    return spec;
}

// The one number serves two kinds of control: the map popup passes its width, 180, and the
// operation choice passes CHOICE_VERTICAL.
ControlSpec Choice(const char *kind, const char *const *items, int widthOrOrientation, int x,
                   int y)
{
    ControlSpec spec = {};
    spec.kind = kind;
    spec.descriptor.type = DESCRIPTOR_CHOICE;
    spec.descriptor.fields.choice.items = items;
    spec.descriptor.fields.choice.widthOrOrientation = widthOrOrientation;
    spec.label = "";
    spec.x = x;
    spec.y = y;
    return spec;
}

/* A number field without a label, of a descriptor without fields. */
ControlSpec Field(int descriptorType, int x, int y)
{
    ControlSpec spec = {};
    spec.kind = CONTROL_FLOAT;
    spec.descriptor.type = static_cast<uint32_t>(descriptorType);
    spec.label = nullptr;
    spec.x = x;
    spec.y = y;
    return spec;
}

// Rows 0, 1 and 2 (X, Y, Z) land at y 20, 40 and 60.
int RowY(int row) { return RowTop + RowStep * row; }

/* Row `row`'s amount back to 0 and its factor back to 1, whichever is shown. */
void ResetAxisRow(ModAnyAxisPanel *context, int row)
{
    SetControlNumber(context->amountFields[row], 0.0);
    SetControlNumber(context->factorFields[row], 1.0);
}

void ResetAllAxisRows(ModAnyAxisPanel *context)
{
    for (int row = 0; row < 3; ++row)
        ResetAxisRow(context, row);
}

// Any non-zero value counts as on, so a flipped toggle ends at exactly 0 or 1.
void FlipToggle(PanelControl *toggle) { SetControlValue(toggle, GetControlValue(toggle) != 0 ? 0 : 1); }

/* Creates every control in its order and places it. Returns 0, or 1 when the
 * toolkit refused a control. */
int BuildAxisControls(const PanelServices *services, Panel *panel, ModAnyAxisPanel *c,
                      const char *const *mapNames)
{
    // The position in this array is the only link between a spec and its pointer: the second half
    // of the function takes the controls back in the same order. Moving or adding a spec means
    // making the same change there.
    ControlSpec specs[ControlCount];
    int k = 0;
    specs[k++] = Choice(CONTROL_POPUP, mapNames, 180, 0, -2);
    specs[k++] = Choice(CONTROL_CHOICE, OperationItems, CHOICE_VERTICAL, 0, 20);
    for (int r = 0; r < 3; ++r)
        specs[k++] = Area(CONTROL_BOOL, 28, AxisLabels[r], 89, RowY(r));
    specs[k++] = Area(CONTROL_BOOL, 84, "force mapping", 122, 82);
    for (int r = 0; r < 3; ++r)
        specs[k++] = Area(CONTROL_BOOL, 16, "S", 68, RowY(r));
    for (int r = 0; r < 3; ++r)
        specs[k++] = Area(CONTROL_BUTTON, 16, "I", 190, RowY(r));
    // The fourth "I" button sits beside the map popup and resets all three rows. It follows the
    // row buttons so that it becomes resetButtons[3], the entry OnAxisReset tests for.
    specs[k++] = Area(CONTROL_BUTTON, 16, "I", 190, -2);
    for (int r = 0; r < 3; ++r)
        specs[k++] = Field(DESCRIPTOR_DISTANCE, 122, RowY(r));
    for (int r = 0; r < 3; ++r)
        specs[k++] = Field(DESCRIPTOR_FLOAT, 122, RowY(r));

    PanelControl *controls[ControlCount];
    ControlMaker maker = {services, panel, 0};
    // On failure the context's control pointers stay null, so the caller must not fill the
    // controls, attach handlers or open the panel.
    if (MakeControls(&maker, specs, ControlCount, controls) != 0)
        return 1;
    k = 0;
    c->mapPopup = controls[k++];
    c->operationChoice = controls[k++];
    for (int r = 0; r < 3; ++r)
        c->axisToggles[r] = controls[k++];
    c->forceToggle = controls[k++];
    for (int r = 0; r < 3; ++r)
        c->sideToggles[r] = controls[k++];
    for (int b = 0; b < 4; ++b)
        c->resetButtons[b] = controls[k++];
    for (int r = 0; r < 3; ++r)
        c->amountFields[r] = controls[k++];
    for (int r = 0; r < 3; ++r)
        c->factorFields[r] = controls[k++];
    return 0;
}

/* The controls take the remembered state: F for the toggles and the
 * operation, the amounts and factors, and the preselected map. */
void FillAxisControls(ModAnyAxisPanel *c, int index)
{
    const uint32_t field = ReadAxisField();
    for (int r = 0; r < 3; ++r) {
        SetControlValue(c->axisToggles[r], (field & AXIS_FIELD_AXIS(r)) ? 1 : 0);
        SetControlValue(c->sideToggles[r], (field & AXIS_FIELD_SIDE(r)) ? 1 : 0);
    }
    SetControlValue(c->mapPopup, index);
    // The operation is the topmost part of F, so the shift alone brings it down: F = 321 (256 + 64
    // + 1) gives 2, Multi, with force and axis X on.
    SetControlValue(c->operationChoice, static_cast<int>(field >> AXIS_FIELD_OPERATION_SHIFT));
    SetControlValue(c->forceToggle, (field & AXIS_FIELD_FORCE) ? 1 : 0);
    for (int r = 0; r < 3; ++r) {
        SetControlNumber(c->amountFields[r], AxisAmounts[r]);
        SetControlNumber(c->factorFields[r], AxisFactors[r]);
    }
}

// Relies on the closing null. An empty list gives 0, and then no popup value passes the range
// check in ShowModAnyAxisPanel.
int ListLength(const char *const *names)
{
    int n = 0;
    while (names[n])
        ++n;
    return n;
}

/* Stores the confirmed choices. Returns AXIS_PANEL_CONFIRMED, or
 * AXIS_PANEL_NAME_LOST when the chosen name could not be copied. */
int StoreAxisChoices(ModAnyAxisPanel *c, const char *const *mapNames)
{
    const uint32_t force = GetControlValue(c->forceToggle) != 0 ? 1u : 0u;
    const uint32_t operation = static_cast<uint32_t>(GetControlValue(c->operationChoice));
    // Builds F by sums, which is the same as setting bits because each bit is added at most once.
    // Add/Sub with force, X and Y on and X following the side gives 128 + 64 + 1 + 2 + 8 = 203.
    uint32_t field = operation * 128u + force * 64u;
    for (int r = 0; r < 3; ++r) {
        if (GetControlValue(c->axisToggles[r]) != 0)
            field += AXIS_FIELD_AXIS(r);
        if (GetControlValue(c->sideToggles[r]) != 0)
            field += AXIS_FIELD_SIDE(r);
    }
    StoreSettingsField(SETTINGS_AXIS_MASK, AXIS_FIELD_SHIFT, field);
    // Both numbers of a row are kept whatever the operation, so the values of the hidden fields
    // come back the next time the panel is shown.
    for (int r = 0; r < 3; ++r) {
        AxisAmounts[r] = GetControlNumber(c->amountFields[r]);
        AxisFactors[r] = GetControlNumber(c->factorFields[r]);
    }
    // The popup value is used as an index unchecked here; the caller has tested it against the
    // list. The name comes last, so when its copy fails the settings field and the numbers are
    // already stored.
    return SetRememberedMapName(mapNames[GetControlValue(c->mapPopup)]) == 0
               ? AXIS_PANEL_CONFIRMED
               : AXIS_PANEL_NAME_LOST;
}

} // namespace

// Swaps the fields on show to suit the operation. Set and Add/Sub share the amount fields, so
// moving between them changes nothing; factorsShown tells whether Multi's layout has to be undone.
void OnOperationChoice(PanelControl *choice, void *userData)
{
    ModAnyAxisPanel *context = ContextOf(userData);
    if (GetControlValue(choice) == static_cast<int>(AxisOperation::Multi)) {
        for (int r = 0; r < 3; ++r) {
            // Multiplying ignores the side of a point, so these toggles have no effect under
            // Multi. StoreAxisChoices still reads and stores them.
            DrawControl(context->sideToggles[r], DRAW_GHOST);
            ShowControl(context->amountFields[r], 0);
            ShowControl(context->factorFields[r], 1);
        }
        context->factorsShown = 1;
    } else if (context->factorsShown == 1) {
        for (int r = 0; r < 3; ++r) {
            ShowControl(context->sideToggles[r], 1);
            ShowControl(context->amountFields[r], 1);
            ShowControl(context->factorFields[r], 0);
        }
        context->factorsShown = 0;
    }
}

void OnAxisReset(PanelControl *button, void *userData)
{
    ModAnyAxisPanel *context = ContextOf(userData);
    // Tested before the row search, which covers only the first three buttons and would otherwise
    // let this one fall through to row Z.
    if (button == context->resetButtons[3]) {
        ResetAllAxisRows(context);
        return;
    }
    // A button that is none of the rows' counts as row Z.
    const int row = ControlRowOf(context->resetButtons, 3, button);
    ResetAxisRow(context, row >= 0 ? row : 2);
}

// Returns 1 for a key it has used and 0 for any other. Unlike the control handlers, it gets the
// services record as user data and finds the context through it.
int OnModAnyAxisPanelKey(Panel *panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    ModAnyAxisPanel *context = ContextOf(services->pluginContext);
    switch (key) {
    case 'q': FlipToggle(context->axisToggles[0]); return 1;
    case 'w': FlipToggle(context->axisToggles[1]); return 1;
    case 'e': FlipToggle(context->axisToggles[2]); return 1;
    // A control key arrives as the letter's place in the alphabet: Q is 17, W is 23 and E is 5.
    case 17: FlipToggle(context->sideToggles[0]); return 1; // control-Q
    case 23: FlipToggle(context->sideToggles[1]); return 1; // control-W
    case 5: FlipToggle(context->sideToggles[2]); return 1;  // control-E
    case 'Q': ResetAxisRow(context, 0); return 1;
    case 'W': ResetAxisRow(context, 1); return 1;
    case 'E': ResetAxisRow(context, 2); return 1;
    case 'a': ResetAllAxisRows(context); return 1;
    case '1':
    case '2':
    case '3':
        // The keys '1' to '3' become 0 to 2, the values of AxisOperation. The direct call that
        // follows keeps the visible fields in step with the new value.
        SetControlValue(context->operationChoice, key - '1');
        OnOperationChoice(context->operationChoice, context);
        return 1;
    case ' ': FlipToggle(context->forceToggle); return 1;
    case 9: {
        // Tab: typing goes to row X's field of the operation.
        const bool multi = GetControlValue(context->operationChoice) ==
                           static_cast<int>(AxisOperation::Multi);
        // Only the field on show is activated; its twin in the same place is hidden.
        SetControlInteger(multi ? context->factorFields[0] : context->amountFields[0],
                          CONTROL_ACTIVATE, 0);
        return 1;
    }
    case 13:
    case 'd': services->close(panel); return 1;
    default: return 0;
    }
}

// The horizontal position is applied when the panel opens, while the vertical one is set
// beforehand in ShowModAnyAxisPanel.
void PlaceModAnyAxisPanelX(Panel *panel, void *userData)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    int x = ContextOf(services->pluginContext)->panelX;
    services->setAttribute(panel, PANEL_X, &x);
}

int ShowModAnyAxisPanel(GlobalLookupFunc global, const char *const *mapNames, int index)
{
    PanelServices *services =
        static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!services)
        return AXIS_PANEL_CANCELLED;
    Panel *panel = services->create(MOD_ANY_AXIS_SERVER_NAME, nullptr);
    if (!panel)
        return AXIS_PANEL_CANCELLED;

    // The handlers hold pointers to this local record. That works because the modal open returns,
    // and the panel is destroyed, before the function ends.
    ModAnyAxisPanel context = {};
    AttachPanelContext(services, global, &context);
    CentrePanelPosition(&context.panelX, &context.panelY);
    // Starts at 1 although neither layout has been applied yet: with 0, the first
    // OnOperationChoice call would do nothing for Set or Add/Sub, and the factor fields would stay
    // over the amounts.
    context.factorsShown = 1;

    int result = AXIS_PANEL_CANCELLED;
    // A control the toolkit refused ends the run like a panel it could not create.
    if (BuildAxisControls(services, panel, &context, mapNames) == 0) {
        // Filled before the handlers are attached, so setting the remembered values cannot run
        // them.
        FillAxisControls(&context, index);
        for (int b = 0; b < 4; ++b)
            SetControlHandler(context.resetButtons[b], OnAxisReset, &context);
        SetControlHandler(context.operationChoice, OnOperationChoice, &context);

        int width = PanelWidth, height = PanelHeight;
        // This is what the key and open handlers receive as userData; both cast it back to
        // PanelServices.
        services->setAttribute(panel, PANEL_USERDATA, services);
        services->setAttribute(panel, PANEL_KEY_HANDLER,
                               reinterpret_cast<void *>(&OnModAnyAxisPanelKey));
        services->setAttribute(panel, PANEL_OPEN_HANDLER,
                               reinterpret_cast<void *>(&PlaceModAnyAxisPanelX));
        services->setAttribute(panel, PANEL_WIDTH, &width);
        services->setAttribute(panel, PANEL_HEIGHT, &height);
        services->setAttribute(panel, PANEL_Y, &context.panelY);

        // The fields of the remembered operation are the ones shown.
        OnOperationChoice(context.operationChoice, &context);

        // A non-zero result means confirmed. The choices are read straight afterwards, while the
        // controls still exist.
        if (services->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL) != 0) {
            const int chosen = GetControlValue(context.mapPopup);
            // A popup value outside the list names no map: nothing is stored.
            if (chosen >= 0 && chosen < ListLength(mapNames))
                result = StoreAxisChoices(&context, mapNames);
        }
    }
    // Reached after a failed build, a cancel and a confirmation alike, so each panel created is
    // destroyed and its context detached. The earlier returns have neither to undo.
    services->destroy(panel);
    DetachPanelContext(services);
    return result;
}
