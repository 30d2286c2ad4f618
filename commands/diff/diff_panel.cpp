/* The panel of Dedud_Aviv and Dedud_Aviv2: a column of source rows (relative
 * morphs, or absolute morphs after the optional base shape) and beside it a
 * column of destination relative morphs, each placed by the two sources whose
 * difference it receives. */
#include "commands/diff/diff_panel.h"

#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/panel_controls.h"
#include "frame/popup_rows.h"
#include "frame/settings.h"
#include "frame/texts.h"

namespace {

// Row k of a column lies at its start + 20 * k. Relative sources start at 22 and absolute ones at
// 42, so the destination and arrow starts below are tied to this step and to those two numbers.
const int RowStep = 20;
const int PopupWidth = 165;
const int RowButtonWidth = 16;
const int PanelHeight = 220;

/* Where the destination rows and the arrows start, by mode. */
int DestinationBase(DiffMode mode) { return mode == DiffMode::FromFirst ? 42 : 32; }
// In Consecutive mode destination 0 at 32 sits halfway between the sources at 22 and 42. In
// FromFirst mode 42 puts it level with source 1. The arrows follow the same pattern, at 33 or 42.
int ArrowBase(DiffMode mode) { return mode == DiffMode::FromFirst ? 42 : 33; }

MorphDiffPanel *ContextOf(void *userData) { return static_cast<MorphDiffPanel *>(userData); }

/* Number of rows before the first empty one. */
int FilledRows(const int *values, int rows)
{
    // A gap ends the count: values {3, 5, 0, 2} give 2, and the 2 after the gap plays no part in
    // the run.
    int n = 0;
    while (n < rows && values[n] != 0)
        ++n;
    return n;
}

/* The name a row's value picks from its list, or null for "-- None --". */
const char *NameOfRow(const char *const *names, int count, int value)
{
    // The value indexes the list directly because entry 0 is "-- None --". Values below 1 or above
    // count also give null, so the list is not read outside its names.
    return (value >= 1 && value <= count) ? names[value] : nullptr;
}

} // namespace

/* Hides every destination row and "N" button, moves the first `rows` rows
 * (and the "N" buttons of all but the last of them) to start at y = top, and
 * shows those again. */
static void LayDestinationRows(MorphDiffPanel *context, int top, int rows)
{
    // Everything is hidden first, so rows from `rows` on stay hidden and the others move while out
    // of sight. Hiding leaves a popup's value alone, which is why AcceptDiffPanel has to cap the
    // destination count itself.
    for (int k = 0; k < 7; ++k) {
        ShowControl(context->destinationPopups[k], 0);
        ShowControl(context->destinationResets[k], 0);
    }
    for (int k = 0; k < 6; ++k)
        ShowControl(context->destinationFills[k], 0);
    // `rows` may be at most 7. The last row gets no "N", so with 7 rows k stops at 5 for the six
    // fill buttons; with 6 rows the button of row 5 stays hidden.
    for (int k = 0; k < rows; ++k) {
        MoveControlTo(context->destinationPopups[k], top + RowStep * k);
        MoveControlTo(context->destinationResets[k], top + RowStep * k);
        if (k < rows - 1)
            MoveControlTo(context->destinationFills[k], top + RowStep * k);
    }
    for (int k = 0; k < rows; ++k) {
        ShowControl(context->destinationPopups[k], 1);
        ShowControl(context->destinationResets[k], 1);
        if (k < rows - 1)
            ShowControl(context->destinationFills[k], 1);
    }
}

// Used for the relative tab and for the absolute tab with the base shape: both offer up to 8
// sources, hence 7 differences. It also brings back arrow 0, which the layout without the base
// shape hides.
void LayoutDiffDestinationsFull(MorphDiffPanel *context)
{
    LayDestinationRows(context, DestinationBase(context->mode), 7);
    ShowControl(context->arrows[0], 1);
}

// Runs as the toggle's handler and also directly from OnDiffSourceTab, so it lays the rows out
// from the toggle's present value and does not depend on a change having happened.
void OnDiffBaseShapeToggle(PanelControl *toggle, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    if (GetControlValue(toggle) != 0) {
        LayoutDiffDestinationsFull(context);
        return;
    }
    /* Without the base shape there are at most 7 sources and 6 destinations,
     * each shifted down a row to sit beside sources k and k+1. Row 6 and the
     * last "N" stay hidden. */
    LayDestinationRows(context, DestinationBase(context->mode) + RowStep, 6);
    // The arrows themselves do not move. In Consecutive mode destination 0 now starts at 52,
    // beside arrow 1 at 53, so arrow 0 at 33 would point at nothing.
    ShowControl(context->arrows[0], 0);
    ShowControl(context->arrows[1], 1);
}

// Both source columns occupy the same place on the panel, and this handler shows one and hides the
// other. The popups keep their values, so switching tabs loses no choice.
void OnDiffSourceTab(PanelControl *tab, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int relative = GetControlValue(tab) != 0;
    ShowControl(context->baseShapeToggle, !relative);
    for (int k = 0; k < 7; ++k) {
        ShowControl(context->absoluteSourcePopups[k], !relative);
        ShowControl(context->absoluteSourceResets[k], !relative);
        ShowControl(context->relativeFills[k], relative);
    }
    for (int k = 0; k < 6; ++k)
        ShowControl(context->absoluteFills[k], !relative);
    for (int k = 0; k < 8; ++k) {
        ShowControl(context->relativeSourcePopups[k], relative);
        ShowControl(context->relativeSourceResets[k], relative);
    }
    // The base shape matters to the destination layout only on the absolute tab. The relative tab
    // takes the full layout even if the hidden toggle is off.
    if (!relative)
        OnDiffBaseShapeToggle(context->baseShapeToggle, context);
    else
        LayoutDiffDestinationsFull(context);
}

void OnDiffInitButton(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    // Both "Init" buttons share this handler, so the pressed control tells which column to empty.
    if (button == context->initSources) {
        // Only the source column of the current tab is reset to "-- None --"; the hidden one keeps
        // its rows, which AcceptDiffPanel will still remember.
        if (GetControlValue(context->sourceTab) != 0) {
            for (int k = 0; k < 8; ++k)
                SetControlValue(context->relativeSourcePopups[k], 0);
        } else {
            for (int k = 0; k < 7; ++k)
                SetControlValue(context->absoluteSourcePopups[k], 0);
        }
    } else if (button == context->initDestinations) {
        for (int k = 0; k < 7; ++k)
            SetControlValue(context->destinationPopups[k], 0);
    }
}

void OnDiffRelativeFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    // The button's place in the array is its row. There are 7 buttons for 8 popups, since the last
    // row has none below it to continue into.
    const int row = ControlRowOf(context->relativeFills, 7, button);
    if (row >= 0)
        FillPopupSequence(context->relativeSourcePopups, row, 8, context->relativeCount);
}

void OnDiffAbsoluteFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int row = ControlRowOf(context->absoluteFills, 6, button);
    if (row >= 0)
        FillPopupSequence(context->absoluteSourcePopups, row, 7, context->absoluteCount);
}

void OnDiffDestinationFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    // The limit is the count of every 'MORF' map, unlike the relative sources, whose list holds
    // only maps found on the selected points. All 7 rows are passed, even while row 6 is hidden.
    const int row = ControlRowOf(context->destinationFills, 6, button);
    if (row >= 0)
        FillPopupSequence(context->destinationPopups, row, 7, context->allRelativeCount);
}

int OnDiffPanelKey(Panel *panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    // The panel's user data is the services record, not the context as for the control handlers,
    // so the context is reached through pluginContext.
    MorphDiffPanel *context = ContextOf(services->pluginContext);
    // Key 32 is the space bar and 13, below, is Return. The handler returns 1 for a key it acted
    // on and 0 for the rest.
    if (key == 32) {
        /* Only the value flips; running the tab's layout is the toolkit's. */
        SetControlValue(context->sourceTab, GetControlValue(context->sourceTab) == 0 ? 1 : 0);
        return 1;
    }
    if (key == 13 || key == 'd') {
        services->close(panel);
        return 1;
    }
    return 0;
}

// The x position is set here, when the panel opens, while ShowMorphDiffPanel sets the y position
// beforehand.
void PlaceDiffPanelX(Panel *panel, void *userData)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    MorphDiffPanel *context = ContextOf(services->pluginContext);
    int x = context->panelX;
    services->setAttribute(panel, PANEL_X, &x);
}

/* Creates every control in its order and sets its place. Returns 0, or 1 when
 * the toolkit refused a control. */
static int BuildDiffControls(const PanelServices *services, Panel *panel, MorphDiffPanel *c,
                             const MorphDiffJob *job, uint32_t build, const char *const *arrowLines,
                             const char *const *sourceTabItems,
                             const char *const *destinationTabItems)
{
    // Controls are all created before any is placed. Failures are gathered in maker.failed and
    // tested once, so no control may be used before that test.
    ControlMaker maker = {services, panel, 0};
    const int destinationBase = DestinationBase(c->mode);
    const int arrowBase = ArrowBase(c->mode);

    for (int k = 0; k < 7; ++k)
        c->arrows[k] = AddTextControl(&maker, arrowLines);
    c->baseShapeToggle =
        AddAreaControl(&maker, CONTROL_BOOL, PopupWidth, 0, PickText(&TextDiffBaseShape, build));
    c->initSources = AddAreaControl(&maker, CONTROL_BUTTON, 34, 0, " Init");
    c->initDestinations = AddAreaControl(&maker, CONTROL_BUTTON, 34, 0, " Init");
    for (int k = 0; k < 8; ++k) {
        c->relativeSourcePopups[k] = AddPopupControl(&maker, job->relativeNames, PopupWidth, "");
        c->relativeSourceResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
    }
    for (int k = 0; k < 7; ++k)
        c->relativeFills[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "N");
    for (int k = 0; k < 7; ++k) {
        c->absoluteSourcePopups[k] = AddPopupControl(&maker, job->absoluteNames, PopupWidth, "");
        c->absoluteSourceResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
    }
    for (int k = 0; k < 7; ++k) {
        c->destinationPopups[k] =
            AddPopupControl(&maker, job->allRelativeNames, PopupWidth, nullptr);
        c->destinationResets[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "I");
    }
    for (int k = 0; k < 6; ++k) {
        c->absoluteFills[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "N");
        c->destinationFills[k] = AddAreaControl(&maker, CONTROL_BUTTON, RowButtonWidth, 0, "N");
    }
    c->sourceTab =
        AddChoiceControl(&maker, CONTROL_TAB_CHOICE, sourceTabItems, CHOICE_HORIZONTAL, "");
    c->destinationTab =
        AddChoiceControl(&maker, CONTROL_TAB_CHOICE, destinationTabItems, CHOICE_HORIZONTAL, "");
    PanelControl *firstRule = AddAreaControl(&maker, CONTROL_BORDER, 205, 0, "");
    PanelControl *secondRule = AddAreaControl(&maker, CONTROL_BORDER, 205, 0, "");
    // Leaving here keeps the placing code below from touching a control that was not created. The
    // caller still destroys the panel.
    if (maker.failed)
        return 1;

    // Columns from left to right: source popup at 0, its "I" at 173 and "N" at 191, the arrow at
    // 208, destination popup at 225, its "I" at 392 and "N" at 410.
    for (int k = 0; k < 7; ++k)
        PlaceControl(c->arrows[k], 208, arrowBase + RowStep * k);
    PlaceControl(c->baseShapeToggle, 6, 22);
    PlaceControl(c->initSources, 173, 0);
    PlaceControl(c->initDestinations, 392, 0);
    // Relative rows run from 22 to 162. Row 0 shares its height with the base shape toggle, which
    // is shown only on the absolute tab.
    for (int k = 0; k < 8; ++k) {
        PlaceControl(c->relativeSourcePopups[k], 0, 22 + RowStep * k);
        PlaceControl(c->relativeSourceResets[k], 173, 22 + RowStep * k);
    }
    for (int k = 0; k < 7; ++k)
        PlaceControl(c->relativeFills[k], 191, 22 + RowStep * k);
    // Absolute rows start one step lower, at 42, leaving the first place to the base shape, and so
    // also end at 162. Destinations get their full layout here; the handlers move them later.
    for (int k = 0; k < 7; ++k) {
        PlaceControl(c->absoluteSourcePopups[k], 0, 42 + RowStep * k);
        PlaceControl(c->absoluteSourceResets[k], 173, 42 + RowStep * k);
        PlaceControl(c->destinationPopups[k], 225, destinationBase + RowStep * k);
        PlaceControl(c->destinationResets[k], 392, destinationBase + RowStep * k);
    }
    for (int k = 0; k < 6; ++k) {
        PlaceControl(c->absoluteFills[k], 191, 42 + RowStep * k);
        PlaceControl(c->destinationFills[k], 410, destinationBase + RowStep * k);
    }
    PlaceControl(c->sourceTab, 0, -1);
    PlaceControl(c->destinationTab, 219, -1);
    PlaceControl(firstRule, 4, 18);
    PlaceControl(secondRule, 223, 18);
    return 0;
}

/* Reads the accepted panel into the job and the remembered state. Returns
 * nonzero when the choice may run. */
static int AcceptDiffPanel(const MessageService *messages, MorphDiffPanel *c, MorphDiffJob *job)
{
    job->sourcesAreRelative = GetControlValue(c->sourceTab) != 0 ? 1 : 0;
    // The toggle is read even on the relative tab, where it is hidden, so useBaseShape can be 1
    // there. Code using it must look at sourcesAreRelative first, as the count below and
    // WriteMorphDifferences do.
    job->useBaseShape = GetControlValue(c->baseShapeToggle) != 0 ? 1 : 0;
    StoreSettingsField(SETTINGS_DIFF_MASK, 18,
                       static_cast<uint32_t>(job->useBaseShape * 2 + job->sourcesAreRelative));

    int relative[8], absolute[7], destination[7];
    for (int k = 0; k < 8; ++k)
        relative[k] = GetControlValue(c->relativeSourcePopups[k]);
    for (int k = 0; k < 7; ++k) {
        absolute[k] = GetControlValue(c->absoluteSourcePopups[k]);
        destination[k] = GetControlValue(c->destinationPopups[k]);
    }

    /* Every row of both source columns is remembered, whichever tab is shown.
     * A name that cannot be copied leaves its entry empty; the run is then
     * refused with "err" rather than run on a chain the user did not choose. */
    int copyFailed = 0;
    // The names are copied because the job's lists are released before the driver runs again. The
    // driver looks its maps up from these copies, so they must be stored before this function
    // returns 1. The |= lets every row be stored even after one fails.
    for (int k = 0; k < 8; ++k)
        copyFailed |= StoreRememberedName(&MorphDiffMemory.relativeSourceNames[k],
                                    NameOfRow(job->relativeNames, job->relativeCount, relative[k]));
    for (int k = 0; k < 7; ++k)
        copyFailed |= StoreRememberedName(&MorphDiffMemory.absoluteSourceNames[k],
                                    NameOfRow(job->absoluteNames, job->absoluteCount, absolute[k]));
    for (int k = 0; k < 7; ++k)
        copyFailed |= StoreRememberedName(
            &MorphDiffMemory.destinationNames[k],
            NameOfRow(job->allRelativeNames, job->allRelativeCount, destination[k]));
    if (copyFailed) {
        messages->error("err", nullptr);
        return 0;
    }

    /* Counting stops at the first empty row of a column. */
    if (job->sourcesAreRelative)
        job->sourceCount = FilledRows(relative, 8);
    else
        job->sourceCount = FilledRows(absolute, 7) + job->useBaseShape;
    // Without the base shape, row 6 is hidden but may still hold a value. Seven absolute sources
    // with 7 filled destinations would then count 7 and 7; the cap makes it 6, which matches.
    job->destCount = FilledRows(destination, 7);
    if (!job->sourcesAreRelative && !job->useBaseShape && job->destCount > 6)
        job->destCount = 6; /* the layout without the base shape shows 6 destination rows */

    // A chain of n sources has n - 1 differences: 3 sources need exactly 2 destinations. The test
    // for 2 is needed as well, since 1 source and 0 destinations would otherwise match. The
    // settings and names stored above stay remembered even when the choice is refused.
    if (job->sourceCount < 2 || job->destCount != job->sourceCount - 1) {
        messages->warning("Mismatch Src & Dest selection number", nullptr);
        return 0;
    }
    return 1;
}

int ShowMorphDiffPanel(GlobalLookupFunc global, const MessageService *messages, MorphDiffJob *job,
                       DiffMode mode)
{
    PanelServices *services =
        static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    // The job's lists are released on the early exits too, because the driver does not release
    // them after this call.
    if (!services) {
        ReleaseDiffNameLists(job);
        return 0;
    }
    const char *title = mode == DiffMode::FromFirst ? MORPH_DIFF_FROM_FIRST_SERVER_NAME
                                          : MORPH_DIFF_SERVER_NAME;
    Panel *panel = services->create(title, nullptr);
    if (!panel) {
        ReleaseDiffNameLists(job);
        return 0;
    }

    // The context is a local whose address goes to the handlers. That works because the panel is
    // opened modally and destroyed before this function returns.
    MorphDiffPanel context = {};
    AttachPanelContext(services, global, &context);

    const uint32_t build = HostBuildNumber(global);
    CentrePanelPosition(&context.panelX, &context.panelY);
    context.relativeCount = job->relativeCount;
    context.absoluteCount = job->absoluteCount;
    context.allRelativeCount = job->allRelativeCount;
    context.mode = mode;

    /* Texts handed to the toolkit; they live until the panel is destroyed. */
    const char *const arrowLines[2] = {mode == DiffMode::FromFirst ? "->" : "]>", nullptr};
    // The order fixes the meaning of the tab's value: 0 is absolute and 1 is relative, as the
    // handlers and sourcesAreRelative expect.
    const char *const sourceTabItems[3] = {PickText(&TextDiffAbsoluteTab, build),
                                           PickText(&TextDiffRelativeTab, build), nullptr};
    const char *const destinationTabItems[2] = {PickText(&TextDiffRelativeTab, build), nullptr};

    int result = 0;
    if (BuildDiffControls(services, panel, &context, job, build, arrowLines, sourceTabItems,
                          destinationTabItems) == 0) {
        // Names are remembered rather than indices because the lists are rebuilt for each run, and
        // the same index could then pick another map. Rows start at 0, the "-- None --" entry.
        int relative[8] = {0}, absolute[7] = {0}, destination[7] = {0};
        MapNamesToIndices(job->relativeNames, job->relativeCount,
                          MorphDiffMemory.relativeSourceNames, relative, 8);
        MapNamesToIndices(job->absoluteNames, job->absoluteCount,
                          MorphDiffMemory.absoluteSourceNames, absolute, 7);
        MapNamesToIndices(job->allRelativeNames, job->allRelativeCount,
                          MorphDiffMemory.destinationNames, destination, 7);

        /* Bit 18 the source tab, bit 19 the base shape, as AcceptDiffPanel stores them. */
        const uint32_t remembered = ReadSettingsField(SETTINGS_DIFF_MASK, 18);
        // A stored 2, for example, gives tab 0 (absolute) with the base shape on; 3 gives the
        // relative tab with the hidden toggle on.
        const uint32_t tabBit = remembered & 1u;
        const uint32_t baseShapeBit = remembered >> 1;
        SetControlValue(context.sourceTab, static_cast<int>(tabBit));
        SetControlValue(context.destinationTab, 0);
        SetControlValue(context.baseShapeToggle, static_cast<int>(baseShapeBit));
        for (int k = 0; k < 8; ++k)
            SetControlValue(context.relativeSourcePopups[k], relative[k]);
        for (int k = 0; k < 7; ++k)
            SetControlValue(context.absoluteSourcePopups[k], absolute[k]);
        for (int k = 0; k < 7; ++k)
            SetControlValue(context.destinationPopups[k], destination[k]);

        // The handlers are attached after the starting values are set, so the first layout is made
        // by calling them directly further down.
        SetControlHandler(context.sourceTab, OnDiffSourceTab, &context);
        SetControlHandler(context.baseShapeToggle, OnDiffBaseShapeToggle, &context);
        SetControlHandler(context.initSources, OnDiffInitButton, &context);
        SetControlHandler(context.initDestinations, OnDiffInitButton, &context);
        for (int k = 0; k < 7; ++k)
            SetControlHandler(context.relativeFills[k], OnDiffRelativeFill, &context);
        for (int k = 0; k < 6; ++k) {
            SetControlHandler(context.absoluteFills[k], OnDiffAbsoluteFill, &context);
            SetControlHandler(context.destinationFills[k], OnDiffDestinationFill, &context);
        }
        // The "I" buttons get their own row's popup as user data instead of the context, so one
        // shared handler serves every column.
        for (int k = 0; k < 8; ++k)
            SetControlHandler(context.relativeSourceResets[k], ResetPopupHandler,
                       context.relativeSourcePopups[k]);
        for (int k = 0; k < 7; ++k) {
            SetControlHandler(context.absoluteSourceResets[k], ResetPopupHandler,
                       context.absoluteSourcePopups[k]);
            SetControlHandler(context.destinationResets[k], ResetPopupHandler,
                       context.destinationPopups[k]);
        }

        if (tabBit == 0)
            OnDiffBaseShapeToggle(context.baseShapeToggle, &context);
        // Until this call both source columns are shown on top of each other. It leaves the
        // remembered tab's column visible and lays out the destinations to suit.
        OnDiffSourceTab(context.sourceTab, &context);

        int height = PanelHeight;
        // OnDiffPanelKey and PlaceDiffPanelX receive this record as their user data and cast it
        // back, so it must stay the services record.
        services->setAttribute(panel, PANEL_USERDATA, services);
        services->setAttribute(panel, PANEL_KEY_HANDLER,
                               reinterpret_cast<void *>(&OnDiffPanelKey));
        services->setAttribute(panel, PANEL_OPEN_HANDLER,
                               reinterpret_cast<void *>(&PlaceDiffPanelX));
        services->setAttribute(panel, PANEL_HEIGHT, &height);
        services->setAttribute(panel, PANEL_Y, &context.panelY);

        // The choice is read before the panel is destroyed and the lists released, since it needs
        // both the control values and the names behind them. If the panel is not accepted, result
        // stays 0 and nothing is remembered.
        if (services->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL) != 0)
            result = AcceptDiffPanel(messages, &context, job);
    }
    /* A control the toolkit refused ends the run like a panel it could not create. */
    services->destroy(panel);
    // The services record was given the address of the local context, so that link must end before
    // this function returns.
    DetachPanelContext(services);
    // The popups were built from these lists, so they are released only after the panel is gone.
    ReleaseDiffNameLists(job);
    return result;
}
