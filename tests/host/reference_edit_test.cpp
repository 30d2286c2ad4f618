// The host's fast mesh edit against a plain model of an edit: a copy of the
// object as the edit began, changed point by point by each write, with the
// removals and creations the edit asked for. The same seeded random edits
// (scans, counts, reads, moves, writes by name and into the map selected for
// writing, removals, keeps and discards, on every build tier and on both
// begin codes) drive both, and every answer and the object after every edit
// must agree. The tuned code is trusted because it matches the plain one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"
#include "tests/support/harness.h"

namespace {

using MapKey = std::pair<uint32_t, std::string>;

constexpr uint32_t MAP_TYPE_TXUV = MAP_TYPE_CODE('T', 'X', 'U', 'V');
constexpr uint32_t MAP_TYPE_RGB = MAP_TYPE_CODE('R', 'G', 'B', ' ');
const char *const LONG_NAME = "a_morph_name_long_enough_not_to_fit_the_short_copy";

std::size_t Index(PointId id) { return support::PointIndexOf(id); }

// Three layers (1, 2, 3) of `points` points in all; four morph maps (one with
// a long name), a colour map and a two-float map, each on some points.
host::Object MakeObject(std::size_t points, std::mt19937 &random)
{
    support::ObjectBuilder builder;
    std::uniform_int_distribution<int> coordinate(-400, 400);
    const std::size_t layerEnds[3] = {points / 2, points / 2 + points / 6, points};
    std::size_t point = 0;
    for (int layer = 0; layer < 3; ++layer) {
        builder.layer(layer + 1);
        for (; point < layerEnds[layer]; ++point)
            builder.point(coordinate(random) / 8.0f, coordinate(random) / 8.0f, coordinate(random) / 8.0f);
    }
    builder.morf("smile").morf("frown").spot("pose").morf(LONG_NAME).map(MAP_TYPE_RGB, "colour");
    host::Object object = builder.build();
    object.addMap(MAP_TYPE_TXUV, "uv", 2);
    std::bernoulli_distribution holds(0.4);
    for (host::VertexMap &map : object.maps)
        for (std::size_t i = 0; i < points; ++i)
            if (holds(random)) {
                map.present[i] = 1;
                for (int k = 0; k < map.dimension; ++k)
                    map.values[i * map.dimension + k] = coordinate(random) / 4.0f;
            }
    return object;
}

// The maps the edits name: those of the object and new ones, more than the
// host keeps by name address, so that its entries are reused.
std::vector<MapKey> MapPool()
{
    std::vector<MapKey> pool = {{MAP_TYPE_MORF, "smile"}, {MAP_TYPE_MORF, "frown"}, {MAP_TYPE_SPOT, "pose"},
                                {MAP_TYPE_MORF, LONG_NAME}, {MAP_TYPE_RGB, "colour"}, {MAP_TYPE_TXUV, "uv"},
                                {MAP_TYPE_SPOT, "smile"},   {MAP_TYPE_MORF, std::string("new_") + LONG_NAME}};
    for (int i = 0; i < 14; ++i)
        pool.emplace_back(i % 3 ? MAP_TYPE_MORF : MAP_TYPE_SPOT, "new" + std::to_string(i));
    return pool;
}

// A point's value in a map as a module's three-float buffer receives it; 1 when present.
int ModelValue(const host::VertexMap *map, std::size_t point, float value[3])
{
    if (!map || !map->present[point])
        return 0;
    for (int k = 0; k < 3; ++k)
        value[k] = k < map->dimension ? map->values[point * map->dimension + k] : 0.0f;
    return 1;
}

// The plain edit: `begin` is what the edit reads, `after` what a keep leaves.
struct ModelEdit {
    host::Object begin;
    host::Object after;
    std::vector<MapKey> created; // maps the edit makes, in the order first named
    std::vector<MapKey> removed;
    bool hasLast = false;        // removeSelectedMap removes `last`
    MapKey last;
    bool writeSelected = false;  // a map is selected for writing
    MapKey writeMap;
    std::vector<uint8_t> moved;
    uint64_t writes = 0;         // (point, map) pairs written, counted at the keep
    std::vector<std::vector<uint8_t>> written; // per map of `after`, per point
    host::EditRoads roads;       // the calls the edit's record must count

    explicit ModelEdit(const host::Object &object)
        : begin(object), after(object), moved(object.pointCount(), 0),
          written(object.maps.size(), std::vector<uint8_t>(object.pointCount(), 0))
    {
    }

    bool isRemoved(const MapKey &key) const
    {
        return std::find(removed.begin(), removed.end(), key) != removed.end();
    }

    // A map named by a write: the object's, or one the edit makes (null when
    // its dimension cannot be made).
    host::VertexMap *mapToWrite(const MapKey &key, int dimension)
    {
        if (host::VertexMap *map = after.findMap(key.first, key.second))
            return map;
        if (dimension < 1 || dimension > 16)
            return nullptr;
        created.push_back(key);
        written.emplace_back(after.pointCount(), 0);
        host::VertexMap &made = after.addMap(key.first, key.second, dimension);
        made.changed = true;
        return &made;
    }

    int write(const MapKey &key, int dimension, std::size_t point, const float *value)
    {
        host::VertexMap *map = mapToWrite(key, dimension);
        if (!map || map->dimension != dimension)
            return 1;
        for (int k = 0; k < dimension; ++k)
            map->values[point * dimension + k] = value[k];
        map->present[point] = 1;
        map->changed = true;
        written[static_cast<std::size_t>(map - after.maps.data())][point] = 1;
        return 0;
    }

    // The object and current morph map a keep leaves (a morph map made
    // becomes the current one; removing the current one leaves none).
    void keep(host::Object &object, MapKey &current, uint64_t &pointsMoved, uint64_t &valuesWritten)
    {
        for (std::size_t i = 0; i < moved.size(); ++i) {
            if (!moved[i])
                continue;
            ++pointsMoved;
            after.layers[after.pointLayer[i]].pointsMoved = true;
        }
        for (std::size_t m = 0; m < after.maps.size(); ++m) {
            const host::VertexMap &map = after.maps[m];
            if (isRemoved({map.type, map.name}))
                continue;
            valuesWritten += static_cast<uint64_t>(std::count(written[m].begin(), written[m].end(), 1));
        }
        for (const MapKey &key : created)
            if (!isRemoved(key) && (key.first == MAP_TYPE_MORF || key.first == MAP_TYPE_SPOT))
                current = key;
        for (const MapKey &key : removed) {
            auto found = std::find_if(after.maps.begin(), after.maps.end(), [&](const host::VertexMap &map) {
                return map.type == key.first && map.name == key.second;
            });
            if (found == after.maps.end())
                continue;
            if (current == key)
                current = MapKey{0, ""};
            after.maps.erase(found);
        }
        object = after;
    }
};

// The points a scan presents: the foreground points in object order; for a
// listing edit the selected ones first.
std::vector<std::size_t> ModelOrder(const host::Object &object, const host::ModellerState &state, int code)
{
    std::vector<std::size_t> selected, others;
    for (std::size_t i = 0; i < object.pointCount(); ++i) {
        int layer = static_cast<int>(object.pointLayer[i]) + 1; // the modeller counts layers from 1
        if (std::find(state.foregroundLayers.begin(), state.foregroundLayers.end(), layer) ==
            state.foregroundLayers.end())
            continue;
        (code == EDIT_SELECT_LISTING && !state.isSelected(i) ? others : selected).push_back(i);
    }
    selected.insert(selected.end(), others.begin(), others.end());
    return selected;
}

struct Scan {
    std::vector<std::size_t> seen;
    std::vector<uint32_t> flags;
    std::size_t stopAfter; // SIZE_MAX: not stopped
};

int FastVisit(void *data, PointId point)
{
    Scan *scan = static_cast<Scan *>(data);
    scan->seen.push_back(Index(point));
    return scan->seen.size() == scan->stopAfter ? SCAN_STOP : SCAN_CONTINUE;
}

int RecordVisit(void *data, const PointRecord *point)
{
    Scan *scan = static_cast<Scan *>(data);
    scan->seen.push_back(Index(point->id));
    scan->flags.push_back(point->flags);
    return scan->seen.size() == scan->stopAfter ? 1 : SCAN_CONTINUE;
}

// One seeded sweep of random edits on an object of `points` points.
class ReferenceEdit {
public:
    ReferenceEdit(uint32_t seed, std::size_t points) : random_(seed), pool_(MapPool())
    {
        object_ = &h_.scene().addObject(MakeObject(points, random_));
        expected_ = *object_;
        for (auto &buffer : buffers_)
            buffer.fill(0);
    }

    void sweep(int edits)
    {
        h_.beginRun();
        context_ = h_.commandContext();
        auto *scene = static_cast<SceneObjectsService *>(h_.globalLookup()(SERVICE_SCENE_OBJECTS, 0));
        ASSERT_TRUE(scene);
        view_ = scene->meshView(0, 0);
        ASSERT_TRUE(view_);
        ++fallibleCalls_;
        for (const MapKey &key : pool_)
            startHandles_.push_back(view_->findMap(view_, key.first, key.second.c_str()));
        for (int e = 0; e < edits && !::testing::Test::HasFatalFailure(); ++e) {
            SCOPED_TRACE("edit " + std::to_string(e));
            changeModellerState();
            changeFaultPlan();
            oneEdit();
            checkObject();
            checkView();
        }
        view_->release(view_);
        h_.finishRun();
        // The writes refused or lost (counted in each edit's roads above) are
        // the only faults.
        for (const std::string &fault : h_.record().faults)
            EXPECT_TRUE(host::IsLostWriteFault(fault)) << fault;
    }

private:
    host::Host h_;
    // The identifier of point `index` in the edit begun last (the view reads it too).
    PointId Id(std::size_t index) const { return support::LastEditPointId(h_.record(), index); }
    host::Object *object_ = nullptr;
    host::Object expected_;
    std::mt19937 random_;
    std::vector<MapKey> pool_;
    std::array<std::array<char, 64>, 3> buffers_; // name texts a module reuses
    CommandContext *context_ = nullptr;
    MeshView *view_ = nullptr;
    std::vector<MapHandle> startHandles_;
    uint64_t pointsMoved_ = 0, valuesWritten_ = 0;
    // The run's fallible calls as the fault plan counts them: all kinds, map
    // writes, selections for writing.
    int fallibleCalls_ = 0, mapWrites_ = 0, writeSelections_ = 0;
    MapKey currentMorph_{0, ""};

    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random_); }
    float number() { return std::uniform_int_distribution<int>(-2000, 2000)(random_) / 16.0f; }
    std::size_t point() { return below(object_->pointCount()); }

    // Between edits the user changes the foreground and the selection, and the build.
    void changeModellerState()
    {
        host::ModellerState &state = h_.state();
        static const uint32_t builds[] = {900, 997, 998, 1447, 1448, 2000};
        state.build = builds[below(6)];
        state.foregroundLayers.clear();
        for (int layer : {3, 1, 2})
            if (chance(0.7))
                state.foregroundLayers.push_back(layer);
        const std::size_t n = object_->pointCount();
        switch (below(4)) {
        case 0: state.selectAll(*object_); state.foregroundLayers = {1, 2, 3}; break;
        case 1: state.selectNone(); break;
        default:
            // Sometimes shorter than the object: the points beyond are unselected.
            state.selected.assign(chance(0.2) ? n / 2 : n, 0);
            for (uint8_t &mark : state.selected)
                mark = chance(0.6);
        }
    }

    // Now and then the test plans a refused map write or selection a few
    // calls ahead (the plan's counters are the run's).
    void changeFaultPlan()
    {
        host::FaultPlan &plan = h_.faults();
        if (chance(0.2))
            plan.refuseMapWrite = chance(0.2) ? 0 : mapWrites_ + 1 + static_cast<int>(below(80));
        if (chance(0.1))
            plan.failFallibleCall = chance(0.2) ? 0 : fallibleCalls_ + 1 + static_cast<int>(below(80));
        if (chance(0.2))
            plan.noWriteSelection = chance(0.2) ? 0 : writeSelections_ + 1 + static_cast<int>(below(3));
    }

    bool countFallible(int &ofKind, int planned)
    {
        ++ofKind;
        ++fallibleCalls_;
        return (planned > 0 && ofKind == planned) ||
               (h_.faults().failFallibleCall > 0 && fallibleCalls_ == h_.faults().failFallibleCall);
    }

    // A map write call: 1 when the plan refuses it, else what the model's write
    // gives; each 1 is a write lost, which the host reports as a fault.
    int write(ModelEdit &model, const MapKey &key, int dimension, std::size_t point, const float *value,
              bool hasMap = true)
    {
        int result = 1;
        if (countFallible(mapWrites_, h_.faults().refuseMapWrite))
            ++model.roads.refusedWrites;
        else
            result = hasMap ? model.write(key, dimension, point, value) : 1;
        model.roads.lostWrites += result != 0 ? 1 : 0;
        return result;
    }

    // A name text at a stable address, or in a reused buffer.
    const char *nameText(const std::string &name)
    {
        if (chance(0.6))
            return name.c_str();
        char *buffer = buffers_[below(buffers_.size())].data();
        std::snprintf(buffer, 64, "%s", name.c_str());
        return buffer;
    }

    void oneEdit()
    {
        const int code = chance(0.3) ? EDIT_SELECT_LISTING : EDIT_SELECT_USER;
        MeshEdit *edit = context_->beginEdit(context_->data, 0, 0, code);
        ASSERT_TRUE(edit);
        ModelEdit model(*object_);
        const uint32_t build = h_.state().build;
        const int operations = static_cast<int>(below(40));
        for (int op = 0; op < operations; ++op)
            operation(edit, model, code, build);
        if (chance(0.5)) {
            edit->done(edit->state, EDIT_KEEP, 0);
            model.keep(expected_, currentMorph_, pointsMoved_, valuesWritten_);
        } else {
            edit->done(edit->state, EDIT_DISCARD, 0);
        }
        checkRoads(model.roads);
    }

    void checkRoads(const host::EditRoads &want)
    {
        const host::EditRoads &got = h_.record().edits.back().roads;
        EXPECT_EQ(got.pointScans, want.pointScans);
        EXPECT_EQ(got.fastScans, want.fastScans);
        EXPECT_EQ(got.writesByName, want.writesByName);
        EXPECT_EQ(got.writeSelections, want.writeSelections);
        EXPECT_EQ(got.writesBySelection, want.writesBySelection);
        EXPECT_EQ(got.infoRecords, want.infoRecords);
        EXPECT_EQ(got.positionQueries, want.positionQueries);
        EXPECT_EQ(got.refusedWrites, want.refusedWrites);
        EXPECT_EQ(got.lostWrites, want.lostWrites);
    }

    void move(MeshEdit *edit, ModelEdit &model, std::size_t p)
    {
        const double position[3] = {number() / 3.0, number() / 7.0, number()};
        EXPECT_EQ(edit->movePoint(edit->state, Id(p), position), 0);
        for (int k = 0; k < 3; ++k)
            model.after.positions[3 * p + k] = static_cast<float>(position[k]);
        model.moved[p] = 1;
    }

    void operation(MeshEdit *edit, ModelEdit &model, int code, uint32_t build)
    {
        const bool newer = build > 997, newest = build > 1447;
        const MapKey &key = pool_[below(pool_.size())];
        float value[3] = {number(), number(), number()};
        switch (below(13)) {
        case 0: { // counts
            const std::vector<std::size_t> order = ModelOrder(model.begin, h_.state(), EDIT_SELECT_USER);
            std::size_t selected = 0;
            for (std::size_t i : order)
                selected += h_.state().isSelected(i);
            EXPECT_EQ(edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_ALL),
                      static_cast<int>(order.size()));
            EXPECT_EQ(edit->pointCount(edit->state, EDIT_LAYERS_FOREGROUND, EDIT_COUNT_SELECTED),
                      static_cast<int>(selected));
            break;
        }
        case 1: { // a scan, sometimes stopped early
            const std::vector<std::size_t> order = ModelOrder(model.begin, h_.state(), code);
            Scan scan{{}, {}, chance(0.3) ? below(order.size() + 1) + 1 : SIZE_MAX};
            std::vector<std::size_t> expected;
            const bool selectedOnly = newer && chance(0.5);
            for (std::size_t i : order)
                if ((!selectedOnly || h_.state().isSelected(i)) && expected.size() != scan.stopAfter)
                    expected.push_back(i);
            if (newer) {
                ++model.roads.fastScans;
                edit->fastPointScan(edit->state, FastVisit, &scan, EDIT_LAYERS_FOREGROUND, selectedOnly);
            } else {
                ++model.roads.pointScans;
                edit->pointScan(edit->state, RecordVisit, &scan, EDIT_LAYERS_FOREGROUND);
                for (std::size_t k = 0; k < scan.seen.size(); ++k)
                    EXPECT_EQ(scan.flags[k], h_.state().isSelected(scan.seen[k]) ? POINT_FLAG_SELECTED : 0u);
            }
            EXPECT_EQ(scan.seen, expected);
            break;
        }
        case 2: { // the position the edit reads
            const std::size_t p = point();
            double position[3];
            if (newer) {
                ++model.roads.positionQueries;
                edit->pointPosition(edit->state, Id(p), position);
            } else {
                ++model.roads.infoRecords;
                const PointRecord *record = edit->pointInfo(edit->state, Id(p));
                ASSERT_TRUE(record);
                EXPECT_EQ(record->id, Id(p));
                std::memcpy(position, record->position, sizeof position);
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(position[k], static_cast<double>(model.begin.positions[3 * p + k]));
            break;
        }
        case 3: { // select a map for reading and read some of its values
            const host::VertexMap *map = model.begin.findMap(key.first, key.second);
            MapHandle handle = edit->selectMapForRead(edit->state, nullptr, key.first, nameText(key.second));
            EXPECT_EQ(handle != nullptr, map != nullptr) << key.second;
            model.hasLast = true;
            model.last = map ? key : MapKey{0, ""};
            for (int reads = 0; reads < 8; ++reads) {
                const std::size_t p = point();
                float got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
                EXPECT_EQ(edit->readMapValue(edit->state, Id(p), got), ModelValue(map, p, want));
                if (ModelValue(map, p, want)) {
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(got[k], want[k]);
                }
            }
            break;
        }
        case 4: // a move
            move(edit, model, point());
            break;
        case 12: // most points moved, as a transform moves a whole selection (whole blocks of marks)
            for (std::size_t p = 0; p < object_->pointCount(); ++p)
                if (!chance(0.03))
                    move(edit, model, p);
            break;
        case 5:
        case 6:
        case 7: { // writes by name, a round over a few maps point after point, as commands write
            std::vector<MapKey> round(1 + below(3));
            for (MapKey &k : round)
                k = pool_[below(pool_.size())];
            for (int points = static_cast<int>(below(6)); points >= 0; --points) {
                const std::size_t p = point();
                for (const MapKey &k : round) {
                    const int dimension = chance(0.8) ? 3 : 2;
                    int got = edit->setMapValue(edit->state, Id(p), k.first, nameText(k.second), dimension, value);
                    ++model.roads.writesByName;
                    EXPECT_EQ(got, write(model, k, dimension, p, value)) << k.second;
                    value[0] += 1.0f;
                }
            }
            break;
        }
        case 8: { // every point of one map, as a one-map command writes a whole selection
            for (std::size_t p = 0; p < object_->pointCount(); ++p) {
                if (chance(0.05))
                    continue;
                int got = edit->setMapValue(edit->state, Id(p), key.first, key.second.c_str(), 3, value);
                ++model.roads.writesByName;
                EXPECT_EQ(got, write(model, key, 3, p, value));
                value[1] += 0.5f;
            }
            break;
        }
        case 9: { // the map selected for writing (newest builds)
            if (!newest)
                break;
            MapHandle handle = edit->selectMapForWrite(edit->state, nameText(key.second), key.first, 3);
            ++model.roads.writeSelections;
            const bool refused = countFallible(writeSelections_, h_.faults().noWriteSelection);
            const host::VertexMap *existing = model.begin.findMap(key.first, key.second);
            const bool made = std::find(model.created.begin(), model.created.end(), key) != model.created.end();
            const host::VertexMap *ofEdit = model.after.findMap(key.first, key.second);
            const bool expectHandle =
                !refused && (existing ? existing->dimension == 3 : (!made || ofEdit->dimension == 3));
            EXPECT_EQ(handle != nullptr, expectHandle) << key.second;
            model.roads.lostWrites += expectHandle ? 0 : 1;
            model.writeSelected = expectHandle;
            if (expectHandle) {
                model.writeMap = key;
                model.hasLast = true;
                model.last = key;
                model.mapToWrite(key, 3);
            }
            break;
        }
        case 10: { // values into the map selected for writing
            if (!newest)
                break;
            for (int points = static_cast<int>(below(12)); points >= 0; --points) {
                const std::size_t p = point();
                int got = edit->setSelectedMapValue(edit->state, Id(p), nullptr, value);
                ++model.roads.writesBySelection;
                EXPECT_EQ(got, write(model, model.writeMap, 3, p, value, model.writeSelected));
                value[2] -= 2.0f;
            }
            break;
        }
        case 11: { // removal of the map selected last (newest builds)
            if (!newest)
                break;
            const bool removable = model.hasLast && !model.last.second.empty();
            EXPECT_EQ(edit->removeSelectedMap(edit->state), removable ? 0 : 1);
            if (removable && !model.isRemoved(model.last))
                model.removed.push_back(model.last);
            break;
        }
        }
    }

    void checkObject()
    {
        EXPECT_TRUE(support::SameObject(*object_, expected_));
        EXPECT_EQ(h_.record().pointsMoved, pointsMoved_);
        EXPECT_EQ(h_.record().valuesWritten, valuesWritten_);
        const host::ModellerState &state = h_.state();
        EXPECT_EQ(MapKey(state.currentMorphType, state.currentMorphName), currentMorph_);
    }

    void checkViewReads(MapHandle handle, const host::VertexMap *map)
    {
        for (int reads = 0; reads < 6; ++reads) {
            const std::size_t p = point();
            float got[3] = {0, 0, 0}, want[3] = {0, 0, 0};
            EXPECT_EQ(view_->mapValue(view_, Id(p), got, handle), ModelValue(map, p, want));
            if (ModelValue(map, p, want)) {
                EXPECT_EQ(std::vector<float>(got, got + 3), std::vector<float>(want, want + 3));
            }
        }
    }

    // The run's view reads the object as it stands, through handles found at
    // the run's start (which follow maps moved, removed and made again) and
    // found now.
    void checkView()
    {
        for (std::size_t m = 0; m < pool_.size(); ++m) {
            const MapKey &key = pool_[m];
            const host::VertexMap *map = object_->findMap(key.first, key.second);
            // The handle of the run's start first: finding the map again now
            // would refresh that same handle.
            if (startHandles_[m])
                checkViewReads(startHandles_[m], map);
            MapHandle now = view_->findMap(view_, key.first, key.second.c_str());
            EXPECT_EQ(now != nullptr, map != nullptr);
            if (now)
                checkViewReads(now, map);
        }
        const std::size_t p = point();
        float position[3];
        view_->basePosition(view_, Id(p), position);
        EXPECT_EQ(std::vector<float>(position, position + 3),
                  std::vector<float>(&object_->positions[3 * p], &object_->positions[3 * p] + 3));
    }
};

// A small object (fewer points than the mark words read at once in places)
// and larger ones, where whole words of marks and the hand-over of a written
// buffer to the map are taken.
TEST(ReferenceEdit, FastEditAgreesWithThePlainModelOnRandomEdits)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        for (std::size_t points : {std::size_t(7), std::size_t(70), std::size_t(403)}) {
            SCOPED_TRACE("seed " + std::to_string(seed) + ", " + std::to_string(points) + " points");
            ReferenceEdit(seed, points).sweep(120);
            if (::testing::Test::HasFailure())
                return; // one failing sweep is enough to read
        }
    }
}

} // namespace
