// RozezEredaDaror's run: the map list, the panel, then one edit that rounds
// the chosen components of every selected point's value in the chosen maps.
#include <math.h>
#include <stdio.h>

#include "commands/value/round.h"
#include "frame/allocator.h"
#include "frame/host_services.h"
#include "frame/lists.h"
#include "frame/points.h"
#include "frame/settings.h"

const char *const DigitLabels[9] = {
    "<1>23. 456. 789", "1<2>3. 456. 789", "12<3>. 456. 789",
    "123. <4>56. 789", "123. 4<5>6. 789", "123. 45<6>. 789",
    "123. 456. <7>89", "123. 456. 7<8>9", "123. 456. 78<9>",
};

namespace {

// The report's text into `text` of `size` bytes; the length it needs.
int FormatRoundReport(char *text, size_t size, const RoundJob *job)
{
    const char *label = DigitLabels[job->digit];
    if (job->allMaps == 1)
        return snprintf(text, size, "MORPH [ %d maps ]: Round n. %s", static_cast<int>(job->mapCount), label);
    return snprintf(text, size, "MORPH [ %s ]: Round n. %s", RememberedMapName ? RememberedMapName : "", label);
}

} // namespace

void ReportRound(const MessageService *messages, const RoundJob *job)
{
    // A fixed buffer holds every report but one naming a very long map, which
    // gets a buffer of its size. Should that memory fail, the report (the edit
    // is kept by then) is shown with the name cut short rather than not at all.
    char text[512];
    const int needed = FormatRoundReport(text, sizeof text, job);
    if (needed >= static_cast<int>(sizeof text)) {
        char *whole = static_cast<char *>(ModuleAlloc(static_cast<size_t>(needed) + 1));
        if (whole) {
            FormatRoundReport(whole, static_cast<size_t>(needed) + 1, job);
            messages->info(whole, nullptr);
            ModuleFree(whole);
            return;
        }
    }
    messages->info(text, nullptr);
}

namespace {

void **PointerList(const char **list) { return static_cast<void **>(static_cast<void *>(list)); }

// Rounds the chosen axes of every collected point's value in one map.
void RoundMap(const RoundJob *job, const char *name, int collected, uint32_t axes)
{
    MeshEdit *edit = job->edit;
    // A listed map the edit does not know holds no values to round.
    if (!name || !edit->selectMapForRead(edit->state, nullptr, MAP_TYPE_MORF, name))
        return;
    for (int p = 0; p < collected; ++p) {
        float v[MORPH_DIMENSION];
        if (!edit->readMapValue(edit->state, job->points[p], v))
            continue;
        for (int c = 0; c < MORPH_DIMENSION; ++c)
            if (axes & (1u << c))
                v[c] = RoundComponent(v[c], job->scale, job->unscale);
        edit->setMapValue(edit->state, job->points[p], MAP_TYPE_MORF, name, MORPH_DIMENSION, v);
    }
}

} // namespace

int RunRound(int version, GlobalLookupFunc global, void *local, void *serverData)
{
    (void)version;
    (void)serverData;
    const CommandContext *context = static_cast<const CommandContext *>(local);

    HostServices services;
    if (FetchHostServices(global, &services) != 0)
        return ACTIVATE_BAD_HOST;

    RoundJob job = {};
    job.mapNames = ListMorphMaps(&services, RememberedMapName, &job.mapCount, &job.mapIndex);
    if (!job.mapNames)
        return ACTIVATE_OK; // "Not found VMap" or "err" was shown

    if (ShowRoundPanel(global, services.messages, &job) == 0) {
        FreeList(PointerList(job.mapNames));
        return ACTIVATE_OK;
    }

    // The axes are read back from what the panel stored.
    const uint32_t axes = SettingsWord & 7u;
    if (axes == 0) {
        services.messages->warning("Not selected Axis", nullptr);
        FreeList(PointerList(job.mapNames));
        return ACTIVATE_OK;
    }

    job.edit = context->beginEdit(context->data, 0, 0, EDIT_SELECT_USER);
    if (!job.edit) {
        FreeList(PointerList(job.mapNames));
        return ACTIVATE_BAD_HOST;
    }
    MeshEdit *edit = job.edit;
    const int counted = edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED);
    job.pointCount = counted > 0 ? counted : 0;
    job.points = reinterpret_cast<PointId *>(AllocList(services.messages, job.pointCount));
    if (!job.points) {
        edit->done(edit->state, EDIT_DISCARD, 0); // "err" was shown
        FreeList(PointerList(job.mapNames));
        return ACTIVATE_OK;
    }
    const int collected = CollectSelectedPoints(edit, job.points, job.pointCount, HostBuildNumber(global));

    job.scale = pow(10.0, job.digit);
    job.unscale = pow(0.1, job.digit);
    const int first = job.allMaps == 1 ? 0 : job.mapIndex;
    const int end = job.allMaps == 1 ? job.mapCount : job.mapIndex + 1;
    for (int j = first; j < end; ++j)
        RoundMap(&job, job.mapNames[j], collected, axes);

    edit->done(edit->state, EDIT_KEEP, 0);
    ReportRound(services.messages, &job);
    FreeList(reinterpret_cast<void **>(job.points));
    FreeList(PointerList(job.mapNames));
    return ACTIVATE_OK;
}
