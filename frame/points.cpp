// Collecting the points of a mesh edit, by the scan the host build offers.
#include "frame/points.h"

#include "frame/settings.h"

namespace {

// State of one collection, handed to the scan callbacks through their void pointer; it lives on
// the stack of Collect for the length of the scan.
struct Collector {
    PointId *points;
    int capacity;
    int stored;
    bool selectedOnly; // for the older scan, which visits every point
};

// Points beyond the capacity are dropped without a sign: with room for 2 and 3 points visited,
// stored ends at 2, so a result equal to the capacity may be incomplete.
void Store(Collector *collector, PointId point)
{
    if (collector->stored < collector->capacity)
        collector->points[collector->stored++] = point;
}

// Does not look at selectedOnly, since Collect passes that choice to the fast scan itself.
int CollectFromFastScan(void *data, PointId point)
{
    Store(static_cast<Collector *>(data), point);
    return SCAN_CONTINUE;
}

int CollectFromPointScan(void *data, const PointRecord *point)
{
    Collector *collector = static_cast<Collector *>(data);
    if (!collector->selectedOnly || (point->flags & POINT_FLAG_SELECTED))
        Store(collector, point->id);
    return SCAN_CONTINUE;
}

int Collect(MeshEdit *edit, PointId *points, int capacity, uint32_t hostBuild, bool selectedOnly)
{
    Collector collector = {points, capacity, 0, selectedOnly};
    // Strictly above the threshold: build 997 still takes the older scan, 998 the fast one.
    if (hostBuild > BUILD_FAST_SCANS_ABOVE)
        edit->fastPointScan(edit->state, CollectFromFastScan, &collector, EDIT_LAYERS_FOREGROUND,
                            selectedOnly ? 1 : 0);
    else
        edit->pointScan(edit->state, CollectFromPointScan, &collector, EDIT_LAYERS_FOREGROUND);
    return collector.stored;
}

} // namespace

int CollectAllPoints(MeshEdit *edit, PointId *points, int capacity, uint32_t hostBuild)
{
    return Collect(edit, points, capacity, hostBuild, false);
}

int CollectSelectedPoints(MeshEdit *edit, PointId *points, int capacity, uint32_t hostBuild)
{
    return Collect(edit, points, capacity, hostBuild, true);
}
