// The edit's scans and counts of the foreground points, and the listing order of the listing edits.
#include <algorithm>
#include <vector>

#include "host/edit/edit_helpers.h"

namespace host {
namespace edits {

// The foreground and selection marks of an edit's points, read straight from
// their arrays by loops that call nothing in between (so nothing moves them).
struct PointMarks {
    const uint32_t *pointLayer;
    const uint8_t *foregroundLayer;
    std::size_t layers;
    const uint8_t *selected;
    std::size_t selectedSize;

    explicit PointMarks(const EditState *edit)
        : pointLayer(edit->object->pointLayer.data()), foregroundLayer(edit->foregroundLayer.data()),
          layers(edit->foregroundLayer.size()), selected(edit->impl->host.state().selected.data()),
          selectedSize(edit->impl->host.state().selected.size())
    {
    }
    bool foreground(std::size_t index) const
    {
        uint32_t layer = pointLayer[index];
        return layer < layers && foregroundLayer[layer];
    }
    bool isSelected(std::size_t index) const { return index < selectedSize && selected[index]; }
};

// Every point of the object lies in a foreground layer: every layer is in
// the foreground and every point names one of them.
bool FindEveryPointForeground(const EditState *edit)
{
    for (uint8_t inForeground : edit->foregroundLayer)
        if (!inForeground)
            return false;
    // Every layer index is at most the bitwise or of them all.
    uint32_t any = 0;
    for (uint32_t layer : edit->object->pointLayer)
        any |= layer;
    if (any < edit->foregroundLayer.size())
        return true;
    for (uint32_t layer : edit->object->pointLayer)
        if (layer >= edit->foregroundLayer.size())
            return false;
    return true;
}

// The same, found once per edit: neither the points' layers nor the edit's
// foreground layers change while it is open.
bool EveryPointForeground(EditState *edit)
{
    if (edit->everyPointForeground < 0)
        edit->everyPointForeground = FindEveryPointForeground(edit) ? 1 : 0;
    return edit->everyPointForeground == 1;
}

// Number of nonzero bytes among the first n of `marks`. Counted in blocks
// small enough for a one-byte count, which the compiler keeps in vector
// lanes of one byte each (many marks per instruction).
std::size_t CountNonZero(const uint8_t *marks, std::size_t n)
{
    constexpr std::size_t BLOCK = 240; // below 256, and a multiple of the vector widths
    std::size_t count = 0;
    for (std::size_t i = 0; i < n; i += BLOCK) {
        const std::size_t end = std::min(n, i + BLOCK);
        uint8_t inBlock = 0;
        for (std::size_t k = i; k < end; ++k)
            inBlock = static_cast<uint8_t>(inBlock + (marks[k] != 0));
        count += inBlock;
    }
    return count;
}

// Foreground points, and of them the selected ones.
void CountPoints(EditState *edit, std::size_t &foreground, std::size_t &selected)
{
    PointMarks marks(edit);
    std::size_t n = edit->object->pointCount();
    foreground = selected = 0;
    if (EveryPointForeground(edit)) {
        foreground = n;
        selected = CountNonZero(marks.selected, std::min(n, marks.selectedSize));
        return;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks.foreground(i))
            continue;
        ++foreground;
        selected += marks.isSelected(i) ? 1 : 0;
    }
}

void KnowCounts(EditState *edit)
{
    if (edit->countsKnown)
        return;
    edit->countsKnown = true;
    std::size_t foreground, selected;
    CountPoints(edit, foreground, selected);
    edit->foregroundCount = static_cast<int>(foreground);
    edit->selectedCount = static_cast<int>(selected);
}

// Fills the listing order, the `selected` selected points first; false when
// the selection no longer has that many selected points.
bool FillListingOrder(EditState *edit, std::size_t selected)
{
    uint32_t *order = edit->listingOrder.data();
    std::size_t foreground = edit->listingOrder.size();
    std::size_t nextSelected = 0, nextOther = selected;
    PointMarks marks(edit);
    std::size_t n = edit->object->pointCount();
    if (foreground == n && selected == n && marks.selectedSize >= n) {
        // Every point is in the foreground and was selected: when it still
        // is, the order is the object's.
        if (CountNonZero(marks.selected, n) == n) {
            for (std::size_t i = 0; i < n; ++i)
                order[i] = static_cast<uint32_t>(i);
            return true;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!marks.foreground(i))
            continue;
        if (marks.isSelected(i)) {
            if (nextSelected == selected)
                return false;
            order[nextSelected++] = static_cast<uint32_t>(i);
        } else {
            if (nextOther == foreground)
                return false;
            order[nextOther++] = static_cast<uint32_t>(i);
        }
    }
    return nextSelected == selected;
}

void BuildListingOrder(EditState *edit)
{
    if (edit->orderBuilt)
        return;
    edit->orderBuilt = true;
    // The counts the edit already knows give the split; if the selection
    // changed since they were taken (a command run during the edit), the
    // points are counted again.
    KnowCounts(edit);
    std::size_t foreground = static_cast<std::size_t>(edit->foregroundCount);
    std::size_t selected = static_cast<std::size_t>(edit->selectedCount);
    edit->listingOrder.resize(foreground);
    if (!FillListingOrder(edit, selected)) {
        CountPoints(edit, foreground, selected);
        edit->listingOrder.resize(foreground);
        FillListingOrder(edit, selected);
    }
}

// Calls `visit(index)` for each foreground point in the edit's order; stops
// when it returns false.
// A scan ends early when its callback ends the edit, which then has no
// points to present; the listing order stays until the last scan is over.
template <typename Visit> void ForEachPoint(EditState *edit, Visit visit)
{
    ++edit->scans;
    if (edit->listingFirst) {
        BuildListingOrder(edit);
        const uint32_t *order = edit->listingOrder.data();
        std::size_t count = edit->listingOrder.size();
        for (std::size_t k = 0; k < count && !edit->ended; ++k)
            if (!visit(static_cast<std::size_t>(order[k])))
                break;
    } else if (EveryPointForeground(edit)) {
        for (std::size_t i = 0; i < edit->points && !edit->ended; ++i)
            if (!visit(i))
                break;
    } else {
        for (std::size_t i = 0; i < edit->points && !edit->ended; ++i)
            if (Foreground(edit, i) && !visit(i))
                break;
    }
    if (--edit->scans == 0 && edit->ended)
        std::vector<uint32_t>().swap(edit->listingOrder);
}

void FillRecord(EditState *edit, std::size_t index, PointRecord &record)
{
    const Object &object = *edit->object;
    record.id = IdOf(edit, index);
    uint32_t layer = object.pointLayer[index];
    record.layer = layer < object.layers.size() ? const_cast<Layer *>(&object.layers[layer]) : nullptr;
    record.flags = Selected(edit, index) ? POINT_FLAG_SELECTED : 0u;
    record.reserved = 0;
    for (int k = 0; k < 3; ++k)
        record.position[k] = static_cast<double>(object.positions[3 * index + k]);
}

// The commands count and scan the foreground layers only (layer code 1),
// counting all points or the selected ones: any other argument is a fault of
// the module, answered with nothing, so that a command passing a wrong code
// fails its tests instead of being answered as if it had passed the right one.
static bool ForegroundLayerCode(EditState *edit, int layerCode, const char *operation)
{
    if (HOST_LIKELY(layerCode == EDIT_LAYERS_FOREGROUND))
        return true;
    ReportBadArgument(*edit->impl, operation, "layer code", layerCode);
    return false;
}

int EditPointCount(void *state, int layerCode, int mode)
{
    EditState *edit = Edit(state);
    if (!Usable(edit, "pointCount") || !ForegroundLayerCode(edit, layerCode, "pointCount"))
        return 0;
    if (mode != EDIT_COUNT_SELECTED && mode != EDIT_COUNT_ALL) {
        ReportBadArgument(*edit->impl, "pointCount", "count mode", mode);
        return 0;
    }
    KnowCounts(edit);
    return mode == EDIT_COUNT_SELECTED ? edit->selectedCount : edit->foregroundCount;
}

int EditPointScan(void *state, PointScanFunc scan, void *data, int layerCode)
{
    EditState *edit = Edit(state);
    if (!Usable(edit, "pointScan") || !scan || !ForegroundLayerCode(edit, layerCode, "pointScan"))
        return 0;
    ++edit->roads.pointScans;
    int result = 0;
    PointRecord record{};
    ForEachPoint(edit, [&](std::size_t index) {
        FillRecord(edit, index, record);
        result = scan(data, &record);
        return result == SCAN_CONTINUE;
    });
    return result;
}

int EditFastPointScan(void *state, FastPointScanFunc scan, void *data, int layerCode, int selectedOnly)
{
    EditState *edit = Edit(state);
    if (!Offered(edit, LAST_BUILD_WITHOUT_FAST_SCANS, OFFER_FAST_SCAN, "fastPointScan") || !scan ||
        !ForegroundLayerCode(edit, layerCode, "fastPointScan"))
        return 0;
    ++edit->roads.fastScans;
    edit->roads.selectedOnlyScans += selectedOnly ? 1 : 0;
    int result = 0;
    // The selection may change during the scan (a command run from the
    // callback), so its marks are read through the state each time.
    const std::vector<uint8_t> &selected = edit->impl->host.state().selected;
    ForEachPoint(edit, [&](std::size_t index) {
        if (selectedOnly && !(index < selected.size() && selected[index]))
            return true;
        result = scan(data, IdOf(edit, index));
        return result != SCAN_STOP;
    });
    return result;
}

} // namespace edits
} // namespace host
