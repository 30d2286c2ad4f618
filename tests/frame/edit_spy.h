// A command context that stands between the module and the host's own: every
// mesh edit it begins is the host's, with each operation logged before it is
// passed on, so that a test sees which scans and writes a build gate chose.
// One spy at a time.
//
//     EditSpy spy(h.commandContext());
//     server->activate(3, h.globalLookup(), &spy.context, nullptr);
//     spy.calls: {"begin 1", "fastPointScan selected", "setMapValue SPOT pose 3", "done 0"}
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/plugin.h"

struct EditSpy {
    CommandContext context{};      // hand this to the module
    std::vector<std::string> calls; // one entry per edit operation, in order
    std::vector<std::array<float, 3>> values; // every map value the module gave, in order
    int moves = 0;                 // movePoint calls seen (not logged in calls)

    explicit EditSpy(const CommandContext *hostContext) : host_(hostContext)
    {
        context = *hostContext;
        context.beginEdit = BeginEdit;
        current_ = this;
    }
    ~EditSpy() { current_ = nullptr; }
    EditSpy(const EditSpy &) = delete;
    EditSpy &operator=(const EditSpy &) = delete;

    // How many logged calls equal `call`.
    int count(const std::string &call) const
    {
        int n = 0;
        for (const std::string &c : calls)
            n += c == call;
        return n;
    }

private:
    const CommandContext *host_;
    MeshEdit inner_{};                  // the host's edit in progress
    std::vector<std::unique_ptr<MeshEdit>> edits_; // what the module was given, one per edit
    static inline EditSpy *current_ = nullptr;

    static EditSpy &Spy() { return *current_; }
    static const MeshEdit &Inner() { return current_->inner_; }
    static void Log(const std::string &call) { current_->calls.push_back(call); }
    static std::string TypeName(uint32_t type)
    {
        return type == MAP_TYPE_SPOT ? "SPOT" : type == MAP_TYPE_MORF ? "MORF" : std::to_string(type);
    }

    static MeshEdit *BeginEdit(void *data, int pointBuffer, int polygonBuffer, int selectionCode)
    {
        Log("begin " + std::to_string(selectionCode));
        MeshEdit *edit = Spy().host_->beginEdit(data, pointBuffer, polygonBuffer, selectionCode);
        if (!edit)
            return nullptr;
        Spy().inner_ = *edit;
        MeshEdit wrapped = *edit;
        wrapped.done = Done;
        wrapped.pointScan = PointScan;
        wrapped.fastPointScan = FastPointScan;
        wrapped.pointInfo = PointInfo;
        wrapped.pointPosition = PointPosition;
        wrapped.setMapValue = SetMapValue;
        wrapped.selectMapForRead = SelectMapForRead;
        wrapped.selectMapForWrite = SelectMapForWrite;
        wrapped.setSelectedMapValue = SetSelectedMapValue;
        wrapped.removeSelectedMap = RemoveSelectedMap;
        wrapped.movePoint = MovePoint;
        Spy().edits_.push_back(std::make_unique<MeshEdit>(wrapped));
        return Spy().edits_.back().get();
    }
    static void Done(void *state, int code, int flags)
    {
        Log("done " + std::to_string(code));
        Inner().done(state, code, flags);
    }
    static int PointScan(void *state, PointScanFunc scan, void *data, int layerCode)
    {
        Log("pointScan");
        return Inner().pointScan(state, scan, data, layerCode);
    }
    static int FastPointScan(void *state, FastPointScanFunc scan, void *data, int layerCode,
                             int selectedOnly)
    {
        Log(selectedOnly ? "fastPointScan selected" : "fastPointScan all");
        return Inner().fastPointScan(state, scan, data, layerCode, selectedOnly);
    }
    static const PointRecord *PointInfo(void *state, PointId point)
    {
        Log("pointInfo");
        return Inner().pointInfo(state, point);
    }
    static void PointPosition(void *state, PointId point, double position[3])
    {
        Log("pointPosition");
        Inner().pointPosition(state, point, position);
    }
    static int SetMapValue(void *state, PointId point, uint32_t type, const char *name,
                           int dimension, const float *value)
    {
        Log("setMapValue " + TypeName(type) + " " + name + " " + std::to_string(dimension));
        Spy().values.push_back({value[0], value[1], value[2]});
        return Inner().setMapValue(state, point, type, name, dimension, value);
    }
    static MapHandle SelectMapForRead(void *state, MapHandle previous, uint32_t type, const char *name)
    {
        Log("selectMapForRead " + TypeName(type) + " " + name);
        return Inner().selectMapForRead(state, previous, type, name);
    }
    static MapHandle SelectMapForWrite(void *state, const char *name, uint32_t type, int dimension)
    {
        Log("selectMapForWrite " + TypeName(type) + " " + name + " " + std::to_string(dimension));
        return Inner().selectMapForWrite(state, name, type, dimension);
    }
    static int SetSelectedMapValue(void *state, PointId point, void *polygon, const float *value)
    {
        Log(polygon ? "setSelectedMapValue polygon" : "setSelectedMapValue");
        Spy().values.push_back({value[0], value[1], value[2]});
        return Inner().setSelectedMapValue(state, point, polygon, value);
    }
    static int MovePoint(void *state, PointId point, const double position[3])
    {
        ++Spy().moves;
        return Inner().movePoint(state, point, position);
    }
    static int RemoveSelectedMap(void *state)
    {
        Log("removeSelectedMap");
        return Inner().removeSelectedMap(state);
    }
};
