// The write step of the morph difference commands against the module's core,
// on a mesh whose view shows every write of the edit at once (as a host may):
// the order of reads and writes is then visible in the results.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/diff/diff.h"
#include "frame/settings.h"

namespace {

using Vec = std::array<float, 3>;

struct LiveMap {
    uint32_t type;
    std::string name;
    std::vector<bool> present;
    std::vector<Vec> values;
};

// A mesh view and an edit over the same maps; writes land at once.
struct LiveMesh {
    MeshView view;
    MeshEdit edit;
    std::vector<Vec> base;
    std::vector<LiveMap> maps;
    std::vector<std::pair<uint32_t, std::string>> writes; // point index and map, in order

    explicit LiveMesh(std::vector<Vec> positions) : base(std::move(positions))
    {
        view = MeshView{this, nullptr, Base, Find, Value};
        edit = MeshEdit{};
        edit.state = this;
        edit.setMapValue = Write;
    }

    LiveMap &add(uint32_t type, const std::string &name, std::vector<std::pair<uint32_t, Vec>> values)
    {
        maps.push_back(LiveMap{type, name, std::vector<bool>(base.size()), std::vector<Vec>(base.size())});
        for (auto &[point, v] : values) {
            maps.back().present[point] = true;
            maps.back().values[point] = v;
        }
        return maps.back();
    }
    LiveMap *find(uint32_t type, const std::string &name)
    {
        for (LiveMap &m : maps)
            if (m.type == type && m.name == name)
                return &m;
        return nullptr;
    }

    static LiveMesh *Of(void *p) { return static_cast<LiveMesh *>(p); }
    static uint32_t Index(PointId point) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(point) - 1); }
    static void Base(MeshView *view, PointId point, float position[3])
    {
        const Vec &b = Of(view->priv)->base[Index(point)];
        for (int c = 0; c < 3; ++c)
            position[c] = b[c];
    }
    static MapHandle Find(MeshView *view, uint32_t type, const char *name)
    {
        LiveMesh *mesh = Of(view->priv);
        for (size_t i = 0; i < mesh->maps.size(); ++i)
            if (mesh->maps[i].type == type && mesh->maps[i].name == name)
                return reinterpret_cast<MapHandle>(static_cast<uintptr_t>(i + 1));
        return nullptr;
    }
    static int Value(MeshView *view, PointId point, float *value, MapHandle map)
    {
        const LiveMap &m = Of(view->priv)->maps[reinterpret_cast<uintptr_t>(map) - 1];
        if (!m.present[Index(point)])
            return 0;
        for (int c = 0; c < 3; ++c)
            value[c] = m.values[Index(point)][c];
        return 1;
    }
    static int Write(void *state, PointId point, uint32_t type, const char *name, int dimension,
                     const float *value)
    {
        LiveMesh *mesh = Of(state);
        EXPECT_EQ(type, MAP_TYPE_MORF);
        EXPECT_EQ(dimension, 3);
        LiveMap *m = mesh->find(type, name);
        if (!m)
            m = &mesh->add(type, name, {});
        m->present[Index(point)] = true;
        m->values[Index(point)] = {value[0], value[1], value[2]};
        mesh->writes.emplace_back(Index(point), name);
        return 0;
    }
};

PointId Point(uint32_t index) { return reinterpret_cast<PointId>(static_cast<uintptr_t>(index + 1)); }

// A job over the given points with the named maps resolved as the driver does.
struct Job {
    MorphDiffJob job = {};
    std::vector<PointId> points;

    Job(LiveMesh &mesh, std::vector<uint32_t> pointIndices, const std::vector<std::string> &sources,
        const std::vector<std::string> &destinations, bool relative, bool baseShape)
    {
        for (uint32_t p : pointIndices)
            points.push_back(Point(p));
        points.push_back(nullptr);
        job.mesh = &mesh.view;
        job.edit = &mesh.edit;
        job.points = points.data();
        job.sourcesAreRelative = relative ? 1 : 0;
        job.useBaseShape = baseShape ? 1 : 0;
        job.sourceCount = static_cast<int32_t>(sources.size()) + (baseShape ? 1 : 0);
        job.destCount = static_cast<int32_t>(destinations.size());
        std::vector<const char *> names;
        for (const std::string &s : sources)
            names.push_back(s.c_str());
        EXPECT_EQ(LookupMapIds(&mesh.view, names.data(), relative ? MAP_TYPE_MORF : MAP_TYPE_SPOT,
                               static_cast<int>(names.size()), job.sourceIds),
                  0);
        names.clear();
        for (size_t k = 0; k < destinations.size(); ++k) {
            EXPECT_EQ(StoreRememberedName(&MorphDiffMemory.destinationNames[k], destinations[k].c_str()), 0);
            names.push_back(destinations[k].c_str());
        }
        EXPECT_EQ(LookupMapIds(&mesh.view, names.data(), MAP_TYPE_MORF, static_cast<int>(names.size()),
                               job.destIds),
                  0);
    }
    ~Job() { ReleaseMorphDiffMemory(); }
};

TEST(WriteMorphDifferences, ReadsEverySourceOfAPointBeforeWritingAny)
{
    // Destination 0 is R2 and destination 1 is R1, both sources: destination 1
    // (R1 := R2 - R1) is written first, so R2 := R1 - R0 must still see old R1.
    LiveMesh mesh({{0, 0, 0}, {0, 0, 0}});
    mesh.add(MAP_TYPE_MORF, "R0", {{0, {1, 0, 0}}, {1, {1, 1, 1}}});
    mesh.add(MAP_TYPE_MORF, "R1", {{0, {4, 0, 0}}});
    mesh.add(MAP_TYPE_MORF, "R2", {{0, {10, 0, 0}}, {1, {2, 2, 2}}});
    Job j(mesh, {0, 1}, {"R0", "R1", "R2"}, {"R2", "R1"}, true, false);
    WriteMorphDifferences(&j.job, 2, DiffMode::Consecutive);

    const LiveMap &r1 = *mesh.find(MAP_TYPE_MORF, "R1");
    const LiveMap &r2 = *mesh.find(MAP_TYPE_MORF, "R2");
    EXPECT_EQ(r1.values[0], (Vec{6, 0, 0}));  // old R2 - old R1
    EXPECT_EQ(r2.values[0], (Vec{3, 0, 0}));  // old R1 - R0, not new R1 - R0 (5)
    EXPECT_EQ(r1.values[1], (Vec{2, 2, 2}));  // R1 missing: R2 - zero
    EXPECT_EQ(r2.values[1], (Vec{-1, -1, -1})); // zero - R0
}

TEST(WriteMorphDifferences, WritesPointsInListOrderAndDestinationsLastToFirst)
{
    // Absolute sources after the base shape, from the first: every destination
    // of a point is written (the base shape is always present), last first.
    LiveMesh mesh({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}});
    mesh.add(MAP_TYPE_SPOT, "A1", {{2, {4, 1, 1}}});
    mesh.add(MAP_TYPE_SPOT, "A2", {{0, {1, 1, 5}}});
    mesh.add(MAP_TYPE_SPOT, "A3", {});
    mesh.add(MAP_TYPE_MORF, "D0", {});
    mesh.add(MAP_TYPE_MORF, "D1", {});
    mesh.add(MAP_TYPE_MORF, "D2", {});
    Job j(mesh, {2, 0}, {"A1", "A2", "A3"}, {"D0", "D1", "D2"}, false, true);
    WriteMorphDifferences(&j.job, 2, DiffMode::FromFirst);

    const std::vector<std::pair<uint32_t, std::string>> order = {
        {2, "D2"}, {2, "D1"}, {2, "D0"}, {0, "D2"}, {0, "D1"}, {0, "D0"}};
    EXPECT_EQ(mesh.writes, order);
    EXPECT_EQ(mesh.find(MAP_TYPE_MORF, "D0")->values[2], (Vec{1, -2, -2})); // A1 - base
    EXPECT_EQ(mesh.find(MAP_TYPE_MORF, "D1")->values[0], (Vec{0, 0, 4}));   // A2 - base
    EXPECT_EQ(mesh.find(MAP_TYPE_MORF, "D2")->values[0], (Vec{0, 0, 0}));   // A3 missing: base - base
    EXPECT_FALSE(mesh.find(MAP_TYPE_MORF, "D0")->present[1]);              // p1 is not in the list
}

} // namespace
