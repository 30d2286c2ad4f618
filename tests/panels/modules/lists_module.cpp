// A tiny module for the toolkit's tests: each command shows a control panel
// whose popup items and button label the module allocated, and releases them
// at a different moment. Only "ReleaseAfterDestroy" keeps the toolkit's rule.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "platform/plugin.h"

#ifdef _WIN32
#define TEST_EXPORT __declspec(dllexport)
#else
// On ELF builds the descriptor must stay visible to the loader's symbol lookup even when the
// module is compiled with hidden visibility.
#define TEST_EXPORT __attribute__((visibility("default")))
#endif

namespace {

enum Release { AfterDestroy, BeforeOpen, BeforeDestroy, LabelBeforeDraw };

// Returns a heap copy the caller must free, or null when malloc fails. The size counts the
// terminating zero, so "I" takes 2 bytes.
char *Copy(const char *text)
{
    const size_t n = strlen(text) + 1;
    char *copy = static_cast<char *>(malloc(n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

struct Lists {
    const char **items; // "-- None --", "m1", null
    char *label;        // "I"
};

// On false one of the two blocks may still be allocated, so the caller passes the struct to Free
// either way. Only the array and the label are on the heap; the item texts are literals and are
// not freed.
bool Make(Lists &lists)
{
    lists.items = static_cast<const char **>(malloc(3 * sizeof(const char *)));
    lists.label = Copy("I");
    if (!lists.items || !lists.label)
        return false;
    lists.items[0] = "-- None --";
    lists.items[1] = "m1";
    lists.items[2] = nullptr;
    return true;
}

// Nulling both pointers makes a second call harmless, since free ignores null. Show relies on
// this: it calls Free again at the end whatever was released earlier.
void Free(Lists &lists)
{
    free(lists.items);
    free(lists.label);
    lists.items = nullptr;
    lists.label = nullptr;
}

// Builds the same panel for each command; only the moment of release differs. A failed allocation
// or panel creation still returns ACTIVATE_OK, and only an absent panel service gives
// ACTIVATE_BAD_HOST.
int Show(GlobalLookupFunc global, Release release)
{
    PanelServices *panels = static_cast<PanelServices *>(global(SERVICE_PANELS, GLOBAL_USE_TRANSIENT));
    if (!panels)
        return ACTIVATE_BAD_HOST;
    Lists lists = {};
    if (!Make(lists)) {
        Free(lists);
        return ACTIVATE_OK;
    }
    Panel *panel = panels->create("Lists", nullptr);
    if (!panel) {
        Free(lists);
        return ACTIVATE_OK;
    }
    PanelDescriptor choice = {};
    choice.type = DESCRIPTOR_CHOICE;
    choice.fields.choice.items = lists.items;
    choice.fields.choice.widthOrOrientation = 100;
    PanelControl *popup = panels->addControl(panel, CONTROL_POPUP, &choice, "");
    PanelDescriptor area = {};
    area.type = DESCRIPTOR_AREA;
    area.fields.area.width = 16;
    PanelControl *button = panels->addControl(panel, CONTROL_BUTTON, &area, lists.label);
    // If either control is refused the panel is not opened, but the destroy and the final Free
    // still run.
    if (popup && button) {
        if (release == BeforeOpen)
            Free(lists);
        if (release == LabelBeforeDraw) {
            free(lists.label);
            lists.label = nullptr;
            button->draw(button, DRAW_RENDER);
        }
        panels->open(panel, PANEL_OPEN_MODAL | PANEL_OPEN_CANCEL);
        if (release == BeforeDestroy)
            Free(lists);
    }
    panels->destroy(panel);
    // For AfterDestroy this is the one release; for LabelBeforeDraw it frees just the items, the
    // label being null by then.
    Free(lists);
    return ACTIVATE_OK;
}

int ReleaseAfterDestroy(int, GlobalLookupFunc global, void *, void *) { return Show(global, AfterDestroy); }
int ReleaseBeforeOpen(int, GlobalLookupFunc global, void *, void *) { return Show(global, BeforeOpen); }
int ReleaseBeforeDestroy(int, GlobalLookupFunc global, void *, void *) { return Show(global, BeforeDestroy); }
int ReleaseLabelBeforeDraw(int, GlobalLookupFunc global, void *, void *) { return Show(global, LabelBeforeDraw); }

void *Startup(void) { return reinterpret_cast<void *>(static_cast<uintptr_t>(4)); }
void Shutdown(void *) {}

const TagEntry Tags[] = {{"Test", 0x00020000u}, {nullptr, 0u}};

const ServerRecord Servers[] = {
    {COMMAND_SEQUENCE_CLASS, "ReleaseAfterDestroy", ReleaseAfterDestroy, Tags},
    {COMMAND_SEQUENCE_CLASS, "ReleaseBeforeOpen", ReleaseBeforeOpen, Tags},
    {COMMAND_SEQUENCE_CLASS, "ReleaseBeforeDestroy", ReleaseBeforeDestroy, Tags},
    {COMMAND_SEQUENCE_CLASS, "ReleaseLabelBeforeDraw", ReleaseLabelBeforeDraw, Tags},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

// The extern "C" also gives this const object external linkage, which a const at namespace scope
// would otherwise lack.
extern "C" TEST_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_WORD, MODULE_INTERFACE_VERSION, MODULE_MACHINE_TYPE, 0u, Startup, Shutdown, Servers,
};
