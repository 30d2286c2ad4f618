// The end-to-end harness: object builder, module fixture and record checks.
#include "tests/support/harness.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "host/panels/toolkit.h"

namespace support {

// ---------------------------------------------------------------- ObjectBuilder

ObjectBuilder &ObjectBuilder::fileName(const std::string &name)
{
    object_.fileName = name;
    return *this;
}

ObjectBuilder &ObjectBuilder::referenceName(const std::string &name)
{
    object_.referenceName = name;
    return *this;
}

// Opens a layer whose firstPoint is the number of points added so far: after three points, the
// next layer starts at 3. Points go to the last layer opened, so add a layer's points before
// opening the next one; an earlier layer can't be extended later.
ObjectBuilder &ObjectBuilder::layer(int number, const std::string &name)
{
    host::Layer layer;
    layer.number = number;
    layer.name = name;
    layer.firstPoint = static_cast<uint32_t>(object_.pointCount());
    object_.layers.push_back(layer);
    return *this;
}

// Sets the pivot of the last layer opened, not of the object. With no layer yet, layer 1 is opened
// first so that back() has something to refer to.
ObjectBuilder &ObjectBuilder::pivot(float x, float y, float z)
{
    if (object_.layers.empty())
        layer(1);
    host::Layer &last = object_.layers.back();
    last.pivot[0] = x;
    last.pivot[1] = y;
    last.pivot[2] = z;
    return *this;
}

ObjectBuilder &ObjectBuilder::point(float x, float y, float z)
{
    if (object_.layers.empty())
        layer(1);
    object_.positions.insert(object_.positions.end(), {x, y, z});
    // Holds the layer's index in the layers list, not its number: a point in a sole layer numbered
    // 5 stores 0.
    object_.pointLayer.push_back(static_cast<uint32_t>(object_.layers.size() - 1));
    ++object_.layers.back().pointCount;
    return *this;
}

ObjectBuilder &ObjectBuilder::points(std::initializer_list<Vec3> positions)
{
    for (const Vec3 &p : positions)
        point(p[0], p[1], p[2]);
    return *this;
}

// Only queues the values. Point indices are checked in build, so a map may name points that are
// added after this call.
ObjectBuilder &ObjectBuilder::map(uint32_t type, const std::string &name,
                                  std::initializer_list<std::pair<uint32_t, Vec3>> values)
{
    maps_.push_back(PendingMap{type, name, std::vector<std::pair<uint32_t, Vec3>>(values), false, {}});
    return *this;
}

ObjectBuilder &ObjectBuilder::morf(const std::string &name,
                                   std::initializer_list<std::pair<uint32_t, Vec3>> values)
{
    return map(MAP_TYPE_MORF, name, values);
}

ObjectBuilder &ObjectBuilder::spot(const std::string &name,
                                   std::initializer_list<std::pair<uint32_t, Vec3>> values)
{
    return map(MAP_TYPE_SPOT, name, values);
}

ObjectBuilder &ObjectBuilder::mapEverywhere(uint32_t type, const std::string &name, Vec3 value)
{
    // The list of values stays empty and the flag is set, so build writes the value to each point
    // of the finished object, including those added after this call.
    maps_.push_back(PendingMap{type, name, {}, true, value});
    return *this;
}

host::Object ObjectBuilder::build() const
{
    // Maps are sized when the points are all known.
    host::Object object = object_;
    // Pending maps are applied in call order, and entries with the same type and name share one
    // map. So mapEverywhere followed by map for point 2 fills the map and then overrides point 2;
    // in the reverse order the override would be lost.
    for (const PendingMap &pending : maps_) {
        host::VertexMap *map = object.findMap(pending.type, pending.name);
        if (!map)
            map = &object.addMap(pending.type, pending.name, 3);
        // The flag sits in the loop condition, so maps with listed values skip this loop. Values
        // are three floats a point: point 2 takes slots 6 to 8.
        for (std::size_t p = 0; pending.everywhere && p < object.pointCount(); ++p) {
            std::memcpy(&map->values[3 * p], pending.all.data(), sizeof(float) * 3);
            map->present[p] = 1;
        }
        for (const auto &entry : pending.values) {
            // A bad index is recorded as a test failure and skipped, because the copy below would
            // write past the end of the map's values.
            if (entry.first >= object.pointCount()) {
                ADD_FAILURE() << "ObjectBuilder: map \"" << pending.name << "\" names point "
                              << entry.first << " of " << object.pointCount();
                continue;
            }
            std::memcpy(&map->values[3 * entry.first], entry.second.data(), sizeof(float) * 3);
            map->present[entry.first] = 1;
        }
    }
    return object;
}

// ---------------------------------------------------------------- ModuleTest

PointId EditPointId(std::size_t sequence, std::size_t index)
{
    // The sequence goes in the upper 32 bits and index + 1 in the lower, so even sequence 0, index
    // 0 gives a non-null id. Sequence 2, index 5 gives 0x200000006. The shift needs a 64-bit
    // uintptr_t.
    return reinterpret_cast<PointId>((static_cast<uintptr_t>(sequence) << 32) + index + 1);
}

// Undoes EditPointId whatever the sequence: the cast to 32 bits drops the upper half, so
// 0x200000006 becomes 6 and then 5. A null id gives 4294967295, which is out of range for any real
// object, so compare the result with the point count before indexing.
std::size_t PointIndexOf(PointId point)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(point)) - 1u;
}

// Returns null after recording a non-fatal failure, so callers must still test the result.
std::unique_ptr<host::LoadedModule> LoadBuiltModule()
{
    std::string error;
    std::unique_ptr<host::LoadedModule> module = host::LoadModule(host::DefaultModulePath(), &error);
    if (!module)
        ADD_FAILURE() << error;
    return module;
}

ModuleSession::ModuleSession() : module_(LoadBuiltModule())
{
    // ctest runs some suites a second time on a host whose listing edits
    // present every point in object order (tests/CMakeLists.txt).
    const char *listing = std::getenv("MORPHTOOLS_TEST_LISTING");
    // getenv returns null for an unset variable, so that is tested before strcmp. Any value other
    // than exactly "object" leaves the flag off.
    host_.behaviour().listingInObjectOrder = listing && std::strcmp(listing, "object") == 0;
}

ModuleSession::~ModuleSession() = default;

void ModuleTest::SetUp()
{
    // A fatal failure in SetUp keeps googletest from running the test body; the non-fatal one from
    // LoadBuiltModule would let it go on without a module.
    ASSERT_TRUE(loaded()) << "the module file could not be loaded";
}

// Replaces the whole scene, so references to a previous object must not be used afterwards. An
// empty foreground list means layer 1, unless the object has no layers, in which case the list
// stays empty.
host::Object &ModuleSession::useObject(host::Object object, std::vector<int> foreground)
{
    host_.scene().clear();
    host::Object &added = host_.scene().addObject(std::move(object));
    host_.state().currentObject = 0;
    if (foreground.empty() && !added.layers.empty())
        foreground.push_back(1); // the first layer, by the modeller's count
    host_.state().foregroundLayers = foreground;
    host_.state().selectAll(added);
    return added;
}

host::Object &ModuleSession::object()
{
    host::Object *current = host_.currentObject();
    if (!current) {
        ADD_FAILURE() << "no current object: call useObject first";
        // The function must return a reference, so after noting the failure it installs an empty
        // object and the test can run on.
        return useObject(host::Object());
    }
    return *current;
}

// Sets the actions for the next run alone, since running clears them. leftOver is how many of them
// the test expects to remain unused at the end.
void ModuleSession::script(const std::string &actions, std::size_t leftOver)
{
    // Both are reset before parsing, so a script that fails to parse leaves an empty one behind
    // rather than that of an earlier call.
    script_.clear();
    leftOver_ = 0;
    try {
        script_ = host::ParsePanelScript(actions);
    } catch (const host::PanelScriptError &error) {
        ADD_FAILURE() << "panel script: " << error.what();
        return;
    }
    if (leftOver > script_.size())
        ADD_FAILURE() << "panel script: " << leftOver << " actions meant to stay unused, of " << script_.size();
    leftOver_ = leftOver;
}

// Runs the server without judging the outcome: faults, script errors and unused actions are left
// for the test to inspect. The script is handed over and cleared first, so it is used up even when
// there is no module and -1 is returned.
int ModuleSession::runExpectingFaults(const std::string &serverName)
{
    host_.panels().setScript(script_);
    script_.clear();
    leftOver_ = 0;
    if (!module_) {
        ADD_FAILURE() << "no module loaded";
        return -1;
    }
    return host_.run(*module_, serverName);
}

int ModuleSession::run(const std::string &serverName) { return runChecked(serverName, false); }

// Unlike run, doesn't complain about the number of unused actions. Script errors and panels left
// without an accept or cancel are still reported.
int ModuleSession::runCutShort(const std::string &serverName) { return runChecked(serverName, true); }

// Fails unless at least one write was lost and the host reported it; any other kind of fault fails
// too.
int ModuleSession::runLosingWrites(const std::string &serverName)
{
    return runChecked(serverName, true, LostWritesAre::Required);
}

// Accepts lost writes if they occur, under the same conditions as runLosingWrites. If none was
// lost, any host fault is a failure.
int ModuleSession::runMayLoseWrites(const std::string &serverName)
{
    return runChecked(serverName, true, LostWritesAre::Allowed);
}

int ModuleSession::runChecked(const std::string &serverName, bool mayStopEarly, LostWritesAre lost)
{
    // Copied before the run because runExpectingFaults clears both members. The two sizes below
    // mark where this run's entries begin in lists that carry over from earlier runs.
    const std::vector<host::PanelAction> actions = script_;
    const std::size_t leftOver = leftOver_;
    const std::size_t panelsBefore = host_.panels().panelRecords().size();
    const std::size_t errorsBefore = host_.panels().scriptErrors().size();
    const int result = runExpectingFaults(serverName);
    const std::string where = " in the run of " + serverName;

    if (lost == LostWritesAre::Required || (lost == LostWritesAre::Allowed && LostWrites(record()) > 0)) {
        const ::testing::AssertionResult reported = LostWritesReported(record());
        if (!reported)
            ADD_FAILURE() << reported.message() << where;
    } else if (!record().faults.empty()) {
        ADD_FAILURE() << "host faults" << where << ":\n" << record().faultText();
    }
    const std::vector<std::string> &errors = host_.panels().scriptErrors();
    for (std::size_t i = errorsBefore; i < errors.size(); ++i)
        ADD_FAILURE() << "panel script error" << where << ": " << errors[i];

    const std::vector<host::PanelAction> &unused = host_.panels().unusedActions();
    // The count must match exactly: using up actions that were meant to remain is as much a
    // failure as leaving too many.
    if (unused.size() != leftOver && !mayStopEarly) {
        std::string texts;
        for (const host::PanelAction &a : unused)
            texts += " (" + a.text + ")";
        ADD_FAILURE() << unused.size() << " panel script actions left unused" << where << ", " << leftOver
                      << " meant to be:" << texts;
    }
    // Each panel opened must have taken one accept or cancel of the script,
    // but for a panel a key closed when the test leaves the rest unused.
    std::size_t ends = leftOver > 0 ? 1 : 0;
    // Counts the ends among the consumed actions, taking the unused ones as the tail of the
    // script: with five actions and two unused, indices 0 to 2 are looked at. Adding to i instead
    // of subtracting from the size avoids unsigned wraparound.
    for (std::size_t i = 0; i + unused.size() < actions.size(); ++i)
        ends += actions[i].kind == host::PanelAction::Kind::Accept ||
                actions[i].kind == host::PanelAction::Kind::Cancel;
    // Three panels opened against two ends reports 1 of 3. Fewer panels than ends is not reported
    // here.
    const std::size_t opened = host_.panels().panelRecords().size() - panelsBefore;
    if (opened > ends)
        ADD_FAILURE() << opened - ends << " of " << opened
                      << " panels were not ended by the script" << where
                      << " (accepted as they stood when the actions ran out): end each with accept or cancel";
    return result;
}

// Null if no panel has been opened. The records span runs, so after a run that opened none this is
// still a panel of an earlier run. The pointer refers into the host's vector and may dangle once
// another panel is recorded.
const host::PanelRecord *ModuleSession::lastPanel()
{
    const std::vector<host::PanelRecord> &records = host_.panels().panelRecords();
    return records.empty() ? nullptr : &records.back();
}

void ModuleSession::reload()
{
    // The old module is released before the next load, so the session doesn't hold two at once. An
    // empty modulePath_ means loadModule was never given a path, and the default module is loaded
    // again.
    module_.reset();
    if (modulePath_.empty())
        module_ = LoadBuiltModule();
    else
        loadModule(modulePath_);
}

bool ModuleSession::loadModule(const std::string &path)
{
    module_.reset();
    // The path is kept even if loading fails, so a later reload tries it again. When reload calls
    // this, path refers to modulePath_ itself: the self-assignment is harmless, but clearing the
    // member first would lose the path.
    modulePath_ = path;
    std::string error;
    module_ = host::LoadModule(path, &error);
    if (!module_)
        ADD_FAILURE() << error;
    return module_ != nullptr;
}

// ---------------------------------------------------------------- checks

uint64_t LostWrites(const host::RunRecord &record)
{
    uint64_t lost = 0;
    for (const host::EditRecord &e : record.edits)
        lost += e.roads.lostWrites;
    return lost;
}

::testing::AssertionResult LostWritesReported(const host::RunRecord &record)
{
    // Three things must hold: a write was lost, the host raised a fault, and no fault is of
    // another kind. One unrelated fault among lost-write faults is enough to fail.
    if (LostWrites(record) == 0)
        return ::testing::AssertionFailure() << "no write was lost";
    if (record.faults.empty())
        return ::testing::AssertionFailure() << "writes were lost without a host fault";
    for (const std::string &fault : record.faults)
        if (!host::IsLostWriteFault(fault))
            return ::testing::AssertionFailure() << "host fault: " << fault;
    return ::testing::AssertionSuccess();
}

namespace {

std::string EditText(int begin, int end)
{
    std::ostringstream text;
    // The begin code prints in hex and the end code in decimal, so 16 and 0 give "(0x10 -> 0)".
    // Stream bases persist, hence the switch back.
    text << "(0x" << std::hex << begin << std::dec << " -> " << end << ")";
    return text.str();
}

std::string Vec(const float *v)
{
    std::ostringstream text;
    // Nine significant digits tell any two different float values apart, so a mismatch in the last
    // bit still shows in the message.
    text.precision(9);
    text << "(" << v[0] << ", " << v[1] << ", " << v[2] << ")";
    return text.str();
}

// Compares bits rather than values: 0.0 and -0.0 differ, while a NaN matches an identical NaN.
bool SameBits(const float *a, const float *b, std::size_t n) { return std::memcmp(a, b, n * sizeof(float)) == 0; }

::testing::AssertionResult Compare(const host::Object &actual, const host::Object &expected, bool marks)
{
    auto fail = [](const std::string &what) { return ::testing::AssertionFailure() << what; };
    if (actual.fileName != expected.fileName || actual.referenceName != expected.referenceName)
        return fail("object names differ");
    if (actual.layers.size() != expected.layers.size())
        return fail("layer counts differ: " + std::to_string(actual.layers.size()) + " vs " +
                    std::to_string(expected.layers.size()));
    for (std::size_t i = 0; i < actual.layers.size(); ++i) {
        const host::Layer &a = actual.layers[i], &e = expected.layers[i];
        if (a.number != e.number || a.name != e.name || !SameBits(a.pivot, e.pivot, 3) ||
            a.parent != e.parent || a.flags != e.flags || a.firstPoint != e.firstPoint ||
            a.pointCount != e.pointCount || a.polygonCount != e.polygonCount)
            return fail("layer " + std::to_string(i) + " differs");
        // With marks set, the record of what was touched counts as well as the data; this and the
        // maps' changed mark are what separates SameObject from SameContent.
        if (marks && a.pointsMoved != e.pointsMoved)
            return fail("layer " + std::to_string(i) + " pointsMoved differs");
    }
    if (actual.pointLayer != expected.pointLayer)
        return fail("point layers differ");
    // Sizes are compared before the loop because it indexes both arrays by the actual object's
    // point count.
    if (actual.positions.size() != expected.positions.size())
        return fail("point counts differ");
    for (std::size_t p = 0; p < actual.pointCount(); ++p)
        if (!SameBits(&actual.positions[3 * p], &expected.positions[3 * p], 3))
            return fail("point " + std::to_string(p) + " is at " + Vec(&actual.positions[3 * p]) +
                        ", expected " + Vec(&expected.positions[3 * p]));
    if (actual.maps.size() != expected.maps.size())
        return fail("map counts differ: " + std::to_string(actual.maps.size()) + " vs " +
                    std::to_string(expected.maps.size()));
    // Maps are paired by position, so the same maps in another order count as different.
    for (std::size_t m = 0; m < actual.maps.size(); ++m) {
        const host::VertexMap &a = actual.maps[m], &e = expected.maps[m];
        const std::string label = "map " + std::to_string(m) + " \"" + e.name + "\"";
        if (a.type != e.type || a.name != e.name || a.dimension != e.dimension)
            return fail(label + " differs in type, name or dimension (found \"" + a.name + "\")");
        if (a.present != e.present)
            return fail(label + ": points holding values differ");
        // The size test comes first so that memcmp stays within both arrays. The whole array is
        // compared, including the slots of points that hold no value.
        if (a.values.size() != e.values.size() || !SameBits(a.values.data(), e.values.data(), a.values.size()))
            return fail(label + ": values differ");
        if (marks && a.changed != e.changed)
            return fail(label + ": changed mark differs");
    }
    return ::testing::AssertionSuccess();
}

} // namespace

::testing::AssertionResult EditsWere(const host::RunRecord &record,
                                     const std::vector<std::pair<int, int>> &beginEnd)
{
    std::string found, wanted;
    // A refused edit is shown with end code -1, the same code a test gives to expect a refusal. An
    // edit ended twice gets the suffix "x2".
    for (const host::EditRecord &edit : record.edits)
        found += EditText(edit.selectionCode, edit.refused ? -1 : edit.endCode) +
                 (edit.endCount > 1 ? "x" + std::to_string(edit.endCount) : "") + " ";
    for (const auto &edit : beginEnd)
        wanted += EditText(edit.first, edit.second) + " ";
    bool same = record.edits.size() == beginEnd.size();
    // The counts must match before the loop starts, which keeps the index valid in both lists; the
    // first mismatch stops it.
    for (std::size_t i = 0; same && i < beginEnd.size(); ++i) {
        const host::EditRecord &edit = record.edits[i];
        // A refused edit matches only an expected end of -1. An accepted one must have been ended
        // exactly once, with the expected code.
        same = edit.selectionCode == beginEnd[i].first &&
               (edit.refused ? beginEnd[i].second == -1
                             : edit.endCount == 1 && edit.endCode == beginEnd[i].second);
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "edits were " << (found.empty() ? "none " : found)
                                         << "; expected " << (wanted.empty() ? "none" : wanted);
}

::testing::AssertionResult EditsBalanced(const host::RunRecord &record)
{
    for (std::size_t i = 0; i < record.edits.size(); ++i) {
        const host::EditRecord &edit = record.edits[i];
        // Refused edits are exempt from the count. For the rest, zero ends fails just as two do.
        if (!edit.refused && edit.endCount != 1)
            return ::testing::AssertionFailure()
                   << "edit " << i << " was ended " << edit.endCount << " times";
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult HasMessage(const host::RunRecord &record, host::MessageKind kind,
                                      const std::string &text)
{
    if (record.hasMessage(kind, text))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no " << host::MessageKindName(kind) << " \"" << text
                                         << "\"; messages were:\n" << record.messageText();
}

::testing::AssertionResult MessagesWere(const host::RunRecord &record, const std::vector<std::string> &lines)
{
    std::string wanted;
    // The whole text is compared, so order, repeats and extra messages matter. An empty list
    // demands an empty text, which is how NoMessages works.
    for (const std::string &line : lines)
        wanted += line + "\n";
    if (record.messageText() == wanted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "messages were:\n" << record.messageText() << "expected:\n" << wanted;
}

::testing::AssertionResult NoMessages(const host::RunRecord &record) { return MessagesWere(record, {}); }

::testing::AssertionResult PositionIs(const host::Object &object, uint32_t point, Vec3 expected)
{
    if (point >= object.pointCount())
        return ::testing::AssertionFailure() << "no point " << point;
    const float *p = &object.positions[3 * point];
    // Compares values, not bits as Compare does: -0.0 passes for 0.0, and an expected NaN can
    // never match.
    if (p[0] == expected[0] && p[1] == expected[1] && p[2] == expected[2])
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "point " << point << " is at " << Vec(p) << ", expected "
                                         << Vec(expected.data());
}

::testing::AssertionResult MapValueIs(const host::Object &object, uint32_t type, const std::string &name,
                                      uint32_t point, Vec3 expected)
{
    const host::VertexMap *map = object.findMap(type, name);
    if (!map)
        return ::testing::AssertionFailure() << "no map \"" << name << "\"";
    const float *v = map->valueAt(point);
    if (!v)
        return ::testing::AssertionFailure() << "point " << point << " has no value in \"" << name << "\"";
    if (map->dimension == 3 && v[0] == expected[0] && v[1] == expected[1] && v[2] == expected[2])
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "point " << point << " holds " << Vec(v) << " in \"" << name
                                         << "\", expected " << Vec(expected.data());
}

::testing::AssertionResult MapHasNoValue(const host::Object &object, uint32_t type, const std::string &name,
                                         uint32_t point)
{
    // A missing map is a failure rather than a pass, so a misspelled name can't make the check
    // succeed.
    const host::VertexMap *map = object.findMap(type, name);
    if (!map)
        return ::testing::AssertionFailure() << "no map \"" << name << "\"";
    if (map->valueAt(point))
        return ::testing::AssertionFailure() << "point " << point << " holds a value in \"" << name << "\"";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SameObject(const host::Object &actual, const host::Object &expected)
{
    return Compare(actual, expected, true);
}

::testing::AssertionResult SameContent(const host::Object &actual, const host::Object &expected)
{
    return Compare(actual, expected, false);
}

} // namespace support
