// The module descriptor, the only symbol the module file exports, and the
// server table through which the host registers the commands.
#include "platform/plugin.h"

#include "commands/apply/apply.h"
#include "commands/axis/mod_any_axis.h"
#include "commands/diff/diff.h"
#include "commands/transform/transform.h"
#include "commands/value/round.h"
#include "commands/value/set_abs_morph_val.h"
#include "frame/run.h"
#include "frame/settings.h"

#ifdef _WIN32
#define MODULE_EXPORT __declspec(dllexport)
#else
#define MODULE_EXPORT __attribute__((visibility("default")))
#endif

namespace {

void *StartModule(void)
{
    return reinterpret_cast<void *>(static_cast<uintptr_t>(4));
}

void ShutdownModule(void *serverData)
{
    (void)serverData;
    // The remembered map names are the module's own copies: release them
    // with the module, so that unloading leaks nothing.
    ReleaseApplyMemory();
    ReleaseMorphDiffMemory();
    SetRememberedMapName(nullptr);
}

// Every command's activation runs its driver between these two calls, so that
// the allocator and the desktop metrics know the run's lookup.
template <ActivateFunc Driver>
int Activate(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    BeginModuleRun(global);
    int result = Driver(version, global, local, serverData);
    EndModuleRun();
    return result;
}

const TagEntry CommandTags[] = {
    {"pnt", 0x00050000u},
    {"Kelvara", 0x00020000u},
    {nullptr, 0u},
};

// One row per command, in the order the host registers them.
const ServerRecord ServerTable[] = {
    {COMMAND_SEQUENCE_CLASS, APPLY_MORPHS_SERVER_NAME, Activate<ActivateApplyMorphs>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, MORPH_DIFF_SERVER_NAME, Activate<ActivateMorphDiff>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, MORPH_DIFF_FROM_FIRST_SERVER_NAME, Activate<ActivateMorphDiffFromFirst>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, SCALE_MORPH_SERVER_NAME, Activate<ActivateScaleMorph>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, ROTATE_MORPH_SERVER_NAME, Activate<ActivateRotateMorph>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, "SetAbsMorphVal", Activate<RunSetAbsMorphVal>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, ROUND_SERVER_NAME, Activate<RunRound>, CommandTags},
    {COMMAND_SEQUENCE_CLASS, MOD_ANY_AXIS_SERVER_NAME, Activate<RunModAnyAxis>, CommandTags},
    {nullptr, nullptr, nullptr, nullptr},
};

} // namespace

extern "C" MODULE_EXPORT const ModuleDescriptor _mod_descrip = {
    MODULE_SYNC_WORD, MODULE_INTERFACE_VERSION, MODULE_MACHINE_TYPE, 0u,
    StartModule,      ShutdownModule,           ServerTable,
};
