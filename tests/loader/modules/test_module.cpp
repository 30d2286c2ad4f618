// A tiny module for the loader's tests. The descriptor it exports is chosen
// at build time (TEST_MODULE_KIND): a sound one, or one with a single fault.
#include <stdint.h>

#include "platform/plugin.h"

#ifdef _WIN32
#define TEST_EXPORT __declspec(dllexport)
#else
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

#define KIND_GOOD 0
#define KIND_BAD_SYNC 1
#define KIND_BAD_VERSION 2
#define KIND_BAD_MACHINE 3
#define KIND_NULL_SERVERS 4
#define KIND_NULL_STARTUP 5
#define KIND_STARTUP_FAILS 6
#define KIND_NO_DESCRIPTOR 7

namespace {

// Static data with an initial value: a fresh load must start it anew.
int runs = 0;

void *Startup(void)
{
#if TEST_MODULE_KIND == KIND_STARTUP_FAILS
    return nullptr;
#else
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
#endif
}

void Shutdown(void *serverData)
{
    (void)serverData;
}

// Shows the number of runs since the module was loaded as an info message.
int CountRuns(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)local;
    (void)serverData;
    const MessageService *messages =
        static_cast<const MessageService *>(global(SERVICE_MESSAGES, GLOBAL_USE_TRANSIENT));
    if (!messages)
        return ACTIVATE_BAD_HOST;
    ++runs;
    char text[16];
    int n = 0;
    char digits[16];
    for (int value = runs; value > 0 && n < 15; value /= 10)
        digits[n++] = static_cast<char>('0' + value % 10);
    for (int i = 0; i < n; ++i)
        text[i] = digits[n - 1 - i];
    text[n] = '\0';
    messages->info(text, nullptr);
    return ACTIVATE_OK;
}

// Returns whatever version it was given, to show what the host passes.
int EchoVersion(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)global;
    (void)serverData;
    return local ? version : -1;
}

// Commands that break the host's contract, one way each, so that the tests
// can see the host catch them. Each first moves point 0 of the mesh.

// The identifier of the first point the edit's scan presents (edits hand
// out identifiers of their own).
int TakeFirstPoint(void *data, const PointRecord *point)
{
    *static_cast<PointId *>(data) = point->id;
    return SCAN_STOP;
}

PointId FirstPoint(MeshEdit *edit)
{
    PointId first = nullptr;
    edit->pointScan(edit->state, TakeFirstPoint, &first, EDIT_LAYERS_FOREGROUND);
    return first;
}

MeshEdit *BeginMovingFirstPoint(void *local)
{
    CommandContext *context = static_cast<CommandContext *>(local);
    MeshEdit *edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!edit)
        return nullptr;
    const double away[3] = {100, 200, 300};
    edit->movePoint(edit->state, FirstPoint(edit), away);
    return edit;
}

int LeaveEditOpen(int, GlobalLookupFunc, void *local, void *)
{
    return BeginMovingFirstPoint(local) ? ACTIVATE_OK : ACTIVATE_BAD_HOST;
}

int EndEditTwice(int, GlobalLookupFunc, void *local, void *)
{
    MeshEdit *edit = BeginMovingFirstPoint(local);
    if (!edit)
        return ACTIVATE_BAD_HOST;
    edit->done(edit->state, EDIT_DISCARD, 0);
    edit->done(edit->state, EDIT_KEEP, 0);
    return ACTIVATE_OK;
}

int UseEditAfterEnd(int, GlobalLookupFunc, void *local, void *)
{
    MeshEdit *edit = BeginMovingFirstPoint(local);
    if (!edit)
        return ACTIVATE_BAD_HOST;
    PointId first = FirstPoint(edit);
    edit->done(edit->state, EDIT_DISCARD, 0);
    double position[3];
    edit->pointPosition(edit->state, first, position);
    return ACTIVATE_OK;
}

int LeaveUndoOpen(int, GlobalLookupFunc, void *local, void *)
{
    CommandContext *context = static_cast<CommandContext *>(local);
    context->undoBegin(context->data);
    MeshEdit *edit = BeginMovingFirstPoint(local);
    if (!edit)
        return ACTIVATE_BAD_HOST;
    edit->done(edit->state, EDIT_DISCARD, 0);
    return ACTIVATE_OK;
}

int LeavePanel(int, GlobalLookupFunc global, void *, void *)
{
    PanelServices *panels = static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!panels)
        return ACTIVATE_BAD_HOST;
    Panel *panel = panels->create("Left", nullptr);
    if (panel)
        panels->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL);
    return ACTIVATE_OK;
}

int LeaveForm(int, GlobalLookupFunc global, void *, void *)
{
    XPanelServices *forms = static_cast<XPanelServices *>(global(SERVICE_XPANELS, GLOBAL_USE_TRANSIENT));
    if (!forms)
        return ACTIVATE_BAD_HOST;
    const XPanelEntry controls[] = {{XPANEL_FIRST_ID, "on", XTYPE_BOOLEAN}, {0, nullptr, nullptr}};
    XPanel *panel = forms->create(XPANEL_FORM, controls);
    if (panel)
        forms->post(panel);
    return ACTIVATE_OK;
}

const TagEntry Tags[] = {{"pnt", 0x00050000u}, {"Test", 0x00020000u}, {nullptr, 0u}};

const ServerRecord Servers[] = {
    {COMMAND_SEQUENCE_CLASS, "CountRuns", CountRuns, Tags},
    {"OtherClass", "EchoVersion", EchoVersion, nullptr},
    {COMMAND_SEQUENCE_CLASS, "LeaveEditOpen", LeaveEditOpen, Tags},
    {COMMAND_SEQUENCE_CLASS, "EndEditTwice", EndEditTwice, Tags},
    {COMMAND_SEQUENCE_CLASS, "UseEditAfterEnd", UseEditAfterEnd, Tags},
    {COMMAND_SEQUENCE_CLASS, "LeaveUndoOpen", LeaveUndoOpen, Tags},
    {COMMAND_SEQUENCE_CLASS, "LeavePanel", LeavePanel, Tags},
    {COMMAND_SEQUENCE_CLASS, "LeaveForm", LeaveForm, Tags},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

#if TEST_MODULE_KIND == KIND_NO_DESCRIPTOR
// Exports something else, but not the descriptor.
extern "C" TEST_EXPORT const ServerRecord *some_other_symbol(void);
extern "C" TEST_EXPORT const ServerRecord *some_other_symbol(void)
{
    return Startup() && (Shutdown(nullptr), true) ? Servers : nullptr;
}
#else
extern "C" TEST_EXPORT const ModuleDescriptor _mod_descrip = {
    TEST_MODULE_KIND == KIND_BAD_SYNC ? 0x19941204u : MODULE_SYNC_WORD,
    TEST_MODULE_KIND == KIND_BAD_VERSION ? 2u : MODULE_INTERFACE_VERSION,
    TEST_MODULE_KIND == KIND_BAD_MACHINE ? 0x14Cu : MODULE_MACHINE_TYPE,
    0u,
    TEST_MODULE_KIND == KIND_NULL_STARTUP ? nullptr : Startup,
    Shutdown,
    TEST_MODULE_KIND == KIND_NULL_SERVERS ? nullptr : Servers,
};
#endif
