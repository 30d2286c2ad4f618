// Dedud_Aviv and Dedud_Aviv2 end to end: the built module loaded through the
// host, an object with morph maps, the scripted panel, and checks of the
// object, the messages and the host's records.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "host/host.h"
#include "tests/support/diff_panel.h"
#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace {

using host::ControlRecord;
using host::MessageKind;
using Vec = std::array<float, 3>;

using namespace support::diff_panel;
using support::Ref;
using support::Set;

// Points p0..p4 of one layer; p3 is never selected.
const std::vector<uint32_t> Selection = {0, 1, 2, 4};

// Relative maps R0, R1, R2 (sources), D0 (holds values on p2, p3, p4) and D1
// (empty: offered as a destination only); absolute maps A0, A1, A2. Points
// lacking a value in some maps are the point of the fixture.
host::Object MakeObject(bool withRelative = true)
{
    support::ObjectBuilder b;
    b.fileName("diff.lwo").layer(1).points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {0, 1, 0}});
    if (withRelative) {
        b.morf("R0", {{0, {0.5f, 0, 0}}, {1, {1, 1, 1}}, {3, {9, 9, 9}}})
            .morf("R1", {{0, {1, 0.25f, 0}}, {2, {2, 2, 2}}})
            .morf("R2", {{1, {3, 0, -1}}})
            .morf("D0", {{2, {5, 5, 5}}, {3, {1, 1, 1}}, {4, {7, 7, 7}}})
            .morf("D1");
    }
    b.spot("A0", {{0, {2, 2, 3}}, {1, {4, 6, 6}}})
        .spot("A1", {{0, {1, 1, 1}}, {2, {8, 8, 8}}})
        .spot("A2", {{1, {0, 0, 0}}});
    return b.build();
}

// One load of the module and one host, with the fixture as its current object.
struct Session : support::ModuleSession {
    host::Host &h = modeller();
    host::Object *object = nullptr;

    explicit Session(host::Object start = MakeObject())
    {
        object = &useObject(std::move(start), {1});
        state().selectPoints(*object, Selection);
    }

    // Runs a command with a panel script, strictly (see support::ModuleSession).
    int run(const std::string &command, const std::string &actions, std::size_t leftOver = 0)
    {
        h.panels().clearRecords();
        script(actions, leftOver);
        return ModuleSession::run(command);
    }
    // The same for a trial of an injected failure (see runCutShort).
    int runCutShort(const std::string &command, const std::string &actions)
    {
        h.panels().clearRecords();
        script(actions);
        return ModuleSession::runCutShort(command);
    }

    const host::PanelRecord *panel() { return lastPanel(); }
    const host::VertexMap &map(const char *name) const
    {
        const host::VertexMap *m = object->findMap(MAP_TYPE_MORF, name);
        if (!m)
            m = object->findMap(MAP_TYPE_SPOT, name);
        EXPECT_NE(m, nullptr) << name;
        return *m;
    }
};

// What a point holds in a map: its value, or nothing.
struct Held {
    bool present;
    Vec value;
};
constexpr Held None{false, {0, 0, 0}};
constexpr Held V(float x, float y, float z) { return Held{true, {x, y, z}}; }

void ExpectMap(const Session &s, const char *name, const std::vector<Held> &points,
               const std::string &what)
{
    const host::VertexMap &map = s.map(name);
    for (uint32_t p = 0; p < points.size(); ++p) {
        EXPECT_EQ(map.present[p] != 0, points[p].present) << what << ": " << name << " p" << p;
        if (points[p].present && map.present[p]) {
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(map.values[p * 3 + c], points[p].value[c])
                    << what << ": " << name << " p" << p << " component " << c;
        }
    }
}

// The relative tab with these source rows and destination rows, from row 0.
std::string RelativeRows(std::initializer_list<const char *> sources,
                         std::initializer_list<const char *> destinations)
{
    std::string script = "set #73 1; ";
    int k = 0;
    for (const char *name : sources)
        script += Set(RelativePopup(k++), name);
    k = 0;
    for (const char *name : destinations)
        script += Set(DestinationPopup(k++), name);
    return script;
}

// Takes a map out of the object, as a user deleting it would.
void RemoveMap(host::Object &object, const std::string &name)
{
    auto &maps = object.maps;
    for (size_t i = 0; i < maps.size(); ++i)
        if (maps[i].name == name)
            maps.erase(maps.begin() + static_cast<long>(i));
}

TEST(MorphDiff, IsRegisteredAsThePairAfterApplyMorphs)
{
    const auto module = support::LoadBuiltModule();
    ASSERT_TRUE(module);
    const auto &servers = module->servers();
    size_t at = 0;
    while (at < servers.size() && servers[at].name != "Dedud_Aviv")
        ++at;
    ASSERT_LT(at + 1, servers.size());
    // Only Apply_Morphs stands before the pair in the table.
    for (size_t i = 0; i < at; ++i)
        EXPECT_EQ(servers[i].name, "Apply_Morphs");
    EXPECT_EQ(servers[at + 1].name, "Dedud_Aviv2");
    const std::vector<std::pair<std::string, uint32_t>> tags = {{"pnt", 0x00050000u},
                                                                 {"Kelvara", 0x00020000u}};
    for (size_t i : {at, at + 1}) {
        EXPECT_EQ(servers[i].className, "CommandSequence");
        EXPECT_EQ(servers[i].tags, tags);
    }
}

// ---------------------------------------------------------------------------
// The differences, every example of the two commands.

struct DiffCase {
    const char *what;
    const char *command;
    std::string script;
    std::vector<Held> d0, d1; // per point p0..p4; p3 is unselected and keeps its values
};

TEST(MorphDiff, WritesTheDifferencesOfEachExample)
{
    const std::string relative = RelativeRows({"R0", "R1", "R2"}, {});
    const std::string destinations = Set(DestinationPopup(0), "D0") + Set(DestinationPopup(1), "D1");
    const std::string baseOn = "set #7 1; " + Set(AbsolutePopup(0), "A1") + Set(AbsolutePopup(1), "A2");
    const std::string baseOff =
        Set(AbsolutePopup(0), "A0") + Set(AbsolutePopup(1), "A1") + Set(AbsolutePopup(2), "A2");
    // Relative sources: a missing value is no displacement; a point with no
    // value in either source keeps no value, or gets zero where it had one.
    const std::vector<Held> relativeD0 = {V(0.5f, 0.25f, 0), V(-1, -1, -1), V(2, 2, 2),
                                          V(1, 1, 1), V(0, 0, 0)};
    // Absolute sources: a missing value is the base position.
    const std::vector<Held> baseD0 = {V(0, -1, -2), V(0, 0, 0), V(1, 0, -1), V(1, 1, 1), V(0, 0, 0)};
    const DiffCase cases[] = {
        {"consecutive, relative R0 R1 R2", "Dedud_Aviv", relative + destinations, relativeD0,
         {V(-1, -0.25f, 0), V(3, 0, -1), V(-2, -2, -2), None, None}},
        {"from first, relative R0 R1 R2", "Dedud_Aviv2", relative + destinations, relativeD0,
         {V(-0.5f, 0, 0), V(2, -1, -2), None, None, None}},
        {"consecutive, base shape, A1 A2", "Dedud_Aviv", baseOn + destinations, baseD0,
         {V(0, 1, 2), V(-4, -5, -6), V(-1, 0, 1), None, None}},
        {"from first, base shape, A1 A2", "Dedud_Aviv2", baseOn + destinations, baseD0,
         {V(0, 0, 0), V(-4, -5, -6), V(0, 0, 0), None, V(0, 0, 0)}},
        {"consecutive, A0 A1 A2", "Dedud_Aviv", baseOff + destinations,
         {V(-1, -1, -2), V(0, -1, 0), V(1, 0, -1), V(1, 1, 1), V(0, 0, 0)},
         {V(0, 1, 2), V(-4, -5, -6), V(-1, 0, 1), None, None}},
    };
    for (const auto &c : cases) {
        Session s;
        EXPECT_EQ(s.run(c.command, c.script + "accept"), 0) << c.what;
        EXPECT_EQ(s.h.record().messages.size(), 0u) << c.what << "\n" << s.h.record().messageText();
        ExpectMap(s, "D0", c.d0, c.what);
        ExpectMap(s, "D1", c.d1, c.what);
        ExpectMap(s, "R1", {V(1, 0.25f, 0), None, V(2, 2, 2), None, None}, c.what); // sources untouched
        ASSERT_EQ(s.h.record().edits.size(), 2u + 2u) << c.what; // read, write, and the morph clearing
        EXPECT_EQ(s.h.record().edits[0].selectionCode, EDIT_SELECT_LISTING);
        EXPECT_EQ(s.h.record().edits[0].endCode, EDIT_DISCARD);
        EXPECT_EQ(s.h.record().edits[1].selectionCode, EDIT_SELECT_USER);
        EXPECT_EQ(s.h.record().edits[1].endCode, EDIT_KEEP);
    }
}

TEST(MorphDiff, WritesDestinationsThatAreAlsoSources)
{
    // R1 and R2 are both sources and destinations: R2 must receive R2 - old R1.
    // (The order of reads and writes within a point is checked in write_test.cpp,
    // on a mesh whose view shows the writes at once; this host's view does not.)
    Session s;
    const std::string script = RelativeRows({"R0", "R1", "R2"}, {"R1", "R2"}) + "accept";
    EXPECT_EQ(s.run("Dedud_Aviv", script), 0);
    ExpectMap(s, "R1", {V(0.5f, 0.25f, 0), V(-1, -1, -1), V(2, 2, 2), None, None}, "R1 = R1 - R0");
    ExpectMap(s, "R2", {V(-1, -0.25f, 0), V(3, 0, -1), V(-2, -2, -2), None, None}, "R2 = R2 - R1");
}

// ---------------------------------------------------------------------------
// The panel.

// Checks the places and draw states of every control for one layout: the
// source column of the tab, the destination rows beside it and the arrows.
void ExpectLayout(const std::vector<ControlRecord> &c, int mode, bool relative, bool baseShape,
                  const std::string &what)
{
    ASSERT_EQ(c.size(), static_cast<size_t>(ControlCount)) << what;
    const int d0 = mode ? 42 : 32, a0 = mode ? 42 : 33;
    auto shown = [&](int i) { return support::Shown(c[i]); };
    const bool sixRows = !relative && !baseShape;
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(c[Arrow(k)].x, 208);
        EXPECT_EQ(c[Arrow(k)].y, a0 + 20 * k);
        EXPECT_EQ(c[Arrow(k)].text, mode ? "->" : "]>");
        EXPECT_EQ(shown(Arrow(k)), !(sixRows && k == 0)) << what << " arrow " << k;
        const int y = d0 + 20 * k + (sixRows ? 20 : 0);
        const bool destinationShown = !(sixRows && k == 6);
        EXPECT_EQ(shown(DestinationPopup(k)), destinationShown) << what << " row " << k;
        EXPECT_EQ(shown(DestinationReset(k)), destinationShown) << what << " row " << k;
        if (destinationShown) {
            EXPECT_EQ(c[DestinationPopup(k)].x, 225);
            EXPECT_EQ(c[DestinationPopup(k)].y, y) << what << " row " << k;
            EXPECT_EQ(c[DestinationReset(k)].x, 392);
            EXPECT_EQ(c[DestinationReset(k)].y, y) << what << " row " << k;
        }
        if (k < 6) {
            EXPECT_EQ(shown(DestinationFill(k)), !(sixRows && k == 5)) << what << " N " << k;
            if (!(sixRows && k == 5)) {
                EXPECT_EQ(c[DestinationFill(k)].x, 410);
                EXPECT_EQ(c[DestinationFill(k)].y, y);
            }
            EXPECT_EQ(shown(AbsoluteFill(k)), !relative);
            EXPECT_EQ(c[AbsoluteFill(k)].y, 42 + 20 * k);
        }
        EXPECT_EQ(shown(AbsolutePopup(k)), !relative) << what;
        EXPECT_EQ(shown(AbsoluteReset(k)), !relative) << what;
        EXPECT_EQ(c[AbsolutePopup(k)].y, 42 + 20 * k);
        EXPECT_EQ(shown(RelativeFill(k)), relative) << what;
        EXPECT_EQ(c[RelativeFill(k)].x, 191);
    }
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(shown(RelativePopup(k)), relative) << what;
        EXPECT_EQ(shown(RelativeReset(k)), relative) << what;
        EXPECT_EQ(c[RelativePopup(k)].y, 22 + 20 * k);
        EXPECT_EQ(c[RelativeReset(k)].x, 173);
    }
    EXPECT_EQ(shown(BaseShapeToggle), !relative) << what;
    EXPECT_EQ(c[BaseShapeToggle].x, 6);
    EXPECT_EQ(c[BaseShapeToggle].y, 22);
    EXPECT_EQ(c[InitSources].x, 173);
    EXPECT_EQ(c[InitDestinations].x, 392);
    EXPECT_EQ(c[SourceTab].y, -1);
    EXPECT_EQ(c[DestinationTab].x, 219);
    EXPECT_EQ(c[SourceRule].kind, "BorderControl");
    EXPECT_EQ(c[DestinationRule].x, 223);
}

struct LayoutCase {
    const char *what;
    std::string script; // run before cancelling; the layout is read at close
    bool relative;
    bool baseShape;
};

TEST(MorphDiffPanel, LaysOutEachSourceLayoutInBothModes)
{
    const LayoutCase layouts[] = {
        {"absolute tab, base shape off", "", false, false},
        {"absolute tab, base shape on", "set #7 1; ", false, true},
        {"relative tab", "set #73 1; ", true, false},
        {"relative tab and back, base shape on", "set #7 1; set #73 1; set #73 0; ", false, true},
    };
    for (int mode = 0; mode < 2; ++mode) {
        const char *command = mode ? "Dedud_Aviv2" : "Dedud_Aviv";
        for (const auto &l : layouts) {
            Session s;
            EXPECT_EQ(s.run(command, l.script + "cancel"), 0);
            const host::PanelRecord *panel = s.panel();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->title, command);
            EXPECT_FALSE(panel->accepted);
            EXPECT_EQ(panel->atClose.height, 220);
            ExpectLayout(panel->atClose.controls, mode, l.relative, l.baseShape,
                         std::string(command) + ", " + l.what);
        }
    }
}

TEST(MorphDiffPanel, FirstRunShowsEmptyRowsAbsoluteTabAndNoBaseShape)
{
    for (uint32_t build : {1539u, 1540u}) {
        for (int mode = 0; mode < 2; ++mode) {
            const std::string what = std::string(mode ? "Dedud_Aviv2" : "Dedud_Aviv") + " build " +
                                     std::to_string(build);
            Session s;
            s.h.state().build = build;
#ifndef _WIN32
            // Odd sizes: centred with halves rounded down. (On Windows the
            // module measures the real desktop, which the host reports too.)
            s.h.state().desktopWidth = 1001;
            s.h.state().desktopHeight = 777;
#endif
            EXPECT_EQ(s.run(mode ? "Dedud_Aviv2" : "Dedud_Aviv", "cancel"), 0);
            const host::PanelRecord *panel = s.panel();
            ASSERT_NE(panel, nullptr);
            EXPECT_EQ(panel->atOpen.x, (s.h.state().desktopWidth - 320) >> 1) << what;
            EXPECT_EQ(panel->atOpen.y, (s.h.state().desktopHeight - 250) >> 1) << what;
            const auto &c = panel->atOpen.controls;
            ExpectLayout(c, mode, false, false, what + " at open");
            EXPECT_EQ(c[SourceTab].integer, 0);
            EXPECT_EQ(c[BaseShapeToggle].integer, 0);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(c[RelativePopup(k)].integer, 0);
            for (int k = 0; k < 7; ++k) {
                EXPECT_EQ(c[AbsolutePopup(k)].integer, 0);
                EXPECT_EQ(c[AbsolutePopup(k)].item, "-- None --");
                EXPECT_EQ(c[DestinationPopup(k)].integer, 0);
            }
            // Both text sets read the same once decoded.
            EXPECT_EQ(c[BaseShapeToggle].label, "基本形状を参照する") << what;
            EXPECT_EQ(c[SourceTab].item, " 絶対モーフ ") << what;
            EXPECT_EQ(c[DestinationTab].item, " 相対モーフ ") << what;
            EXPECT_EQ(c[SourceTab].kind, "TabChoiceControl");
            EXPECT_EQ(c[InitSources].label, " Init");
            EXPECT_EQ(c[RelativeFill(0)].label, "N");
            EXPECT_EQ(c[DestinationReset(0)].label, "I");
            // A cancelled panel writes nothing.
            EXPECT_TRUE(support::EditsWere(s.h.record(), {{EDIT_SELECT_LISTING, EDIT_DISCARD}}));
            EXPECT_EQ(s.h.record().undo.size(), 0u);
            EXPECT_TRUE(s.h.record().messages.empty());
        }
    }
    // The relative tab's name, in both text sets.
    for (uint32_t build : {1539u, 1540u}) {
        Session s;
        s.h.state().build = build;
        s.run("Dedud_Aviv", "set #73 1; cancel");
        EXPECT_EQ(s.panel()->atClose.controls[SourceTab].item, " 相対モーフ ") << build;
    }
}

// The listing edit's selected points are gathered as the selected ones: on a
// host that presents them first and on one that presents every point in
// object order, the same sources are offered and the same differences
// written. With p3 and p4 selected, the first two points in object order
// (p0, p1) hold maps the selection does not (R1, R2, A0, A1, A2).
TEST(MorphDiffPanel, TheListingIsTheSameOnHostsOfEitherPresentation)
{
    for (bool objectOrder : {false, true}) {
        for (uint32_t build : {997u, 2000u}) {
            SCOPED_TRACE(std::string(objectOrder ? "object order" : "selected first") + ", build " +
                         std::to_string(build));
            Session s;
            s.h.behaviour().listingInObjectOrder = objectOrder;
            s.h.state().build = build;
            s.h.state().selectPoints(*s.object, {3, 4});
            EXPECT_EQ(s.run("Dedud_Aviv", RelativeRows({"R0", "D0"}, {"D1"}) + "accept"), 0);
            const auto &c = s.panel()->atOpen.controls;
            EXPECT_EQ(c[RelativePopup(0)].items, (std::vector<std::string>{"-- None --", "R0", "D0"}));
            EXPECT_EQ(c[AbsolutePopup(0)].items, (std::vector<std::string>{"-- None --"}));
            // D1 = D0 - R0 on the selected points.
            EXPECT_TRUE(support::MapValueIs(*s.object, MAP_TYPE_MORF, "D1", 3, {-8, -8, -8}));
            EXPECT_TRUE(support::MapValueIs(*s.object, MAP_TYPE_MORF, "D1", 4, {7, 7, 7}));
            EXPECT_TRUE(support::MapHasNoValue(*s.object, MAP_TYPE_MORF, "D1", 0));
        }
    }
}

TEST(MorphDiffPanel, OffersSelectedMapsAsSourcesAndEveryRelativeMapAsDestination)
{
    Session s;
    s.h.state().selectPoints(*s.object, {1}); // p1: values in R0, R2, A0, A2
    EXPECT_EQ(s.run("Dedud_Aviv", RelativeRows({"R0", "R2"}, {"D1"}) + "accept"), 0);
    const auto &c = s.panel()->atClose.controls;
    // "R1" holds no value on p1: it is not an item of the source popups.
    const std::vector<std::string> sources = {"-- None --", "R0", "R2"};
    const std::vector<std::string> everyRelative = {"-- None --", "R0", "R1", "R2", "D0", "D1"};
    EXPECT_EQ(c[RelativePopup(1)].items, sources);
    EXPECT_EQ(c[AbsolutePopup(0)].items, (std::vector<std::string>{"-- None --", "A0", "A2"}));
    EXPECT_EQ(c[DestinationPopup(0)].items, everyRelative);
    EXPECT_EQ(c[RelativePopup(1)].item, "R2");
    EXPECT_EQ(c[DestinationPopup(0)].item, "D1");
    ExpectMap(s, "D1", {None, V(2, -1, -2), None, None, None}, "D1 = R2 - R0 on p1");
}

struct ButtonCase {
    const char *what;
    std::string script;
    std::vector<std::pair<int, int>> values; // control and its value at close
};

TEST(MorphDiffPanel, ButtonsFillAndEmptyRows)
{
    const ButtonCase cases[] = {
        {"N on an empty row", "set #73 1; click " + Ref(RelativeFill(0)) + "; ",
         {{RelativePopup(0), 1}, {RelativePopup(3), 4}, {RelativePopup(4), 0}, {RelativePopup(7), 0}}},
        {"N on map 3 of 4", "set #73 1; " + Set(RelativePopup(2), "R2") + "click " + Ref(RelativeFill(2)) + "; ",
         {{RelativePopup(0), 0}, {RelativePopup(1), 0}, {RelativePopup(2), 3}, {RelativePopup(3), 4},
          {RelativePopup(4), 0}}},
        {"N on the absolute column", "click " + Ref(AbsoluteFill(1)) + "; ",
         {{AbsolutePopup(0), 0}, {AbsolutePopup(1), 1}, {AbsolutePopup(3), 3}, {AbsolutePopup(4), 0}}},
        {"N on the destinations", "click " + Ref(DestinationFill(0)) + "; ",
         {{DestinationPopup(0), 1}, {DestinationPopup(4), 5}, {DestinationPopup(5), 0}}},
        {"I empties its own row only",
         Set(DestinationPopup(0), "D0") + Set(DestinationPopup(1), "D1") + "click " + Ref(DestinationReset(0)) + "; ",
         {{DestinationPopup(0), 0}, {DestinationPopup(1), 5}}},
        {"I of an absolute row", Set(AbsolutePopup(2), "A2") + "click " + Ref(AbsoluteReset(2)) + "; ",
         {{AbsolutePopup(2), 0}}},
        {"Init empties only the column shown",
         Set(AbsolutePopup(0), "A1") + "set #73 1; " + Set(RelativePopup(0), "R1") + Set(RelativePopup(7), "R0") +
             Set(DestinationPopup(0), "D0") + "click " + Ref(InitSources) + "; ",
         {{RelativePopup(0), 0}, {RelativePopup(7), 0}, {AbsolutePopup(0), 2}, {DestinationPopup(0), 4}}},
        {"Init of the destinations",
         Set(AbsolutePopup(0), "A1") + Set(DestinationPopup(0), "D0") + Set(DestinationPopup(3), "R0") +
             "click " + Ref(InitDestinations) + "; ",
         {{AbsolutePopup(0), 2}, {DestinationPopup(0), 0}, {DestinationPopup(3), 0}}},
    };
    for (const auto &c : cases) {
        Session s;
        EXPECT_EQ(s.run("Dedud_Aviv", c.script + "cancel"), 0) << c.what;
        ASSERT_NE(s.panel(), nullptr);
        for (auto [control, value] : c.values)
            EXPECT_EQ(s.panel()->atClose.controls[control].integer, value) << c.what << " #" << control;
    }
}

TEST(MorphDiffPanel, KeysFlipTheTabAndClose)
{
    {
        // Space flips the source tab; any other key is left to the toolkit.
        Session s;
        EXPECT_EQ(s.run("Dedud_Aviv", "key Space; cancel"), 0);
        EXPECT_EQ(s.panel()->atClose.controls[SourceTab].integer, 1);
        s.run("Dedud_Aviv", "key Space; key Space; cancel");
        EXPECT_EQ(s.panel()->atClose.controls[SourceTab].integer, 0);
        // The handler answers 1 for the keys it used and 0 for the others.
        s.panels().clearRecords();
        s.run("Dedud_Aviv", "key Space; key x; cancel");
        const std::vector<std::string> notes = s.panels().scriptNotes();
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find("(key x): key 120 not used by the panel"), std::string::npos) << notes[0];
    }
    for (const char *key : {"Enter", "d"}) {
        // A close from the key handler accepts: the choice is checked and stored.
        Session s;
        // The cancel after the key is never reached (the fixture checks it stays unused).
        EXPECT_EQ(s.run("Dedud_Aviv", std::string("key Space; key ") + key + "; cancel", 1), 0);
        EXPECT_TRUE(s.panel()->accepted) << key;
        EXPECT_TRUE(s.h.record().hasMessage(MessageKind::Warning, "Mismatch Src & Dest selection number"));
        s.run("Dedud_Aviv", "cancel");
        EXPECT_EQ(s.panel()->atOpen.controls[SourceTab].integer, 1) << key;
    }
}

TEST(MorphDiffPanel, PreselectsTheLastAcceptedChoiceEvenWhenRefused)
{
    Session s;
    // One relative source only: refused by the count check, but remembered.
    const std::string first = Set(AbsolutePopup(0), "A1") + "set #73 1; " + Set(RelativePopup(0), "R2") +
                              Set(DestinationPopup(2), "D1") + "accept";
    EXPECT_EQ(s.run("Dedud_Aviv", first), 0);
    ASSERT_EQ(s.h.record().messages.size(), 1u);
    EXPECT_EQ(s.h.record().messages[0].text, "Mismatch Src & Dest selection number");
    EXPECT_FALSE(s.h.record().messages[0].hasSecond);
    EXPECT_EQ(s.h.record().edits.size(), 1u); // no write edit

    // A cancelled panel stores nothing, whatever was changed in it.
    for (int run = 0; run < 2; ++run) {
        s.run("Dedud_Aviv2", "set #73 0; set #7 1; " + Set(AbsolutePopup(0), "A2") + "cancel");
        const auto &open = s.panel()->atOpen.controls;
        EXPECT_EQ(open[SourceTab].integer, 1) << run;
        EXPECT_EQ(open[BaseShapeToggle].integer, 0) << run;
        EXPECT_EQ(open[RelativePopup(0)].item, "R2") << run;
        EXPECT_EQ(open[AbsolutePopup(0)].item, "A1") << run;
        EXPECT_EQ(open[DestinationPopup(2)].item, "D1") << run;
        EXPECT_EQ(open[DestinationPopup(0)].integer, 0) << run;
    }

    // An accepted one with the base shape stores the toggle, and the shown
    // layout follows it.
    s.run("Dedud_Aviv", "set #73 0; set #7 1; accept");
    s.run("Dedud_Aviv", "cancel");
    const auto &again = s.panel()->atOpen.controls;
    EXPECT_EQ(again[SourceTab].integer, 0);
    EXPECT_EQ(again[BaseShapeToggle].integer, 1);
    EXPECT_EQ(again[RelativePopup(0)].item, "R2");
    ExpectLayout(again, 0 /* Dedud_Aviv */, false, true, "base shape remembered");
}

TEST(MorphDiffPanel, RowsWhoseMapIsGoneShowNoneAndEndTheColumn)
{
    Session s;
    const std::string chain = RelativeRows({"R0", "R1", "R2"}, {"D0", "D1"}) + "accept";
    EXPECT_EQ(s.run("Dedud_Aviv", chain), 0);
    EXPECT_TRUE(support::NoMessages(s.h.record()));

    // R1 goes between the runs: the module's remembered names do not depend
    // on the host's texts, its row shows "-- None --" and the rows below keep
    // their maps but no longer count.
    RemoveMap(*s.object, "R1");
    const host::Object before = *s.object;
    EXPECT_EQ(s.run("Dedud_Aviv", "accept"), 0);
    const auto &open = s.panel()->atOpen.controls;
    EXPECT_EQ(open[RelativePopup(0)].item, "R0");
    EXPECT_EQ(open[RelativePopup(1)].integer, 0);
    EXPECT_EQ(open[RelativePopup(2)].item, "R2");
    EXPECT_EQ(open[DestinationPopup(1)].item, "D1");
    EXPECT_TRUE(support::MessagesWere(s.h.record(), {"warning: Mismatch Src & Dest selection number"}));
    EXPECT_TRUE(support::SameObject(*s.object, before));
}

TEST(MorphDiffPanel, CountCheck)
{
    struct Check {
        const char *what;
        std::string script;
        bool runs;
    } checks[] = {
        {"base shape and two absolute rows need exactly two destinations",
         "set #7 1; " + Set(AbsolutePopup(0), "A1") + Set(AbsolutePopup(1), "A2") + Set(DestinationPopup(0), "D0") +
             Set(DestinationPopup(1), "D1") + Set(DestinationPopup(2), "R0"),
         false},
        {"rows after the first empty one do not count",
         "set #7 1; " + Set(AbsolutePopup(0), "A1") + Set(AbsolutePopup(1), "A2") + Set(DestinationPopup(0), "D0") +
             Set(DestinationPopup(1), "D1") + Set(DestinationPopup(3), "R0"),
         true},
        {"seven absolute rows without the base shape take six destinations",
         "set #7 1; click " + Ref(DestinationFill(0)) + "; " + Set(DestinationPopup(5), "D1") +
             Set(DestinationPopup(6), "D0") + "set #7 0; click " + Ref(AbsoluteFill(0)) + "; " + Set(AbsolutePopup(3), "A0") +
             Set(AbsolutePopup(4), "A1") + Set(AbsolutePopup(5), "A2") + Set(AbsolutePopup(6), "A0"),
         true},
    };
    for (const auto &c : checks) {
        Session s;
        EXPECT_EQ(s.run("Dedud_Aviv", c.script + "accept"), 0) << c.what;
        EXPECT_EQ(s.h.record().hasMessage(MessageKind::Warning, "Mismatch Src & Dest selection number"), !c.runs)
            << c.what;
        EXPECT_EQ(s.h.record().edits.size(), c.runs ? 4u : 1u) << c.what;
    }
}

// ---------------------------------------------------------------------------
// Failures and the build gates.

const std::string RelativeChain = RelativeRows({"R0", "R1"}, {"D1"}) + "accept";

void ExpectUnchanged(const Session &s, const host::Object &before, const std::string &what)
{
    ASSERT_EQ(s.object->maps.size(), before.maps.size()) << what;
    for (size_t i = 0; i < before.maps.size(); ++i) {
        EXPECT_EQ(s.object->maps[i].name, before.maps[i].name) << what;
        EXPECT_EQ(s.object->maps[i].values, before.maps[i].values) << what << " " << before.maps[i].name;
        EXPECT_EQ(s.object->maps[i].present, before.maps[i].present) << what << " " << before.maps[i].name;
    }
}

TEST(MorphDiffFailures, StopBeforeThePanel)
{
    struct Stop {
        const char *what;
        std::function<void(Session &)> setUp;
        int result;
        std::vector<std::string> messages;
        std::vector<std::pair<int, int>> edits; // begin and end codes; -1: refused
        bool withRelative = true;
    } stops[] = {
        {"no relative map, though absolute ones", [](Session &) {}, 0, {"warning: Not found VMap"}, {}, false},
        {"no point selected", [](Session &s) { s.h.state().selectNone(); }, 0, {},
         {{EDIT_SELECT_LISTING, EDIT_DISCARD}}},
        {"no scene objects service", [](Session &s) { s.h.faults().withhold("Scene Objects 4"); }, 2, {}, {}},
        {"no message service", [](Session &s) { s.h.faults().withhold("Info Messages 2"); }, 2, {}, {}},
        {"read edit refused", [](Session &s) { s.h.faults().refuseEdit = 1; }, 2, {},
         {{EDIT_SELECT_LISTING, -1}}},
        {"no panel services", [](Session &s) { s.h.faults().withhold("LWPanelServices"); }, 0, {},
         {{EDIT_SELECT_LISTING, EDIT_DISCARD}}},
    };
    for (const auto &stop : stops) {
        for (const char *command : {"Dedud_Aviv", "Dedud_Aviv2"}) {
            const std::string what = std::string(command) + ", " + stop.what;
            Session s(MakeObject(stop.withRelative));
            const host::Object before = *s.object;
            stop.setUp(s);
            EXPECT_EQ(s.run(command, ""), stop.result) << what; // no panel to script
            EXPECT_TRUE(support::MessagesWere(s.h.record(), stop.messages)) << what;
            EXPECT_TRUE(support::EditsWere(s.h.record(), stop.edits)) << what;
            EXPECT_EQ(s.panel(), nullptr) << what;
            EXPECT_TRUE(s.h.record().undo.empty()) << what;
            EXPECT_TRUE(support::SameObject(*s.object, before)) << what;
        }
    }
    {
        // Polygon mode: the command switches to point mode first.
        Session s;
        s.h.state().selectionMode = 1;
        s.run("Dedud_Aviv", "cancel");
        ASSERT_FALSE(s.h.record().commands.empty());
        EXPECT_EQ(s.h.record().commands[0].name, "POINT_MODE");
    }
}

TEST(MorphDiffFailures, StopAfterThePanelWithNothingWritten)
{
    {
        Session s;
        const host::Object before = *s.object;
        s.h.faults().refuseMeshView = true;
        EXPECT_EQ(s.run("Dedud_Aviv", RelativeChain), 0);
        ASSERT_EQ(s.h.record().messages.size(), 1u);
        EXPECT_EQ(s.h.record().messages[0].kind, MessageKind::Error);
        EXPECT_EQ(s.h.record().messages[0].text, "Irregular Object");
        EXPECT_FALSE(s.h.record().messages[0].hasSecond);
        ASSERT_EQ(s.h.record().edits.size(), 2u); // no clearing of the current morph
        EXPECT_EQ(s.h.record().edits[1].endCode, EDIT_DISCARD);
        EXPECT_EQ(s.h.record().undo.size(), 2u);
        ExpectUnchanged(s, before, "no mesh view");
    }
    {
        // The write edit refused: the undo group is still closed.
        Session s;
        const host::Object before = *s.object;
        s.h.faults().refuseEdit = 2;
        EXPECT_EQ(s.run("Dedud_Aviv", RelativeChain), 2);
        EXPECT_EQ(s.h.record().undo.size(), 2u);
        ExpectUnchanged(s, before, "write edit refused");
    }
}

// Maps that vanish while the panel is open (removed from the object as the
// panel closes) cannot be resolved in the write edit's mesh view.
TEST(MorphDiffFailures, ChosenMapsWithoutAMapInTheView)
{
    struct Lookup {
        const char *what;
        std::vector<std::string> removed;
        const char *second;
    } lookups[] = {
        {"destination and source missing", {"R1", "D1"}, "dstID"},
        {"destination missing", {"D1"}, "dstID"},
        {"source missing", {"R1"}, "srcID"},
    };
    for (const auto &l : lookups) {
        Session s;
        host::Object before;
        s.h.panels().setObserver([&](const host::PanelRecord &, host::PanelMoment moment) {
            if (moment != host::PanelMoment::Close)
                return;
            for (const std::string &name : l.removed)
                RemoveMap(*s.object, name);
            before = *s.object;
        });
        EXPECT_EQ(s.run("Dedud_Aviv", RelativeChain), 0) << l.what;
        ASSERT_EQ(s.h.record().messages.size(), 1u) << l.what << "\n" << s.h.record().messageText();
        EXPECT_EQ(s.h.record().messages[0].kind, MessageKind::Error);
        EXPECT_EQ(s.h.record().messages[0].text, "Found irregular VMap");
        EXPECT_EQ(s.h.record().messages[0].second, l.second) << l.what;
        EXPECT_EQ(s.h.record().viewsTaken, 1);
        EXPECT_EQ(s.h.record().viewsReleased, 1);
        ASSERT_EQ(s.h.record().edits.size(), 2u) << l.what;
        EXPECT_EQ(s.h.record().edits[1].endCode, EDIT_DISCARD);
        ExpectUnchanged(s, before, l.what);
    }
}

TEST(MorphDiffFailures, EachFailedAllocationLeavesTheObjectUnchanged)
{
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 100) << "allocations never stop failing";
        Session s;
        const host::Object before = *s.object;
        s.h.faults().failAllocation = n;
        EXPECT_EQ(s.runCutShort("Dedud_Aviv2", RelativeChain), 0) << "allocation " << n;
        if (s.h.record().failedAllocations == 0) {
            EXPECT_TRUE(s.h.record().messages.empty()) << s.h.record().messageText();
            ExpectMap(s, "D1", {V(0.5f, 0.25f, 0), V(-1, -1, -1), V(2, 2, 2), None, None}, "after the faults");
            break;
        }
        const std::string what = "allocation " + std::to_string(n);
        ASSERT_EQ(s.h.record().messages.size(), 1u) << what << "\n" << s.h.record().messageText();
        EXPECT_EQ(s.h.record().messages[0].kind, MessageKind::Error) << what;
        EXPECT_EQ(s.h.record().messages[0].text, "err") << what;
        EXPECT_FALSE(s.h.record().messages[0].hasSecond) << what;
        EXPECT_TRUE(s.h.record().undo.empty()) << what;
        ExpectUnchanged(s, before, what);
    }
}

TEST(MorphDiff, UndoGroupAndMorphClearingOnlyAboveBuild1447)
{
    for (uint32_t build : {997u, 1447u, 1448u}) { // 997: the older point scans too
        Session s;
        s.h.state().build = build;
        s.h.state().setCurrentMorph(MAP_TYPE_MORF, "R0");
        EXPECT_EQ(s.run("Dedud_Aviv", RelativeChain), 0);
        ExpectMap(s, "D1", {V(0.5f, 0.25f, 0), V(-1, -1, -1), V(2, 2, 2), None, None}, "D1");
        const bool newer = build > 1447;
        ASSERT_EQ(s.h.record().undo.size(), newer ? 2u : 0u) << build;
        EXPECT_EQ(s.h.state().hasCurrentMorph(), !newer) << build;
        EXPECT_EQ(s.h.record().edits.size(), newer ? 4u : 2u) << build;
        if (newer) {
            // The write edit and the clearing sit inside the undo group.
            EXPECT_EQ(s.h.record().undo[0].event, host::UndoEvent::Begin);
            EXPECT_LT(s.h.record().undo[0].order, s.h.record().edits[1].beginOrder);
            EXPECT_GT(s.h.record().undo[1].order, s.h.record().edits[3].endOrder);
        }
        EXPECT_EQ(s.object->findMap(MAP_TYPE_SPOT, "_TEMP_UNSEL_MORPH_"), nullptr) << build;
    }
}

} // namespace
