// Script pieces and snapshot checks of the panel tests.
#include "tests/support/panel_checks.h"

#include <sstream>

namespace support {

// Writes the script text that drives a panel and compares recorded controls with expected values.
// The number and click pieces write the control through Ref, so the "#N" form is set in one place.
// The checks return an AssertionResult instead of asserting, which leaves the choice of EXPECT or
// ASSERT to the calling test. Those that take the whole list test the index before reading, so a
// short panel gives a failure message and no out-of-range read. LaidOutAs leaves the place of a
// row to PlacedAt.
std::string Ref(int index) { return "#" + std::to_string(index); }

// Set(3, "R0") gives: set #3 "R0"; with the item copied between the quotes as it stands, without
// escaping.
std::string Set(int control, const std::string &item) { return "set " + Ref(control) + " \"" + item + "\"; "; }

std::string SetNumber(int control, double value)
{
    std::ostringstream text;
    // Seventeen significant digits let a double survive the trip through text; the stream's
    // default of six would turn 0.1234567 into 0.123457.
    text.precision(17);
    text << "set " << Ref(control) << " " << value << "; ";
    return text.str();
}

std::string Click(int control) { return "click " + Ref(control) + "; "; }

// A ghosted control counts as not shown, just like a hidden one; DrawnAs tells the two apart.
bool Shown(const host::ControlRecord &control) { return control.draw == host::DrawState::Shown; }

namespace {

const char *DrawName(host::DrawState draw)
{
    switch (draw) {
    case host::DrawState::Shown: return "shown";
    case host::DrawState::Ghosted: return "ghosted";
    case host::DrawState::Hidden: return "hidden";
    }
    // Reached by a value outside the three cases, so that a failure message still has a text to
    // print.
    return "?";
}

::testing::AssertionResult Missing(const std::vector<host::ControlRecord> &controls, int index)
{
    // Indexes count from 0: with three controls, index 3 is the first to end here.
    return ::testing::AssertionFailure() << "no control #" << index << " (the panel has " << controls.size() << ")";
}

} // namespace

::testing::AssertionResult PlacedAt(const std::vector<host::ControlRecord> &controls, int index, int x, int y)
{
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
        return Missing(controls, index);
    const host::ControlRecord &c = controls[static_cast<std::size_t>(index)];
    if (c.x == x && c.y == y)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "control #" << index << " \"" << c.label << "\" is at (" << c.x << ", "
                                         << c.y << "), expected (" << x << ", " << y << ")";
}

::testing::AssertionResult DrawnAs(const std::vector<host::ControlRecord> &controls, int index, host::DrawState draw)
{
    if (index < 0 || static_cast<std::size_t>(index) >= controls.size())
        return Missing(controls, index);
    const host::ControlRecord &c = controls[static_cast<std::size_t>(index)];
    if (c.draw == draw)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "control #" << index << " \"" << c.label << "\" is " << DrawName(c.draw)
                                         << ", expected " << DrawName(draw);
}

::testing::AssertionResult SizedAs(const host::ControlRecord &control, const char *kind, uint32_t descriptor,
                                   int width, int height)
{
    // The lambda returns its result by value, so a caller can append its own detail to this common
    // start.
    auto fail = [&]() {
        return ::testing::AssertionFailure() << "control #" << control.index << " " << control.kind << " \""
                                             << control.label << "\": ";
    };
    if (control.kind != kind)
        return fail() << "expected a " << kind;
    if (control.descriptor != descriptor)
        return fail() << "descriptor type " << control.descriptor << ", expected " << descriptor;
    // Tested whatever the descriptor, so a control with a range fails even if its kind and
    // descriptor match.
    if (control.ranged)
        return fail() << "has a range";
    if (descriptor == DESCRIPTOR_AREA && (control.width != width || control.height != height))
        return fail() << "area " << control.width << " x " << control.height << ", expected " << width << " x "
                      << height;
    // The meaning of `width` depends on the kind: a choice descriptor on a popup compares it with
    // the popup width, on another kind with the orientation.
    if (descriptor == DESCRIPTOR_CHOICE && control.kind == CONTROL_POPUP && control.popupWidth != width)
        return fail() << "popup width " << control.popupWidth << ", expected " << width;
    if (descriptor == DESCRIPTOR_CHOICE && control.kind != CONTROL_POPUP && control.orientation != width)
        return fail() << "orientation " << control.orientation << ", expected " << width;
    // For descriptors other than area and choice, width and height have not been looked at.
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult LaidOutAs(const std::vector<host::ControlRecord> &controls, std::size_t count,
                                     const std::vector<Placed> &table)
{
    // The count is compared apart from the table, which may therefore list just some of the
    // controls; an empty table checks the count alone.
    if (controls.size() != count)
        return ::testing::AssertionFailure() << "the panel has " << controls.size() << " controls, expected "
                                             << count;
    for (const Placed &row : table) {
        // PlacedAt repeats this test, but the kind and label are read before it is called.
        if (row.index < 0 || static_cast<std::size_t>(row.index) >= controls.size())
            return Missing(controls, row.index);
        const host::ControlRecord &c = controls[static_cast<std::size_t>(row.index)];
        if (c.kind != row.kind || c.label != row.label)
            return ::testing::AssertionFailure() << "control #" << row.index << " is " << c.kind << " \"" << c.label
                                                 << "\", expected " << row.kind << " \"" << row.label << "\"";
        ::testing::AssertionResult placed = PlacedAt(controls, row.index, row.x, row.y);
        // Returned whole, since its message already names the control and both places.
        if (!placed)
            return placed;
    }
    return ::testing::AssertionSuccess();
}

} // namespace support
