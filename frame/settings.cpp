// Remembered settings: module-wide data with their initial values, so that
// every load of the module starts from them.
#include "frame/settings.h"

#include <string.h>

#include "frame/allocator.h"

uint32_t SettingsWord = SETTINGS_WORD_INITIAL;
char *RememberedMapName = nullptr;

void StoreSettingsField(uint32_t mask, int shift, uint32_t field)
{
    SettingsWord = (SettingsWord & ~mask) | ((field << shift) & mask);
}

uint32_t ReadSettingsField(uint32_t mask, int shift)
{
    return (SettingsWord & mask) >> shift;
}

int SetRememberedMapName(const char *name)
{
    char *copy = nullptr;
    if (name) {
        copy = ModuleCopyTextKept(name);
        if (!copy)
            return 1; // the old name stays remembered
    }
    ModuleFree(RememberedMapName);
    RememberedMapName = copy;
    return 0;
}

uint32_t HostBuildNumber(GlobalLookupFunc global)
{
    return PRODUCT_INFO_BUILD(global(SERVICE_PRODUCT_INFO, GLOBAL_USE_TRANSIENT));
}

int StoreRememberedName(char **entry, const char *name)
{
    if (name && *entry && strcmp(*entry, name) == 0)
        return 0; // the same choice again: keep the copy we have
    ModuleFree(*entry);
    *entry = nullptr;
    if (!name)
        return 0;
    *entry = ModuleCopyTextKept(name);
    return *entry ? 0 : 1;
}
