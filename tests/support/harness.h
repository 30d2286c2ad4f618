// Harness of the end-to-end tests: the built module loaded through the host.
//
//   class MyTest : public support::ModuleTest {};
//   TEST_F(MyTest, Something) {
//       host::Object &object = useObject(support::ObjectBuilder()
//           .layer(1).point(0, 0, 0).point(1, 2, 3)
//           .layer(2).point(5, 5, 5)
//           .morf("smile", {{0, {1, 0, 0}}, {1, {0, 1, 0}}})   // point index, value
//           .spot("pose", {{2, {5, 5, 6}}})
//           .build());                          // foreground = first layer, all points selected
//       state().setCurrentMorph(MAP_TYPE_MORF, "smile");
//       script("set #2 1; accept");                             // the panel's user
//       EXPECT_EQ(run("RozezEredaDaror"), 0);   // fails the test on host faults or a faulty script
//       EXPECT_TRUE(support::EditsWere(record(), {{EDIT_SELECT_USER, EDIT_KEEP}}));
//       EXPECT_TRUE(support::HasMessage(record(), host::MessageKind::Warning, "Not found VMap"));
//       EXPECT_TRUE(support::MapValueIs(object, MAP_TYPE_MORF, "smile", 0, {1, 0, 0}));
//   }
//
// ModuleTest loads a fresh copy of the module for every test (remembered
// settings start anew); reload() loads it again within a test; a test about
// remembering simply calls run() several times. run() is strict: host faults,
// panel script errors, unused actions and panels the script did not end fail
// the test (see ModuleSession); a test that provokes faults on purpose uses
// runExpectingFaults().
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace support {

using Vec3 = std::array<float, 3>;

// Builds an object in a few lines: layers in order, points into the last
// layer begun, maps of dimension 3 with values on the given point indices.
class ObjectBuilder {
public:
    ObjectBuilder &fileName(const std::string &name);
    ObjectBuilder &referenceName(const std::string &name);
    ObjectBuilder &layer(int number, const std::string &name = "");
    ObjectBuilder &pivot(float x, float y, float z); // of the last layer
    ObjectBuilder &point(float x, float y, float z);
    ObjectBuilder &points(std::initializer_list<Vec3> positions);
    // A map of `type` (created empty if missing) with values on given points.
    ObjectBuilder &map(uint32_t type, const std::string &name,
                       std::initializer_list<std::pair<uint32_t, Vec3>> values = {});
    ObjectBuilder &morf(const std::string &name,
                        std::initializer_list<std::pair<uint32_t, Vec3>> values = {});
    ObjectBuilder &spot(const std::string &name,
                        std::initializer_list<std::pair<uint32_t, Vec3>> values = {});
    // A map holding `value` on every point.
    ObjectBuilder &mapEverywhere(uint32_t type, const std::string &name, Vec3 value);
    host::Object build() const;

private:
    struct PendingMap {
        uint32_t type;
        std::string name;
        std::vector<std::pair<uint32_t, Vec3>> values;
        bool everywhere = false;
        Vec3 all{};
    };
    host::Object object_;
    std::vector<PendingMap> maps_;
};

// The identifier the host's edit of sequence number `sequence` in its run
// (its beginEdit call, counting from 1, refused calls included) gives the
// object point `index`, and the point index an identifier names, whichever
// edit gave it. Each edit hands out identifiers of its own: the sequence
// number in the high 32 bits, index + 1 in the low 32.
PointId EditPointId(std::size_t sequence, std::size_t index);
std::size_t PointIndexOf(PointId point);
// The identifier of `index` in the last edit begun in the run of `record`.
inline PointId LastEditPointId(const host::RunRecord &record, std::size_t index)
{
    return EditPointId(record.edits.size(), index);
}

// Loads the module file beside the test program; null with a test failure
// when it cannot be loaded.
std::unique_ptr<host::LoadedModule> LoadBuiltModule();

// One load of the module in one host, run strictly. Its host's listing edits
// present the selected points first, or every point in object order when the
// environment has MORPHTOOLS_TEST_LISTING=object. ModuleTest holds one; a
// test whose cases each need a fresh module and host makes a ModuleSession of
// its own per case.
//
// run() fails the test (ADD_FAILURE) when the run shows any of:
//  - a host fault (edits ended twice, used after their end or left open, undo
//    groups unbalanced, leaked blocks, panel faults);
//  - an error of the panel script (an action the panel refused or did not know);
//  - actions of the script left unused (the command showed fewer panels, or
//    closed one earlier, than the script says);
//  - a panel that the script did not end. Every panel the command opens must be
//    ended by the script's own accept or cancel; after a key that makes the
//    panel close itself, write accept (the toolkit takes it as restating that
//    close). A script that runs out while a panel is open would have the
//    toolkit accept the panel as it stands: this fixture takes that for a
//    forgotten action and fails the test, so a test never passes on a panel it
//    did not mean to accept. An empty script is right only for a run that
//    opens no panel.
// A script is for the next run only. A test that provokes faults on purpose
// uses runExpectingFaults(), which checks none of these.
class ModuleSession {
public:
    ModuleSession(); // loads the built module, with a test failure if it cannot
    virtual ~ModuleSession();
    ModuleSession(const ModuleSession &) = delete;
    ModuleSession &operator=(const ModuleSession &) = delete;

    bool loaded() const { return module_ != nullptr; }
    host::Host &modeller() { return host_; }
    host::ModellerState &state() { return host_.state(); }
    host::FaultPlan &faults() { return host_.faults(); }
    host::PanelToolkit &panels() { return host_.panels(); }
    const host::RunRecord &record() const { return host_.record(); }
    host::LoadedModule &module() { return *module_; }

    // Puts `object` into the scene as the current object; the foreground is
    // its first layer (or `foreground`, by the modeller's numbers: a layer's place
    // from 1), and all its points are selected.
    host::Object &useObject(host::Object object, std::vector<int> foreground = {});
    host::Object &object(); // the current object

    // The panel user of the next run (see host/panels/toolkit.h). `leftOver`:
    // how many of the last actions the run is meant never to reach (a test
    // showing that a key closes the panel writes a cancel after it that must
    // stay unused); the run then fails unless exactly those are unused.
    void script(const std::string &actions, std::size_t leftOver = 0);

    // Runs a server; fails the test as said above.
    int run(const std::string &serverName);
    // The same for a trial of an injected failure, after which the command
    // may stop before it reaches the panel or the rest of the script: actions
    // left unused are allowed, everything else is checked.
    int runCutShort(const std::string &serverName);
    // The same for a run whose host refuses or loses a write on purpose: the
    // run must have host faults, each one a write lost (host::LOST_WRITE_FAULT),
    // since the module cannot see them; all else is checked as by runCutShort.
    int runLosingWrites(const std::string &serverName);
    // The same for a trial that may or may not lose writes (a sweep's): host
    // faults are allowed only when writes were lost, and then only those.
    int runMayLoseWrites(const std::string &serverName);
    // Runs a server and returns its result without any of those checks.
    int runExpectingFaults(const std::string &serverName);

    // The last panel opened (null when none was).
    const host::PanelRecord *lastPanel();

    // Starts the module again from its initial static data.
    void reload();
    // Loads another module file in place of the built one (for tests of the
    // host with small modules of their own); reload() then loads that file.
    // False, with a test failure, when it cannot be loaded.
    bool loadModule(const std::string &path);

private:
    host::Host host_;
    std::unique_ptr<host::LoadedModule> module_;
    std::string modulePath_; // empty: the built module
    std::vector<host::PanelAction> script_;
    std::size_t leftOver_ = 0;

    enum class LostWritesAre { Faults, Required, Allowed };
    int runChecked(const std::string &serverName, bool mayStopEarly, LostWritesAre lost = LostWritesAre::Faults);
};

class ModuleTest : public ::testing::Test, public ModuleSession {
protected:
    void SetUp() override;
};

// Each edit of the run was begun with the first code and ended exactly once
// with the second, in this order (refused edits count with end code -1).
::testing::AssertionResult EditsWere(const host::RunRecord &record,
                                     const std::vector<std::pair<int, int>> &beginEnd);
// Every edit begun was ended exactly once.
::testing::AssertionResult EditsBalanced(const host::RunRecord &record);
// Writes the run's host refused or lost (each edit's roads.lostWrites).
uint64_t LostWrites(const host::RunRecord &record);
// The run lost writes and its host said so: at least one lost, and every
// host fault of the run is a write lost.
::testing::AssertionResult LostWritesReported(const host::RunRecord &record);
::testing::AssertionResult HasMessage(const host::RunRecord &record, host::MessageKind kind,
                                      const std::string &text);
// The run showed exactly these message lines ("warning: X", "error: X / Y").
::testing::AssertionResult MessagesWere(const host::RunRecord &record,
                                        const std::vector<std::string> &lines);
::testing::AssertionResult NoMessages(const host::RunRecord &record);

// Point positions and map values, exactly (as floats).
::testing::AssertionResult PositionIs(const host::Object &object, uint32_t point, Vec3 expected);
::testing::AssertionResult MapValueIs(const host::Object &object, uint32_t type,
                                      const std::string &name, uint32_t point, Vec3 expected);
::testing::AssertionResult MapHasNoValue(const host::Object &object, uint32_t type,
                                         const std::string &name, uint32_t point);
// Two objects are the same: layers, positions, maps (order, types, names,
// dimensions, values where present, presence) and the change marks.
::testing::AssertionResult SameObject(const host::Object &actual, const host::Object &expected);
// The same, allowing the change marks (pointsMoved, changed) to differ.
::testing::AssertionResult SameContent(const host::Object &actual, const host::Object &expected);

} // namespace support
