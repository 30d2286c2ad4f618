// The fault sweep: every command the module registers, found through its
// server table, is run with each of its failure points in turn made to fail:
// the n-th module allocation, the n-th mesh edit begun, the n-th fallible
// host call of any kind (a map write, a selection for writing, a mesh view, a
// panel create, a control add: the plan's one counter over all kinds, so the
// per-kind counters need no walk of their own), for n = 1 until a run
// completes untouched, and once with mesh views that offer no release; on the
// newest host build and on build 997, on a host whose writes answer 0 and on
// one whose writes answer garbage. After each trial the strict fixture has
// checked for host faults (leaks, edits not ended exactly once, unbalanced
// undo groups, panels left); the sweep checks that the object is as it was,
// as the clean run leaves it, or as the command's failure rules allow, and
// that a run that did nothing but reports success said why in a message. A
// trial whose host refused a write is the exception: the module cannot see
// it, so the host must report it (a fault naming the write, which makes
// morphhost write nothing), and its object is not checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/harness.h"

namespace {

using support::ObjectBuilder;

// How one command is swept: an object and a modeller state on which its
// clean run reaches its edits, and the panel's user of that run.
//
// To sweep a new command, add an entry named by its server name: build a
// small object (a few points, two or three maps), set in `prepare` what its
// run needs (current morph, selection, build), and write the script that
// makes its clean run edit the object (worked out with morphhost
// --show-panels). A command registered without an entry fails the test.
struct Outcome;
struct SweepEntry {
    const char *server;
    std::function<host::Object()> object;
    std::function<void(support::ModuleSession &)> prepare;
    const char *script; // empty for a command without a panel
    // Besides "unchanged" and "as the clean run leaves it", what the
    // command's failure rules let a failed run leave; null: nothing else.
    std::function<::testing::AssertionResult(const Outcome &clean, const Outcome &trial)> alsoAllowed;
    // The script on builds 1447 and below, where it differs (a control that
    // only newer builds show); null: the same script.
    const char *olderScript = nullptr;
};

// Two layers (the second in the background), relative and absolute maps with
// values on some points only.
host::Object MorphObject()
{
    return ObjectBuilder()
        .fileName("/sweep.lwo") // the transforms find the current object by its name
        .layer(1)
        .points({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {0, 1, 0}})
        .layer(2)
        .point(5, 5, 5)
        .morf("R0", {{0, {0.5f, 0.25f, 0.125f}}, {1, {1.26f, 1, 1}}, {4, {2, 2, 2}}})
        .morf("R1", {{0, {1, 0.25f, 0}}, {2, {2.55f, 2, 2}}})
        .morf("D1")
        .spot("A0", {{0, {2, 2, 3}}, {1, {4, 6, 6}}})
        .spot("A1", {{0, {1, 1, 1}}, {2, {8, 8, 8}}})
        .build();
}

void SelectSome(support::ModuleSession &s)
{
    s.state().selectPoints(s.object(), {0, 1, 2, 4});
    s.state().setCurrentMorph(MAP_TYPE_MORF, "R0");
}

const char RelativeChain[] = "set #73 1; set #10 \"R0\"; set #12 \"R1\"; set #47 \"D1\"; accept";

::testing::AssertionResult CompleteWithTemporaryMapLeft(const Outcome &clean, const Outcome &trial);

const std::vector<SweepEntry> &Entries()
{
    static const std::vector<SweepEntry> entries = {
        // R0 at 50 % and R1 at 100 % baked into the base shape, the current
        // morph released (#66) first.
        {"Apply_Morphs", MorphObject, SelectSome,
         "set #66 1; set #1 \"R0\"; set #18 50; set #2 \"R1\"; accept", CompleteWithTemporaryMapLeft,
         "set #1 \"R0\"; set #18 50; set #2 \"R1\"; accept"},
        {"Dedud_Aviv", MorphObject, SelectSome, RelativeChain, CompleteWithTemporaryMapLeft},
        {"Dedud_Aviv2", MorphObject, SelectSome, RelativeChain, CompleteWithTemporaryMapLeft},
        // R0 halved about the origin; A0 turned a quarter about Y.
        {"Scale_Morph", MorphObject, SelectSome,
         "set 0x8002 \"R0\"; set 0x8008 0.5; set 0x8003 \"\xE3\x82\xBC\xE3\x83\xAD\"; accept", CompleteWithTemporaryMapLeft},
        {"Ruzera_Vazar", MorphObject, SelectSome,
         "set 0x8002 \"A0\"; set 0x800b 1; set 0x800a 90; accept", CompleteWithTemporaryMapLeft},
        {"SetAbsMorphVal", MorphObject,
         [](support::ModuleSession &s) {
             SelectSome(s);
             s.state().setCurrentMorph(MAP_TYPE_SPOT, "A1");
         },
         "", nullptr},
        // Every relative map at digit index 1: two maps with values to write.
        {"RozezEredaDaror", MorphObject, SelectSome, "set #5 1; set #1 1; accept", nullptr},
        // Set on the default axes, the Y amount 0.5, force mapping on.
        {"MorphModAnyAxis", MorphObject, SelectSome, "set #0 \"R0\"; set #14 0.5; accept", nullptr},
    };
    return entries;
}

const SweepEntry *EntryFor(const std::string &server)
{
    for (const SweepEntry &entry : Entries())
        if (server == entry.server)
            return &entry;
    return nullptr;
}

// What a run left: its result, the object before and after, its record and
// how many panels it showed.
struct Outcome {
    int result = -1;
    host::Object before, after;
    host::RunRecord record;
    std::size_t panels = 0;
    int selectionMode = 0; // the modeller's after the run
};

// One run of a command in a fresh load of the module on a host of `build`
// (answering every write with garbage when `garbage` is set), with `fault`
// applied to the fault plan; without one, the clean run, checked strictly.
// `setUp` sets the host up further before the run.
Outcome RunOnce(const SweepEntry &entry, uint32_t build, bool garbage,
                const std::function<void(host::FaultPlan &)> &fault,
                const std::function<void(support::ModuleSession &)> &setUp = nullptr)
{
    support::ModuleSession s;
    Outcome out;
    if (!s.loaded())
        return out;
    s.useObject(entry.object());
    s.state().build = build;
    entry.prepare(s);
    if (setUp)
        setUp(s);
    out.before = s.object();
    s.faults().garbageWriteResults = garbage;
    if (fault)
        fault(s.faults());
    s.script(build <= 1447 && entry.olderScript ? entry.olderScript : entry.script);
    out.result = fault ? s.runMayLoseWrites(entry.server) : s.run(entry.server);
    out.after = s.object();
    out.record = s.record();
    out.panels = s.panels().panelRecords().size();
    out.selectionMode = s.state().selectionMode;
    return out;
}

int UndoDepth(const host::RunRecord &record)
{
    int depth = 0;
    for (const host::UndoRecord &u : record.undo)
        depth += u.event == host::UndoEvent::Begin ? 1 : -1;
    return depth;
}

// The commands that clear the current morph do so through a temporary map
// (the differences and the transforms after their kept edit): when the host
// does not begin the edit that removes it, the map stays, and the run ends
// with 0 as it would have (the clearing gives no result).
::testing::AssertionResult CompleteWithTemporaryMapLeft(const Outcome &clean, const Outcome &trial)
{
    if (trial.result != ACTIVATE_OK)
        return ::testing::AssertionFailure() << "result " << trial.result << ", not 0";
    host::Object left = trial.after;
    auto &maps = left.maps;
    const std::size_t count = maps.size();
    for (std::size_t i = 0; i < maps.size(); ++i)
        if (maps[i].type == MAP_TYPE_SPOT && maps[i].name == "_TEMP_UNSEL_MORPH_")
            maps.erase(maps.begin() + static_cast<long>(i));
    if (maps.size() == count)
        return ::testing::AssertionFailure() << "no temporary map left";
    return support::SameContent(left, clean.after);
}

// Maps selected for reading in a run, and how many of those selections were
// given a previous handle (the modeller's interface passes none).
std::pair<int, int> ReadSelections(const host::RunRecord &record)
{
    std::pair<int, int> counts{0, 0};
    for (const host::EditRecord &e : record.edits) {
        counts.first += e.roads.readSelections;
        counts.second += e.roads.previousHandles;
    }
    return counts;
}

// The checks of one trial against the clean run (the host faults were
// checked by the strict fixture during the run).
void CheckTrial(const SweepEntry &entry, const Outcome &clean, const Outcome &trial)
{
    EXPECT_EQ(ReadSelections(trial.record).second, 0) << "a map selected for reading with a previous handle";
    EXPECT_TRUE(support::EditsBalanced(trial.record));
    EXPECT_EQ(UndoDepth(trial.record), 0) << "undo groups left open";
    EXPECT_TRUE(trial.result == ACTIVATE_OK || trial.result == ACTIVATE_BAD_HOST) << trial.result;
    // A write the host refused the module cannot see: the host says so with
    // a fault naming it (the run's fixture checked that every fault is such
    // a write), and such a run is never written (morphhost fails it), so its
    // object is not held to the command's failure rules.
    if (support::LostWrites(trial.record) > 0) {
        EXPECT_TRUE(support::LostWritesReported(trial.record));
        return;
    }
    const bool unchanged = support::SameObject(trial.after, trial.before);
    const ::testing::AssertionResult complete = support::SameObject(trial.after, clean.after);
    // A run that did all of its work ends as the clean one does: a refused
    // edit of the clearing of the current morph (which gives no result) does
    // not turn the run into a failure.
    if (complete && !unchanged) {
        EXPECT_EQ(trial.result, clean.result) << "the object is whole, the result is not the clean run's";
    }
    if (!unchanged && !complete) {
        const ::testing::AssertionResult other =
            entry.alsoAllowed ? entry.alsoAllowed(clean, trial) : ::testing::AssertionFailure() << "";
        EXPECT_TRUE(other) << "the object is neither as it was nor as the clean run leaves it ("
                           << complete.message() << ")" << (entry.alsoAllowed ? ", nor as the rules allow: " : "")
                           << other.message() << "\nresult " << trial.result << ", messages:\n"
                           << trial.record.messageText();
    }
    // A run that did nothing must not claim success silently. A command whose
    // panel could not be shown stops without a word, as its failure rules
    // say: its user sees no panel.
    const bool panelMissing = trial.panels < clean.panels;
    if (unchanged && trial.result == ACTIVATE_OK && !panelMissing &&
        trial.record.messageText() == clean.record.messageText())
        ADD_FAILURE() << "result 0 with nothing done and no message of its own:\n" << trial.record.messageText();
}

// One family of faults: sets the n-th failure, and tells whether it struck.
struct Family {
    const char *name;
    std::function<void(host::FaultPlan &, int n)> set;
    std::function<bool(const host::RunRecord &)> struck;
    bool repeated; // n = 1, 2, ...; else one trial
};

bool AnEditRefused(const host::RunRecord &r)
{
    for (const host::EditRecord &e : r.edits)
        if (e.refused)
            return true;
    return false;
}

const Family Families[] = {
    {"allocation", [](host::FaultPlan &p, int n) { p.failAllocation = n; },
     [](const host::RunRecord &r) { return r.failedAllocations > 0; }, true},
    {"mesh edit", [](host::FaultPlan &p, int n) { p.refuseEdit = n; }, AnEditRefused, true},
    {"fallible call", [](host::FaultPlan &p, int n) { p.failFallibleCall = n; },
     [](const host::RunRecord &r) { return r.failedFallibleCalls > 0; }, true},
    {"view without release", [](host::FaultPlan &p, int) { p.viewWithoutRelease = true; },
     [](const host::RunRecord &r) { return r.viewsTaken > 0; }, false},
};

// Bounds each walk: no command has this many failure points of one kind on
// the small object above.
constexpr int MaxTrials = 200;

TEST(FaultSweep, EveryRegisteredCommandSurvivesEachFailure)
{
    const std::unique_ptr<host::LoadedModule> module = support::LoadBuiltModule();
    ASSERT_TRUE(module);
    ASSERT_FALSE(module->servers().empty());
    int readSelections = 0; // of the clean runs: the previous-handle check above saw some
    for (const host::ServerInfo &server : module->servers()) {
        SCOPED_TRACE(server.name);
        const SweepEntry *entry = EntryFor(server.name);
        if (!entry) {
            ADD_FAILURE() << "no sweep entry for the command \"" << server.name
                          << "\": add one to Entries() in tests/sweep/sweep_test.cpp (see SweepEntry)";
            continue;
        }
        // The newest roads (fast scans, writes into a selected map, undo
        // groups, UTF-8 texts) and the oldest (point records, writes by name).
        for (uint32_t build : {host::DEFAULT_HOST_BUILD, 997u}) {
            SCOPED_TRACE("build " + std::to_string(build));
            // On a host whose writes answer 0 and on one whose writes answer
            // garbage (their results are not the module's to read).
            for (bool garbage : {false, true}) {
                SCOPED_TRACE(garbage ? "writes answer garbage" : "writes answer 0");
                const Outcome clean = RunOnce(*entry, build, garbage, nullptr);
                ASSERT_EQ(clean.result, ACTIVATE_OK) << clean.record.messageText();
                ASSERT_FALSE(support::SameContent(clean.after, clean.before))
                    << "the clean run must change the object";
                const std::pair<int, int> selections = ReadSelections(clean.record);
                EXPECT_EQ(selections.second, 0) << "a map selected for reading with a previous handle";
                readSelections += selections.first;

                for (const Family &family : Families) {
                    SCOPED_TRACE(family.name);
                    for (int n = 1;; ++n) {
                        ASSERT_LE(n, MaxTrials) << "failures never stop striking";
                        SCOPED_TRACE("n = " + std::to_string(n));
                        const Outcome trial =
                            RunOnce(*entry, build, garbage, [&](host::FaultPlan &plan) { family.set(plan, n); });
                        if (!family.struck(trial.record)) {
                            // Untouched: the run is the clean one.
                            EXPECT_EQ(trial.result, clean.result);
                            EXPECT_TRUE(support::SameObject(trial.after, clean.after));
                            break;
                        }
                        CheckTrial(*entry, clean, trial);
                        if (!family.repeated)
                            break;
                    }
                }
            }
        }
    }
    EXPECT_GT(readSelections, 0);
}

// No command reads a write's, a move's, a write selection's or a removal's
// result: on a host that answers them with garbage every command leaves the
// object, its messages, its edits and its result exactly as on one that
// answers 0, on each side of every build gate of the writes.
TEST(FaultSweep, GarbageWriteResultsChangeNothing)
{
    const std::unique_ptr<host::LoadedModule> module = support::LoadBuiltModule();
    ASSERT_TRUE(module);
    for (const host::ServerInfo &server : module->servers()) {
        SCOPED_TRACE(server.name);
        const SweepEntry *entry = EntryFor(server.name);
        ASSERT_TRUE(entry);
        for (uint32_t build : {host::DEFAULT_HOST_BUILD, 1447u, 997u}) {
            SCOPED_TRACE("build " + std::to_string(build));
            const Outcome zero = RunOnce(*entry, build, false, nullptr);
            const Outcome garbage = RunOnce(*entry, build, true, nullptr);
            EXPECT_EQ(garbage.result, zero.result);
            EXPECT_TRUE(support::SameObject(garbage.after, zero.after));
            EXPECT_FALSE(support::SameContent(garbage.after, garbage.before));
            EXPECT_EQ(garbage.record.messageText(), zero.record.messageText());
            ASSERT_EQ(garbage.record.edits.size(), zero.record.edits.size());
            for (std::size_t e = 0; e < zero.record.edits.size(); ++e)
                EXPECT_EQ(garbage.record.edits[e].endCode, zero.record.edits[e].endCode) << "edit " << e;
            EXPECT_EQ(garbage.record.valuesWritten, zero.record.valuesWritten);
            EXPECT_EQ(garbage.record.pointsMoved, zero.record.pointsMoved);
        }
    }
}

// "Allocation Monitor" and "Desktop Metrics" are this project's own
// services, which a modeller does not offer: a host that answers null to
// both changes nothing in any command's result, object, messages or edits.
TEST(FaultSweep, TheProjectsOwnServicesChangeNothingWhenAbsent)
{
    int monitored = 0, measured = 0; // runs that looked either up
    for (const SweepEntry &entry : Entries()) {
        SCOPED_TRACE(entry.server);
        for (uint32_t build : {host::DEFAULT_HOST_BUILD, 997u}) {
            SCOPED_TRACE("build " + std::to_string(build));
            const Outcome offered = RunOnce(entry, build, false, nullptr);
            const Outcome absent = RunOnce(entry, build, false, nullptr, [](support::ModuleSession &s) {
                s.faults().withhold(SERVICE_ALLOCATION_MONITOR);
                s.faults().withhold(SERVICE_DESKTOP_METRICS);
            });
            monitored += offered.record.lookedUp(SERVICE_ALLOCATION_MONITOR);
            measured += offered.record.lookedUp(SERVICE_DESKTOP_METRICS);
            EXPECT_EQ(absent.result, offered.result);
            EXPECT_TRUE(support::SameObject(absent.after, offered.after));
            EXPECT_EQ(absent.record.messageText(), offered.record.messageText());
            ASSERT_EQ(absent.record.edits.size(), offered.record.edits.size());
            for (std::size_t e = 0; e < offered.record.edits.size(); ++e)
                EXPECT_EQ(absent.record.edits[e].endCode, offered.record.edits[e].endCode) << "edit " << e;
            EXPECT_EQ(absent.panels, offered.panels);
        }
    }
    EXPECT_GT(monitored, 0);
#ifndef _WIN32
    EXPECT_GT(measured, 0); // on Windows the desktop window gives the size
#endif
    (void)measured;
}

// A host may give 0 (or any code) to a command it knows: a command that
// switches the modeller to point mode executes the code the lookup gave, on
// a host that numbers its commands from 0 as on one that numbers them from 1.
TEST(FaultSweep, TheModeSwitchRunsWhateverCodeTheLookupGives)
{
    int switched = 0;
    for (const SweepEntry &entry : Entries()) {
        SCOPED_TRACE(entry.server);
        for (uint32_t major : {8u, 9u}) {
            SCOPED_TRACE("major " + std::to_string(major));
            auto inPolygonMode = [major](bool fromZero) {
                return [major, fromZero](support::ModuleSession &s) {
                    s.state().major = major;
                    s.state().selectionMode = 1;
                    s.modeller().behaviour().commandCodesFromZero = fromZero;
                };
            };
            const Outcome fromOne = RunOnce(*EntryFor(entry.server), host::DEFAULT_HOST_BUILD, false, nullptr,
                                            inPolygonMode(false));
            const Outcome fromZero = RunOnce(*EntryFor(entry.server), host::DEFAULT_HOST_BUILD, false, nullptr,
                                             inPolygonMode(true));
            EXPECT_EQ(fromZero.selectionMode, fromOne.selectionMode);
            EXPECT_EQ(fromZero.result, fromOne.result);
            EXPECT_TRUE(support::SameObject(fromZero.after, fromOne.after));
            ASSERT_EQ(fromZero.record.commands.size(), fromOne.record.commands.size());
            for (const host::CommandRecord &command : fromZero.record.commands) {
                EXPECT_EQ(command.result, 0) << command.name;
                if (command.name == (major == 9 ? "POINT_MODE" : "SEL_POINT")) {
                    EXPECT_EQ(command.code, major == 9 ? 0 : 3);
                }
            }
            if (fromZero.selectionMode == 0)
                ++switched;
        }
    }
    // SetAbsMorphVal, the transforms, the differences and Apply_Morphs switch.
    EXPECT_GE(switched, 2 * 6);
}

// Memory running out inside a host service, at each call of a command's run
// in turn (every one of a short run, evenly spread ones of a longer): the
// call fails at the host's side and nothing unwinds through the module's
// frames (the run returns), the run has a host fault that says memory ran
// out (morphhost then fails the object, status 3, nothing written), and the
// result is one an activation may give. A failure set past the
// run's last call leaves the clean run.
TEST(FaultSweep, EveryCommandSurvivesMemoryRunningOutInAnyHostService)
{
    for (const SweepEntry &entry : Entries()) {
        SCOPED_TRACE(entry.server);
        const Outcome clean = RunOnce(entry, host::DEFAULT_HOST_BUILD, false, nullptr);
        const uint64_t calls = clean.record.serviceCalls;
        ASSERT_GT(calls, 10u);
        EXPECT_FALSE(clean.record.outOfMemory);
        // The last call (the end of the run's last edit, or its last message) and one past it too.
        std::vector<uint64_t> trials;
        for (uint64_t n = 1; n < calls; n += std::max<uint64_t>(1, calls / 80)) trials.push_back(n);
        trials.insert(trials.end(), {calls, calls + 1});
        for (uint64_t n : trials) {
            SCOPED_TRACE("n = " + std::to_string(n));
            support::ModuleSession s;
            ASSERT_TRUE(s.loaded());
            s.useObject(entry.object());
            entry.prepare(s);
            s.faults().failServiceMemory = static_cast<int>(n);
            s.script(entry.script);
            const int result = s.runExpectingFaults(entry.server);
            const host::RunRecord &record = s.record();
            if (n > calls) {
                EXPECT_FALSE(record.outOfMemory);
                EXPECT_TRUE(record.faults.empty()) << record.faultText();
                EXPECT_TRUE(support::SameObject(s.object(), clean.after));
                continue;
            }
            EXPECT_TRUE(record.outOfMemory);
            EXPECT_EQ(record.failedServiceCalls, 1u);
            EXPECT_NE(record.faultText().find("out of memory in a host service"), std::string::npos)
                << record.faultText();
            EXPECT_TRUE(result == ACTIVATE_OK || result == ACTIVATE_BAD_HOST) << result;
            EXPECT_FALSE(s.modeller().running());
        }
    }
}

} // namespace
