/* The panel of Apply_Morphs: an information line with the current morph and
 * the release toggle, the mode tab, and eight slot rows of a map popup per
 * mode (only the chosen mode's column shown) and a shared percentage. */
#include "commands/apply/apply_panel.h"

#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/panel_controls.h"
#include "frame/popup_rows.h"
#include "frame/settings.h"
#include "frame/texts.h"

namespace {

// With this step and FirstRowY, rows 0 to 7 start at 48, 68 and so on up to 188, which keeps the
// last row inside PanelHeight.
const int RowStep = 20;
const int FirstRowY = 48;
const int PopupWidth = 165;
const int RowButtonWidth = 16;
const int InitButtonWidth = 34;
const int RuleWidth = 310;
const int PanelHeight = 230;
// PreselectApplyPanel reads the mode and ConfirmApplyPanel stores it with this shift and
// SETTINGS_APPLY_MASK; the two must agree for the mode to come back at the next opening.
const int ApplyModeShift = 17; /* bit 17 of the settings word */
const double FullPercent = 100.0;

ApplyMorphsPanel *ContextOf(void *userData) { return static_cast<ApplyMorphsPanel *>(userData); }

int RowY(int k) { return FirstRowY + RowStep * k; }

/* The name a row's value picks from its list, or null for "-- None --". */
const char *NameOfRow(const char *const *names, int count, int value)
{
    // The upper bound is inclusive because entry 0 is "-- None --" and the maps start at 1. With
    // count 3, value 3 picks the last map, while 4 would reach the end mark and gives null
    // instead.
    return (value >= 1 && value <= count) ? names[value] : nullptr;
}

} // namespace

// Hides both columns, then shows the one the tab's value selects, since the two lie at the same
// coordinates. The percentages are left alone because both modes share them. It is the tab's
// handler and is also called once before the panel opens.
void OnApplyModeTab(PanelControl *tab, void *userData)
{
    ApplyMorphsPanel *context = ContextOf(userData);
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        ShowControl(context->relativePopups[k], 0);
        ShowControl(context->relativeResets[k], 0);
        ShowControl(context->absolutePopups[k], 0);
        ShowControl(context->absoluteResets[k], 0);
    }
    // Only rows 0 to 6 have a fill button, so this loop stops one short of the row loop.
    for (int k = 0; k < APPLY_SLOTS - 1; ++k) {
        ShowControl(context->relativeFills[k], 0);
        ShowControl(context->absoluteFills[k], 0);
    }
    // Nonzero means relative: the tab items are given absolute first, so the tab's value matches
    // the APPLY_MODE constants.
    const int relative = GetControlValue(tab) != 0;
    PanelControl *const *popups = relative ? context->relativePopups : context->absolutePopups;
    PanelControl *const *resets = relative ? context->relativeResets : context->absoluteResets;
    PanelControl *const *fills = relative ? context->relativeFills : context->absoluteFills;
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        ShowControl(popups[k], 1);
        ShowControl(resets[k], 1);
    }
    for (int k = 0; k < APPLY_SLOTS - 1; ++k)
        ShowControl(fills[k], 1);
}

// Clears only the column of the current mode. The hidden column keeps its choices, and
// ConfirmApplyPanel will still remember them.
void OnApplyInitMaps(PanelControl *button, void *userData)
{
    (void)button;
    ApplyMorphsPanel *context = ContextOf(userData);
    PanelControl *const *popups = GetControlValue(context->modeTab) != 0
                                      ? context->relativePopups
                                      : context->absolutePopups;
    for (int k = 0; k < APPLY_SLOTS; ++k)
        SetControlValue(popups[k], 0);
}

// The user data here is the array of percentage fields, not the panel context, and must be
// registered that way for the cast to hold.
void OnApplyInitPercents(PanelControl *button, void *percentFields)
{
    (void)button;
    PanelControl *const *fields = static_cast<PanelControl *const *>(percentFields);
    for (int k = 0; k < APPLY_SLOTS; ++k)
        SetControlNumber(fields[k], FullPercent);
}

void ResetPercentHandler(PanelControl *button, void *percentField)
{
    (void)button;
    if (percentField)
        SetControlNumber(static_cast<PanelControl *>(percentField), FullPercent);
}

// One handler serves all seven fill buttons of the column: the row is found by looking the pressed
// button up among them, and a negative row does nothing. The map count comes from the context
// because a control handler is not given the run.
void OnApplyRelativeFill(PanelControl *button, void *userData)
{
    ApplyMorphsPanel *context = ContextOf(userData);
    const int row = ControlRowOf(context->relativeFills, APPLY_SLOTS - 1, button);
    if (row >= 0)
        FillPopupSequence(context->relativePopups, row, APPLY_SLOTS, context->relativeCount);
}

void OnApplyAbsoluteFill(PanelControl *button, void *userData)
{
    ApplyMorphsPanel *context = ContextOf(userData);
    const int row = ControlRowOf(context->absoluteFills, APPLY_SLOTS - 1, button);
    if (row >= 0)
        FillPopupSequence(context->absolutePopups, row, APPLY_SLOTS, context->absoluteCount);
}

// The user data is the panel service, as set under PANEL_USERDATA, and the context is reached
// through it. Returns 1 for a key handled here and 0 for one left to the toolkit.
int OnApplyPanelKey(Panel *panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    ApplyMorphsPanel *context = ContextOf(PanelContextOf(userData));
    switch (key) {
    case 9: /* Tab: into the first percentage */
        SetControlInteger(context->percentFields[0], CONTROL_ACTIVATE, 0);
        return 1;
    case 13: /* Enter */
    // Closing stores nothing by itself. The values are read by ConfirmApplyPanel after the modal
    // open has returned nonzero.
    case 'd':
        services->close(panel);
        return 1;
    case 32: /* space: only the value flips; running the tab's handler is the toolkit's */
        SetControlValue(context->modeTab, GetControlValue(context->modeTab) == 0 ? 1 : 0);
        return 1;
    case 'a': {
        /* A ghosted or erased toggle is not the user's to flip. */
        const uint32_t flags =
            static_cast<uint32_t>(GetControlInteger(context->releaseToggle, CONTROL_FLAGS));
        // Either flag blocks the key. Without this test the release could be switched on with no
        // current morph, or on a host where the toggle is erased.
        if (!(flags & (CONTROL_FLAG_GHOSTED | CONTROL_FLAG_HIDDEN)))
            SetControlValue(context->releaseToggle,
                            GetControlValue(context->releaseToggle) == 0 ? 1 : 0);
        // The key counts as handled even when the toggle was left as it was.
        return 1;
    }
    default:
        return 0;
    }
}

// Runs as the panel's open handler and sets only the horizontal place; the vertical place and the
// height are set before the panel is opened.
void PlaceApplyPanelX(Panel *panel, void *userData)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    ApplyMorphsPanel *context = ContextOf(PanelContextOf(userData));
    int x = context->panelX;
    services->setAttribute(panel, PANEL_X, &x);
}

/* Creates every control in its order and sets its place; the information
 * line goes to *infoLine. Returns 0, or 1 when the toolkit refused a control. */
static int BuildApplyControls(const PanelServices *services, Panel *panel, ApplyMorphsPanel *c,
                              const ApplyRun *run, uint32_t build,
                              const char *const *tabItems, PanelControl **infoLine)
{
    // The maker carries the failure state through all the calls below, so a refused control is
    // tested for once, after the last one.
    ControlMaker maker = {services, panel, 0};
    *infoLine = AddStringControl(&maker, CONTROL_INFO, 32, "");
    for (int k = 0; k < APPLY_SLOTS; ++k)
        c->relativePopups[k] = AddPopupControl(&maker, run->relativeNames, PopupWidth, "");
    for (int k = 0; k < APPLY_SLOTS; ++k)
        c->absolutePopups[k] = AddPopupControl(&maker, run->absoluteNames, PopupWidth, "");
    c->modeTab = AddChoiceControl(&maker, CONTROL_TAB_CHOICE, tabItems, CHOICE_HORIZONTAL, "");
    // A negative percentage moves points against the map's displacement: -50 becomes a weight of
    // -0.5 in ResolveApplySlots.
    for (int k = 0; k < APPLY_SLOTS; ++k)
        c->percentFields[k] = AddRangeControl(&maker, CONTROL_PERCENT, 32, -200, 200, "");
    c->initMaps = AddAreaControl(&maker, CONTROL_BUTTON, InitButtonWidth, 0, " Init");
    c->initPercents = AddAreaControl(&maker, CONTROL_BUTTON, InitButtonWidth, 0, " Init");
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        c->relativeResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
        c->absoluteResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
        c->percentResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
    }
    for (int k = 0; k < APPLY_SLOTS - 1; ++k) {
        c->relativeFills[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "N");
        c->absoluteFills[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "N");
    }
    c->releaseToggle =
        AddAreaControl(&maker, CONTROL_BOOL, 76, 0, PickText(&TextApplyRelease, build));
    PanelControl *firstRule = AddAreaControl(&maker, CONTROL_BORDER, RuleWidth, 0, "");
    PanelControl *secondRule = AddAreaControl(&maker, CONTROL_BORDER, RuleWidth, 0, "");
    // Placing starts only once every control exists. On failure the caller still destroys the
    // panel, together with what was created.
    if (maker.failed)
        return 1;

    PlaceControl(*infoLine, -5, 0);
    PlaceControl(c->releaseToggle, 173, 0);
    MoveControlTo(firstRule, 21); /* the rules' x is the toolkit's */
    PlaceControl(c->modeTab, 0, 25);
    PlaceControl(c->initMaps, 173, 25);
    PlaceControl(c->initPercents, 279, 25);
    MoveControlTo(secondRule, 44);
    // The popups and resets of both modes share their coordinates, so one column must be hidden
    // before the panel is seen; OnApplyModeTab does that.
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        PlaceControl(c->relativePopups[k], 0, RowY(k));
        PlaceControl(c->absolutePopups[k], 0, RowY(k));
        PlaceControl(c->relativeResets[k], 173, RowY(k));
        PlaceControl(c->absoluteResets[k], 173, RowY(k));
        PlaceControl(c->percentFields[k], 206, RowY(k));
        PlaceControl(c->percentResets[k], 297, RowY(k));
    }
    for (int k = 0; k < APPLY_SLOTS - 1; ++k) {
        PlaceControl(c->relativeFills[k], 191, RowY(k));
        PlaceControl(c->absoluteFills[k], 191, RowY(k));
    }
    return 0;
}

/* Sets the controls' values from the remembered state and the run. */
static void PreselectApplyPanel(ApplyMorphsPanel *c, const ApplyRun *run, uint32_t build,
                                PanelControl *infoLine)
{
    const int rememberedMode = static_cast<int>(ReadSettingsField(SETTINGS_APPLY_MASK,
                                                                  ApplyModeShift));
    SetControlValue(c->modeTab, rememberedMode);
    // The release is not remembered: it starts off at each opening and has to be asked for anew.
    SetControlValue(c->releaseToggle, 0);

    // Zero is the "-- None --" row, so a slot for which no index is written shows no map.
    int relative[APPLY_SLOTS] = {0}, absolute[APPLY_SLOTS] = {0};
    MapNamesToIndices(run->relativeNames, run->relativeCount, ApplyRelativeSlots, relative,
                      APPLY_SLOTS);
    MapNamesToIndices(run->absoluteNames, run->absoluteCount, ApplyAbsoluteSlots, absolute,
                      APPLY_SLOTS);

    if (run->currentMorph) {
        SetControlText(infoLine, run->currentMorph);
    } else {
        // With no current morph there is nothing to release. The ghosted state is also what stops
        // the 'a' key from flipping the toggle.
        DrawControl(c->releaseToggle, DRAW_GHOST);
        SetControlText(infoLine, PickText(&TextApplyNoMorph, build));
    }
    /* The driver never releases on such hosts, so the toggle is not offered. */
    if (build <= BUILD_UNDO_ABOVE)
        DrawControl(c->releaseToggle, DRAW_ERASE);

    // The hidden column is set too, because confirming reads both columns; left at zero, its
    // remembered names would be lost.
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        SetControlValue(c->relativePopups[k], relative[k]);
        SetControlValue(c->absolutePopups[k], absolute[k]);
    }
    /* A row shows its remembered percentage only where the remembered mode's
     * column names a map there. */
    const int *rememberedRows = rememberedMode != 0 ? relative : absolute;
    // If slot 2 was remembered at 50 but its map is not in this selection's list, row 2 shows "--
    // None --" and 100, not 50.
    for (int k = 0; k < APPLY_SLOTS; ++k)
        SetControlNumber(c->percentFields[k], rememberedRows[k] != 0
                                                  ? static_cast<double>(ApplyPercents[k])
                                                  : FullPercent);
}

// Each handler casts its user data to one fixed type, so the pointer given here must match: the
// context for the tab, the fills and the map Init, the field array for the percentage Init, and a
// single control for the row resets.
static void RegisterApplyHandlers(ApplyMorphsPanel *c)
{
    SetControlHandler(c->initMaps, OnApplyInitMaps, c);
    SetControlHandler(c->initPercents, OnApplyInitPercents, c->percentFields);
    SetControlHandler(c->modeTab, OnApplyModeTab, c);
    for (int k = 0; k < APPLY_SLOTS - 1; ++k) {
        SetControlHandler(c->relativeFills[k], OnApplyRelativeFill, c);
        SetControlHandler(c->absoluteFills[k], OnApplyAbsoluteFill, c);
    }
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        SetControlHandler(c->relativeResets[k], ResetPopupHandler, c->relativePopups[k]);
        SetControlHandler(c->absoluteResets[k], ResetPopupHandler, c->absolutePopups[k]);
        SetControlHandler(c->percentResets[k], ResetPercentHandler, c->percentFields[k]);
    }
}

/* Reads the confirmed panel into the run and the remembered state. Returns
 * nonzero when a slot of the chosen mode names a map. */
static int ConfirmApplyPanel(const MessageService *messages, ApplyMorphsPanel *c, ApplyRun *run)
{
    run->release = GetControlValue(c->releaseToggle) != 0 ? 1 : 0;
    run->mode = GetControlValue(c->modeTab) != 0 ? APPLY_MODE_RELATIVE : APPLY_MODE_ABSOLUTE;
    // The mode is stored before the checks below, so it is remembered even when the run is then
    // refused.
    StoreSettingsField(SETTINGS_APPLY_MASK, ApplyModeShift, static_cast<uint32_t>(run->mode));

    /* Both columns are remembered, whichever mode is chosen. A name that
     * cannot be copied leaves its slot empty; the run is then refused with
     * "err" rather than run on slots the user did not choose. */
    int relative[APPLY_SLOTS], absolute[APPLY_SLOTS];
    // Failures are gathered with |= so that a later success cannot hide an earlier one and every
    // slot is still processed.
    int copyFailed = 0;
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        relative[k] = GetControlValue(c->relativePopups[k]);
        absolute[k] = GetControlValue(c->absolutePopups[k]);
        // Names are kept rather than row numbers, because the lists are rebuilt from the selection
        // on each run and a number could then mean another map. They are copied because the lists
        // are released when the panel ends.
        copyFailed |= StoreRememberedName(
            &ApplyRelativeSlots[k], NameOfRow(run->relativeNames, run->relativeCount, relative[k]));
        copyFailed |= StoreRememberedName(
            &ApplyAbsoluteSlots[k], NameOfRow(run->absoluteNames, run->absoluteCount, absolute[k]));
    }

    /* Percentage k is shared by both modes; a row empty in the chosen mode
     * goes back to 100. */
    const int *chosenRows = run->mode == APPLY_MODE_RELATIVE ? relative : absolute;
    int chosen = 0;
    for (int k = 0; k < APPLY_SLOTS; ++k) {
        // Example: in relative mode, row 1 is empty there but names an absolute map at 30.
        // Percentage 1 becomes 100, and the 30 is not kept for the absolute column.
        if (chosenRows[k] != 0) {
            // A field left at 100 converts to exactly 100.0f, which ResolveApplySlots needs to
            // mark the map as full.
            ApplyPercents[k] = static_cast<float>(GetControlNumber(c->percentFields[k]));
            chosen = 1;
        } else {
            ApplyPercents[k] = static_cast<float>(FullPercent);
        }
    }
    // A failed copy is reported ahead of an empty choice. Both return 0, so the driver moves
    // nothing, though the remembered state has already been written.
    if (copyFailed) {
        messages->error("err", nullptr);
        return 0;
    }
    if (!chosen) {
        messages->warning("not select Morph map", nullptr);
        return 0;
    }
    return 1;
}

int ShowApplyMorphsPanel(GlobalLookupFunc global, const MessageService *messages, ApplyRun *run,
                         uint32_t hostBuild)
{
    PanelServices *services =
        static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!services) {
        ReleaseApplyNameLists(run);
        return 0;
    }
    Panel *panel = services->create(APPLY_MORPHS_SERVER_NAME, nullptr);
    if (!panel) {
        ReleaseApplyNameLists(run);
        return 0;
    }

    // The context lives on this stack frame. That holds because the open is modal and the context
    // is detached before the function returns.
    ApplyMorphsPanel context = {};
    AttachPanelContext(services, global, &context);
    CentrePanelPosition(&context.panelX, &context.panelY);
    // The fill handlers receive only the context, so the counts are copied into it.
    context.relativeCount = run->relativeCount;
    context.absoluteCount = run->absoluteCount;

    /* Texts handed to the toolkit; they live until the panel is destroyed. */
    const char *const tabItems[3] = {PickText(&TextDiffAbsoluteTab, hostBuild),
                                     PickText(&TextDiffRelativeTab, hostBuild), nullptr};

    int result = 0;
    PanelControl *infoLine = nullptr;
    if (BuildApplyControls(services, panel, &context, run, hostBuild, tabItems, &infoLine) == 0) {
        PreselectApplyPanel(&context, run, hostBuild, infoLine);
        // Needs the tab value set by the preselection, and must run before the panel opens or both
        // columns would show on top of each other.
        OnApplyModeTab(context.modeTab, &context);
        // The handlers are attached after the values are set, so none of them can run during the
        // preselection.
        RegisterApplyHandlers(&context);

        int height = PanelHeight;
        services->setAttribute(panel, PANEL_USERDATA, services);
        services->setAttribute(panel, PANEL_KEY_HANDLER,
                               reinterpret_cast<void *>(&OnApplyPanelKey));
        services->setAttribute(panel, PANEL_OPEN_HANDLER,
                               reinterpret_cast<void *>(&PlaceApplyPanelX));
        services->setAttribute(panel, PANEL_HEIGHT, &height);
        services->setAttribute(panel, PANEL_Y, &context.panelY);

        // A zero result leaves the remembered state untouched, as only ConfirmApplyPanel writes
        // it.
        if (services->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL) != 0)
            result = ConfirmApplyPanel(messages, &context, run);
    }
    /* A control the toolkit refused ends the run like a panel it could not create. */
    services->destroy(panel);
    // The context is detached only after the panel is gone, since the panel's callbacks reach it
    // through the service. The name lists go last, because the popups were built from them.
    DetachPanelContext(services);
    ReleaseApplyNameLists(run);
    return result;
}
