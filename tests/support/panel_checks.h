// Helpers of the panel tests: references to controls and actions for a panel
// script, and checks of a snapshot's controls (place, draw state, value).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/panels/toolkit.h"

namespace support {

// Script pieces, each ending in "; " so that they join: Set(3, "R0") +
// Click(5) + "accept".
std::string Ref(int index); // "#N": the control made N-th, from 0
std::string Set(int control, const std::string &item);
std::string SetNumber(int control, double value);
std::string Click(int control);

bool Shown(const host::ControlRecord &control);

// The control of creation index `index` is at (x, y).
::testing::AssertionResult PlacedAt(const std::vector<host::ControlRecord> &controls, int index, int x, int y);
// ... and drawn as `draw`.
::testing::AssertionResult DrawnAs(const std::vector<host::ControlRecord> &controls, int index,
                                   host::DrawState draw);

// A control of a control panel has this kind and was added with this
// descriptor: for an area its width and height, for a popup its popup width
// (`width`), for a choice or tab its orientation (`width`); no range.
::testing::AssertionResult SizedAs(const host::ControlRecord &control, const char *kind, uint32_t descriptor,
                                   int width, int height = 0);

// One row of a layout table: a control, its kind, label and place.
struct Placed {
    int index;
    const char *kind;
    const char *label;
    int x, y;
};
// Every row of the table holds in the snapshot, which has exactly `count`
// controls; failures name the row.
::testing::AssertionResult LaidOutAs(const std::vector<host::ControlRecord> &controls, std::size_t count,
                                     const std::vector<Placed> &table);

} // namespace support
