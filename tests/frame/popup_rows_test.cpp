// The popup-row handlers every classic panel shares: the column fill and the
// reset of one row, on popups that keep only their integer value.
#include <gtest/gtest.h>

#include <vector>

#include "frame/popup_rows.h"

namespace {

// A popup that only keeps its integer value.
struct StubPopup {
    // Must stay the first member: StubGet and StubSet receive a pointer to this control and cast
    // it back to the StubPopup around it, which works only while both share one address.
    PanelControl control;
    int value;
};

void StubGet(PanelControl *control, int attribute, PanelValue *value)
{
    ASSERT_EQ(attribute, CONTROL_VALUE);
    value->type = VALUE_INTEGER;
    value->v.integer = reinterpret_cast<StubPopup *>(control)->value;
}

void StubSet(PanelControl *control, int attribute, const PanelValue *value)
{
    ASSERT_EQ(attribute, CONTROL_VALUE);
    ASSERT_EQ(value->type, static_cast<uint32_t>(VALUE_INTEGER));
    reinterpret_cast<StubPopup *>(control)->value = value->v.integer;
}

struct Column {
    std::vector<StubPopup> popups;
    std::vector<PanelControl *> controls;

    explicit Column(std::vector<int> values)
    {
        popups.resize(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            popups[i].control = PanelControl{nullptr, nullptr, StubGet, StubSet};
            popups[i].value = values[i];
        }
        // The pointers are taken once popups has its final size, because a later resize could move
        // the elements and leave controls dangling.
        for (auto &p : popups)
            controls.push_back(&p.control);
    }
    std::vector<int> values() const
    {
        std::vector<int> out;
        for (auto &p : popups)
            out.push_back(p.value);
        return out;
    }
};

struct FillCase {
    const char *what;
    std::vector<int> before;
    int startRow;
    int listSize;
    std::vector<int> after;
};

TEST(FillPopupSequence, FillsFromTheStartRowDown)
{
    // An empty start row counts as 1, and each row below takes one more than the row above until
    // the number passes listSize; from there on rows get 0. From 3 with a list of 4, the rows
    // become 3, 4, 0, 0, 0. A start value of 7 with the same list is already past the end, and it
    // does not restart at 1.
    const FillCase cases[] = {
        {"empty start row takes the first map", {0, 0, 0, 0, 0, 0, 0}, 0, 3, {1, 2, 3, 0, 0, 0, 0}},
        {"map 3 of 4 gives 3, 4, then none", {0, 0, 3, 0, 0, 0, 0}, 2, 4, {0, 0, 3, 4, 0, 0, 0}},
        {"rows above the start keep their values", {5, 6, 0, 9, 9, 9, 9}, 2, 9, {5, 6, 1, 2, 3, 4, 5}},
        {"a start value past the list empties every row from there", {0, 7, 1, 1}, 1, 4, {0, 0, 0, 0}},
        {"an empty list empties the rows", {0, 2, 2, 2}, 1, 0, {0, 0, 0, 0}},
        {"last row alone", {1, 1, 1, 0, 0, 0, 0, 0}, 7, 8, {1, 1, 1, 0, 0, 0, 0, 1}},
    };
    for (const auto &c : cases) {
        Column column(c.before);
        FillPopupSequence(column.controls.data(), c.startRow, static_cast<int>(c.before.size()),
                          c.listSize);
        EXPECT_EQ(column.values(), c.after) << c.what;
    }
}

TEST(ResetPopupHandler, EmptiesOnlyItsOwnPopup)
{
    Column column({3, 4, 5});
    // The first argument is null, so the handler has to reach the popup through the control alone.
    ResetPopupHandler(nullptr, column.controls[1]);
    EXPECT_EQ(column.values(), (std::vector<int>{3, 0, 5}));
}

} // namespace
