/* The panel of Dedud_Aviv and Dedud_Aviv2: a column of source rows (relative
 * morphs, or absolute morphs after the optional base shape) and beside it a
 * column of destination relative morphs, each placed by the two sources whose
 * difference it receives. */
#include "commands/diff/diff_panel.h"

#include "commands/diff/popup_rows.h"
#include "frame/lists.h"
#include "frame/modeller.h"
#include "frame/settings.h"
#include "frame/texts.h"

namespace {

const int RowStep = 20;
const int PopupWidth = 165;
const int RowButtonWidth = 16;
const int PanelHeight = 220;

/* Where the destination rows and the arrows start, by mode. */
int DestinationBase(int mode) { return mode == FromFirst ? 42 : 32; }
int ArrowBase(int mode) { return mode == FromFirst ? 42 : 33; }

MorphDiffPanel *ContextOf(void *userData) { return static_cast<MorphDiffPanel *>(userData); }

int GetControlValue(PanelControl *control)
{
    return GetPopupValue(control); /* any control with an integer value */
}

void SetControlValue(PanelControl *control, int value) { SetPopupValue(control, value); }

void SetInteger(PanelControl *control, int attribute, int value)
{
    PanelValue record;
    record.type = VALUE_INTEGER;
    record.v.integer = value;
    control->set(control, attribute, &record);
}

void SetPointer(PanelControl *control, int attribute, void *pointer)
{
    PanelValue record;
    record.type = VALUE_POINTER;
    record.v.pointer = pointer;
    control->set(control, attribute, &record);
}

void SetHandler(PanelControl *control, PanelEventHandler handler, void *userData)
{
    SetPointer(control, CONTROL_USERDATA, userData);
    PanelValue record;
    record.type = VALUE_POINTER;
    record.v.handler = handler;
    control->set(control, CONTROL_EVENT, &record);
}

void Place(PanelControl *control, int x, int y)
{
    SetInteger(control, CONTROL_X, x);
    SetInteger(control, CONTROL_Y, y);
}

void MoveTo(PanelControl *control, int y) { SetInteger(control, CONTROL_Y, y); }

void Show(PanelControl *control, int shown) { control->draw(control, shown ? DRAW_RENDER : DRAW_ERASE); }

/* Adds controls one by one; after the first failure every later call is
 * skipped and `failed` stays set. */
struct ControlMaker {
    const PanelServices *services;
    Panel *panel;
    int failed;

    PanelControl *Add(const char *kind, const PanelDescriptor &descriptor, const char *label)
    {
        if (failed)
            return nullptr;
        PanelControl *control = services->addControl(panel, kind, &descriptor, label);
        if (!control)
            failed = 1;
        return control;
    }
    PanelControl *Popup(const char *const *items, const char *label)
    {
        PanelDescriptor d = {};
        d.type = DESCRIPTOR_CHOICE;
        d.fields.choice.items = items;
        d.fields.choice.widthOrOrientation = PopupWidth;
        return Add(CONTROL_POPUP, d, label);
    }
    PanelControl *Tab(const char *const *items)
    {
        PanelDescriptor d = {};
        d.type = DESCRIPTOR_CHOICE;
        d.fields.choice.items = items;
        d.fields.choice.widthOrOrientation = CHOICE_HORIZONTAL;
        return Add(CONTROL_TAB_CHOICE, d, "");
    }
    PanelControl *Area(const char *kind, int width, const char *label)
    {
        PanelDescriptor d = {};
        d.type = DESCRIPTOR_AREA;
        d.fields.area.width = width;
        d.fields.area.height = 0;
        return Add(kind, d, label);
    }
    PanelControl *Text(const char *const *lines)
    {
        PanelDescriptor d = {};
        d.type = DESCRIPTOR_TEXT;
        d.fields.text.lines = lines;
        return Add(CONTROL_TEXT, d, "");
    }
};

/* Index of `button` among count buttons, or -1. */
int RowOf(PanelControl *const *buttons, int count, PanelControl *button)
{
    for (int k = 0; k < count; ++k)
        if (buttons[k] == button)
            return k;
    return -1;
}

/* Number of rows before the first empty one. */
int FilledRows(const int *values, int rows)
{
    int n = 0;
    while (n < rows && values[n] != 0)
        ++n;
    return n;
}

/* The name a row's value picks from its list, or null for "-- None --". */
const char *NameOfRow(const char *const *names, int count, int value)
{
    return (value >= 1 && value <= count) ? names[value] : nullptr;
}

} // namespace

/* Hides every destination row and "N" button, moves the first `rows` rows
 * (and the "N" buttons of all but the last of them) to start at y = top, and
 * shows those again. */
static void LayDestinationRows(MorphDiffPanel *context, int top, int rows)
{
    for (int k = 0; k < 7; ++k) {
        Show(context->destinationPopups[k], 0);
        Show(context->destinationResets[k], 0);
    }
    for (int k = 0; k < 6; ++k)
        Show(context->destinationFills[k], 0);
    for (int k = 0; k < rows; ++k) {
        MoveTo(context->destinationPopups[k], top + RowStep * k);
        MoveTo(context->destinationResets[k], top + RowStep * k);
        if (k < rows - 1)
            MoveTo(context->destinationFills[k], top + RowStep * k);
    }
    for (int k = 0; k < rows; ++k) {
        Show(context->destinationPopups[k], 1);
        Show(context->destinationResets[k], 1);
        if (k < rows - 1)
            Show(context->destinationFills[k], 1);
    }
}

void LayoutDiffDestinationsFull(MorphDiffPanel *context)
{
    LayDestinationRows(context, DestinationBase(context->mode), 7);
    Show(context->arrows[0], 1);
}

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
    Show(context->arrows[0], 0);
    Show(context->arrows[1], 1);
}

void OnDiffSourceTab(PanelControl *tab, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int relative = GetControlValue(tab) != 0;
    Show(context->baseShapeToggle, !relative);
    for (int k = 0; k < 7; ++k) {
        Show(context->absoluteSourcePopups[k], !relative);
        Show(context->absoluteSourceResets[k], !relative);
        Show(context->relativeFills[k], relative);
    }
    for (int k = 0; k < 6; ++k)
        Show(context->absoluteFills[k], !relative);
    for (int k = 0; k < 8; ++k) {
        Show(context->relativeSourcePopups[k], relative);
        Show(context->relativeSourceResets[k], relative);
    }
    if (!relative)
        OnDiffBaseShapeToggle(context->baseShapeToggle, context);
    else
        LayoutDiffDestinationsFull(context);
}

void OnDiffInitButton(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    if (button == context->initSources) {
        if (GetControlValue(context->sourceTab) != 0) {
            for (int k = 0; k < 8; ++k)
                SetPopupValue(context->relativeSourcePopups[k], 0);
        } else {
            for (int k = 0; k < 7; ++k)
                SetPopupValue(context->absoluteSourcePopups[k], 0);
        }
    } else if (button == context->initDestinations) {
        for (int k = 0; k < 7; ++k)
            SetPopupValue(context->destinationPopups[k], 0);
    }
}

void OnDiffRelativeFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int row = RowOf(context->relativeFills, 7, button);
    if (row >= 0)
        FillPopupSequence(context->relativeSourcePopups, row, 8, context->relativeCount);
}

void OnDiffAbsoluteFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int row = RowOf(context->absoluteFills, 6, button);
    if (row >= 0)
        FillPopupSequence(context->absoluteSourcePopups, row, 7, context->absoluteCount);
}

void OnDiffDestinationFill(PanelControl *button, void *userData)
{
    MorphDiffPanel *context = ContextOf(userData);
    const int row = RowOf(context->destinationFills, 6, button);
    if (row >= 0)
        FillPopupSequence(context->destinationPopups, row, 7, context->allRelativeCount);
}

int OnDiffPanelKey(Panel *panel, void *userData, uint16_t key)
{
    PanelServices *services = static_cast<PanelServices *>(userData);
    MorphDiffPanel *context = ContextOf(services->pluginContext);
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
    ControlMaker make = {services, panel, 0};
    const int destinationBase = DestinationBase(c->mode);
    const int arrowBase = ArrowBase(c->mode);

    for (int k = 0; k < 7; ++k)
        c->arrows[k] = make.Text(arrowLines);
    c->baseShapeToggle = make.Area(CONTROL_BOOL, PopupWidth, PickText(&TextDiffBaseShape, build));
    c->initSources = make.Area(CONTROL_BUTTON, 34, " Init");
    c->initDestinations = make.Area(CONTROL_BUTTON, 34, " Init");
    for (int k = 0; k < 8; ++k) {
        c->relativeSourcePopups[k] = make.Popup(job->relativeNames, "");
        c->relativeSourceResets[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "I");
    }
    for (int k = 0; k < 7; ++k)
        c->relativeFills[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "N");
    for (int k = 0; k < 7; ++k) {
        c->absoluteSourcePopups[k] = make.Popup(job->absoluteNames, "");
        c->absoluteSourceResets[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "I");
    }
    for (int k = 0; k < 7; ++k) {
        c->destinationPopups[k] = make.Popup(job->allRelativeNames, nullptr);
        c->destinationResets[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "I");
    }
    for (int k = 0; k < 6; ++k) {
        c->absoluteFills[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "N");
        c->destinationFills[k] = make.Area(CONTROL_BUTTON, RowButtonWidth, "N");
    }
    c->sourceTab = make.Tab(sourceTabItems);
    c->destinationTab = make.Tab(destinationTabItems);
    PanelControl *firstRule = make.Area(CONTROL_BORDER, 205, "");
    PanelControl *secondRule = make.Area(CONTROL_BORDER, 205, "");
    if (make.failed)
        return 1;

    for (int k = 0; k < 7; ++k)
        Place(c->arrows[k], 208, arrowBase + RowStep * k);
    Place(c->baseShapeToggle, 6, 22);
    Place(c->initSources, 173, 0);
    Place(c->initDestinations, 392, 0);
    for (int k = 0; k < 8; ++k) {
        Place(c->relativeSourcePopups[k], 0, 22 + RowStep * k);
        Place(c->relativeSourceResets[k], 173, 22 + RowStep * k);
    }
    for (int k = 0; k < 7; ++k)
        Place(c->relativeFills[k], 191, 22 + RowStep * k);
    for (int k = 0; k < 7; ++k) {
        Place(c->absoluteSourcePopups[k], 0, 42 + RowStep * k);
        Place(c->absoluteSourceResets[k], 173, 42 + RowStep * k);
        Place(c->destinationPopups[k], 225, destinationBase + RowStep * k);
        Place(c->destinationResets[k], 392, destinationBase + RowStep * k);
    }
    for (int k = 0; k < 6; ++k) {
        Place(c->absoluteFills[k], 191, 42 + RowStep * k);
        Place(c->destinationFills[k], 410, destinationBase + RowStep * k);
    }
    Place(c->sourceTab, 0, -1);
    Place(c->destinationTab, 219, -1);
    Place(firstRule, 4, 18);
    Place(secondRule, 223, 18);
    return 0;
}

/* Reads the accepted panel into the job and the remembered state. Returns
 * nonzero when the choice may run. */
static int AcceptDiffPanel(const MessageService *messages, MorphDiffPanel *c, MorphDiffJob *job)
{
    job->sourcesAreRelative = GetControlValue(c->sourceTab) != 0 ? 1 : 0;
    job->useBaseShape = GetControlValue(c->baseShapeToggle) != 0 ? 1 : 0;
    StoreSettingsField(SETTINGS_DIFF_MASK, 18,
                       static_cast<uint32_t>(job->useBaseShape * 2 + job->sourcesAreRelative));

    int relative[8], absolute[7], destination[7];
    for (int k = 0; k < 8; ++k)
        relative[k] = GetPopupValue(c->relativeSourcePopups[k]);
    for (int k = 0; k < 7; ++k) {
        absolute[k] = GetPopupValue(c->absoluteSourcePopups[k]);
        destination[k] = GetPopupValue(c->destinationPopups[k]);
    }

    /* Every row of both source columns is remembered, whichever tab is shown.
     * A name that cannot be copied leaves its entry empty; the run is then
     * refused with "err" rather than run on a chain the user did not choose. */
    int copyFailed = 0;
    for (int k = 0; k < 8; ++k)
        copyFailed |= StoreDiffName(&MorphDiffMemory.relativeSourceNames[k],
                                    NameOfRow(job->relativeNames, job->relativeCount, relative[k]));
    for (int k = 0; k < 7; ++k)
        copyFailed |= StoreDiffName(&MorphDiffMemory.absoluteSourceNames[k],
                                    NameOfRow(job->absoluteNames, job->absoluteCount, absolute[k]));
    for (int k = 0; k < 7; ++k)
        copyFailed |= StoreDiffName(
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
    job->destCount = FilledRows(destination, 7);
    if (!job->sourcesAreRelative && !job->useBaseShape && job->destCount > 6)
        job->destCount = 6; /* the layout without the base shape shows 6 destination rows */

    if (job->sourceCount < 2 || job->destCount != job->sourceCount - 1) {
        messages->warning("Mismatch Src & Dest selection number", nullptr);
        return 0;
    }
    return 1;
}

int ShowMorphDiffPanel(GlobalLookupFunc global, const MessageService *messages, MorphDiffJob *job,
                       int mode)
{
    PanelServices *services =
        static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!services) {
        ReleaseDiffNameLists(job);
        return 0;
    }
    const char *title = mode == FromFirst ? MORPH_DIFF_FROM_FIRST_SERVER_NAME
                                          : MORPH_DIFF_SERVER_NAME;
    Panel *panel = services->create(title, nullptr);
    if (!panel) {
        ReleaseDiffNameLists(job);
        return 0;
    }

    MorphDiffPanel context = {};
    services->pluginLookup = global;
    services->pluginContext = &context;

    const uint32_t build = HostBuildNumber(global);
    CentrePanelPosition(&context.panelX, &context.panelY);
    context.relativeCount = job->relativeCount;
    context.absoluteCount = job->absoluteCount;
    context.allRelativeCount = job->allRelativeCount;
    context.mode = mode;

    /* Texts handed to the toolkit; they live until the panel is destroyed. */
    const char *const arrowLines[2] = {mode == FromFirst ? "->" : "]>", nullptr};
    const char *const sourceTabItems[3] = {PickText(&TextDiffAbsoluteTab, build),
                                           PickText(&TextDiffRelativeTab, build), nullptr};
    const char *const destinationTabItems[2] = {PickText(&TextDiffRelativeTab, build), nullptr};

    int result = 0;
    if (BuildDiffControls(services, panel, &context, job, build, arrowLines, sourceTabItems,
                          destinationTabItems) == 0) {
        int relative[8] = {0}, absolute[7] = {0}, destination[7] = {0};
        MapNamesToIndices(job->relativeNames, job->relativeCount,
                          MorphDiffMemory.relativeSourceNames, relative, 8);
        MapNamesToIndices(job->absoluteNames, job->absoluteCount,
                          MorphDiffMemory.absoluteSourceNames, absolute, 7);
        MapNamesToIndices(job->allRelativeNames, job->allRelativeCount,
                          MorphDiffMemory.destinationNames, destination, 7);

        /* Bit 18 the source tab, bit 19 the base shape, as AcceptDiffPanel stores them. */
        const uint32_t remembered = ReadSettingsField(SETTINGS_DIFF_MASK, 18);
        const uint32_t tabBit = remembered & 1u;
        const uint32_t baseShapeBit = remembered >> 1;
        SetControlValue(context.sourceTab, static_cast<int>(tabBit));
        SetControlValue(context.destinationTab, 0);
        SetControlValue(context.baseShapeToggle, static_cast<int>(baseShapeBit));
        for (int k = 0; k < 8; ++k)
            SetPopupValue(context.relativeSourcePopups[k], relative[k]);
        for (int k = 0; k < 7; ++k)
            SetPopupValue(context.absoluteSourcePopups[k], absolute[k]);
        for (int k = 0; k < 7; ++k)
            SetPopupValue(context.destinationPopups[k], destination[k]);

        SetHandler(context.sourceTab, OnDiffSourceTab, &context);
        SetHandler(context.baseShapeToggle, OnDiffBaseShapeToggle, &context);
        SetHandler(context.initSources, OnDiffInitButton, &context);
        SetHandler(context.initDestinations, OnDiffInitButton, &context);
        for (int k = 0; k < 7; ++k)
            SetHandler(context.relativeFills[k], OnDiffRelativeFill, &context);
        for (int k = 0; k < 6; ++k) {
            SetHandler(context.absoluteFills[k], OnDiffAbsoluteFill, &context);
            SetHandler(context.destinationFills[k], OnDiffDestinationFill, &context);
        }
        for (int k = 0; k < 8; ++k)
            SetHandler(context.relativeSourceResets[k], ResetPopupHandler,
                       context.relativeSourcePopups[k]);
        for (int k = 0; k < 7; ++k) {
            SetHandler(context.absoluteSourceResets[k], ResetPopupHandler,
                       context.absoluteSourcePopups[k]);
            SetHandler(context.destinationResets[k], ResetPopupHandler,
                       context.destinationPopups[k]);
        }

        if (tabBit == 0)
            OnDiffBaseShapeToggle(context.baseShapeToggle, &context);
        OnDiffSourceTab(context.sourceTab, &context);

        int height = PanelHeight;
        services->setAttribute(panel, PANEL_USERDATA, services);
        services->setAttribute(panel, PANEL_KEY_HANDLER,
                               reinterpret_cast<void *>(&OnDiffPanelKey));
        services->setAttribute(panel, PANEL_OPEN_HANDLER,
                               reinterpret_cast<void *>(&PlaceDiffPanelX));
        services->setAttribute(panel, PANEL_HEIGHT, &height);
        services->setAttribute(panel, PANEL_Y, &context.panelY);

        if (services->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL) != 0)
            result = AcceptDiffPanel(messages, &context, job);
    }
    /* A control the toolkit refused ends the run like a panel it could not create. */
    services->destroy(panel);
    services->pluginContext = nullptr;
    ReleaseDiffNameLists(job);
    return result;
}
