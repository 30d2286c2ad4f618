// Null-ended pointer lists, name lookups in them, and the lists of morph maps
// that the panels offer.
#include "frame/lists.h"

#include <string.h>

#include "frame/allocator.h"

// Allocates pointer arrays closed by a null slot, searches them by name and fills them with the
// map names the host reports. A list made here owns its slots and not the texts they point to, so
// freeing it leaves the names alone. Slots before the last are not cleared: a caller fills them,
// or closes the list earlier, before walking it.
void **AllocListSilent(int n)
{
    if (n < 0)
        return nullptr;
    void **list = static_cast<void **>(ModuleAlloc((static_cast<size_t>(n) + 1) * sizeof(void *)));
    if (list)
        list[n] = nullptr;
    return list;
}

// A count of 0 still gives a real list of one null slot, so null means a negative count or failed
// memory, never an empty list.
void **AllocList(const MessageService *messages, int n)
{
    void **list = AllocListSilent(n);
    if (!list && messages)
        messages->error("err", nullptr);
    return list;
}

void FreeList(void **list)
{
    ModuleFree(list);
}

// Since 0 also stands for "not found", the result suits a preselection but cannot tell whether the
// name is present. Of equal names the first wins.
int IndexOfName(const char *const *list, const char *name)
{
    if (!list || !name)
        return 0;
    for (int i = 0; list[i]; ++i)
        if (strcmp(list[i], name) == 0)
            return i;
    return 0;
}

// Callers set the indices beforehand. With entries "-- None --", "A", "B", a count of 2 and the
// names "B", null, "C", the indices become 2, 0 and unchanged.
void MapNamesToIndices(const char *const *list, int count, const char *const *names, int *indices,
                       int n)
{
    for (int i = 0; i < n; ++i) {
        if (!names[i]) {
            indices[i] = 0;
            continue;
        }
        // Entry 0 holds the callers' "-- None --" and is never compared.
        for (int j = 1; j <= count; ++j) {
            if (list[j] && strcmp(list[j], names[i]) == 0) {
                indices[i] = j;
                break;
            }
        }
    }
}

// The caller frees the list with FreeList. On failure the count is 0 and the index is left
// unwritten.
const char **ListMorphMaps(const HostServices *services, const char *rememberedName, int *count,
                           int *index)
{
    *count = 0;
    int n = services->sceneObjects->mapCount(MAP_TYPE_MORF);
    if (n <= 0) {
        services->messages->warning("Not found VMap", nullptr);
        return nullptr;
    }
    const char **list = static_cast<const char **>(static_cast<void *>(AllocListSilent(n)));
    if (!list) {
        services->messages->error("err", nullptr);
        return nullptr;
    }
    for (int i = 0; i < n; ++i)
        list[i] = services->sceneObjects->mapName(MAP_TYPE_MORF, i);

    // The current morph map wins when it is a relative one; otherwise the
    // name remembered from the last accepted panel.
    uint32_t type = 0;
    const char *current = services->stateQuery->vmap(STATE_VMAP_MORPH, &type);
    int chosen;
    if (current && type == MAP_TYPE_MORF)
        chosen = IndexOfName(list, current);
    else if (rememberedName)
        chosen = IndexOfName(list, rememberedName);
    else
        chosen = 0;

    *count = n;
    *index = chosen;
    return list;
}

// The out array needs room for start + mapCount + 1 entries, in case every map holds a value. With
// start 1 and two matching maps, slots 1 and 2 are filled, slot 3 is null and 2 is returned.
int ListMapsOnPoints(const SceneObjectsService *sceneObjects, MeshEdit *edit,
                     const PointId *points, int pointCount, const char **out, uint32_t type,
                     int mapCount, int start)
{
    int k = start;
    float value[MORPH_DIMENSION];
    for (int i = 0; i < mapCount; ++i) {
        const char *name = sceneObjects->mapName(type, i);
        if (!name)
            continue;
        // A map the edit does not know holds nothing on its points.
        if (!edit->selectMapForRead(edit->state, nullptr, type, name))
            continue;
        // The read names no map and uses the one selected above. The first value found settles it,
        // so a map is listed once.
        for (int p = 0; p < pointCount; ++p) {
            if (edit->readMapValue(edit->state, points[p], value)) {
                out[k++] = name;
                break;
            }
        }
    }
    out[k] = nullptr;
    return k - start;
}

const char **AllocNameListSilent(int n)
{
    return static_cast<const char **>(static_cast<void *>(AllocListSilent(n)));
}

void FreeNameList(const char **list)
{
    FreeList(static_cast<void **>(static_cast<void *>(list)));
}
