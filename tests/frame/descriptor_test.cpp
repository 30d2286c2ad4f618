// The module file as the host's loader sees it: the descriptor's layout, the
// server table in its registration order and the shared tag list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host/loader.h"

namespace {

TEST(ModuleDescriptor, LayoutServerTableAndTags)
{
    std::string error;
    std::unique_ptr<host::LoadedModule> module = host::LoadModule(host::DefaultModulePath(), &error);
    ASSERT_TRUE(module) << error;
    const ModuleDescriptor &descriptor = module->descriptor();
    EXPECT_EQ(descriptor.syncWord, 0x04121994u);
    EXPECT_EQ(descriptor.version, 3u);
    EXPECT_EQ(descriptor.machine, 0x300u);
    EXPECT_EQ(descriptor.reserved, 0u);
    // The startup value is a plain integer carried in a pointer, so 4 is cast for the comparison
    // and nothing is dereferenced.
    EXPECT_EQ(module->startupValue(), reinterpret_cast<void *>(static_cast<uintptr_t>(4)));
    EXPECT_NE(descriptor.shutdown, nullptr);

    // The rows present stand in the registration order of the full table.
    const std::vector<std::string> order = {"Apply_Morphs",   "Dedud_Aviv",      "Dedud_Aviv2",
                                            "Scale_Morph",    "Ruzera_Vazar",    "SetAbsMorphVal",
                                            "RozezEredaDaror", "MorphModAnyAxis"};
    const ServerRecord *rows = descriptor.servers;
    ASSERT_NE(rows, nullptr);
    std::size_t count = 0;
    // Starting at -1 lets a first row at index 0 pass the strictly greater check below.
    std::ptrdiff_t previous = -1;
    bool sawSetAbs = false;
    // The table ends at a row whose four fields are all null; a row with only some of them set
    // still enters the loop and fails the checks there instead of passing for the end.
    for (; rows[count].className || rows[count].serverName || rows[count].activate ||
           rows[count].tags;
         ++count) {
        const ServerRecord &row = rows[count];
        ASSERT_NE(row.className, nullptr);
        ASSERT_NE(row.serverName, nullptr);
        EXPECT_STREQ(row.className, "CommandSequence");
        EXPECT_NE(row.activate, nullptr);
        // A name missing from the list gives order.size(), 8, which fails the upper bound. Gaps
        // are accepted: indices 0, 2, 5 pass, while 2, 1 fails, and so does a repeated row,
        // because its index equals the previous one.
        std::ptrdiff_t at = std::find(order.begin(), order.end(), row.serverName) - order.begin();
        EXPECT_LT(at, static_cast<std::ptrdiff_t>(order.size())) << row.serverName;
        EXPECT_GT(at, previous) << row.serverName << " out of order";
        previous = at;
        sawSetAbs = sawSetAbs || std::strcmp(row.serverName, "SetAbsMorphVal") == 0;

        // Every row shares the one tag list.
        EXPECT_EQ(row.tags, rows[0].tags);
        ASSERT_NE(row.tags, nullptr);
        ASSERT_NE(row.tags[0].text, nullptr);
        EXPECT_STREQ(row.tags[0].text, "pnt");
        EXPECT_EQ(row.tags[0].code, 0x00050000u);
        ASSERT_NE(row.tags[1].text, nullptr);
        EXPECT_STREQ(row.tags[1].text, "Kelvara");
        EXPECT_EQ(row.tags[1].code, 0x00020000u);
        // A null text with code 0 closes the tag list after its two entries.
        EXPECT_EQ(row.tags[2].text, nullptr);
        EXPECT_EQ(row.tags[2].code, 0u);
    }
    // Of the eight known commands only this one must be present; the others may be absent.
    EXPECT_TRUE(sawSetAbs);
    EXPECT_LE(count, order.size());
    // The loader's own reading of the table must arrive at the same number of rows as the walk
    // above.
    EXPECT_EQ(module->servers().size(), count);
}

} // namespace
