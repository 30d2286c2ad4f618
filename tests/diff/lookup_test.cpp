// The map lookups of the morph difference commands' write edit, against the
// module's core.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commands/diff/diff.h"

namespace {

// A mesh view that knows a few maps by type and name.
struct StubView {
    MeshView view;
    std::vector<std::pair<uint32_t, std::string>> maps;
    int lookups = 0;
};

MapHandle StubFind(MeshView *view, uint32_t type, const char *name)
{
    auto *stub = reinterpret_cast<StubView *>(view);
    ++stub->lookups;
    for (size_t i = 0; i < stub->maps.size(); ++i)
        if (stub->maps[i].first == type && stub->maps[i].second == name)
            return reinterpret_cast<MapHandle>(static_cast<uintptr_t>(0x100 + i));
    return nullptr;
}

MapHandle Handle(int i) { return reinterpret_cast<MapHandle>(static_cast<uintptr_t>(0x100 + i)); }
MapHandle Untouched() { return reinterpret_cast<MapHandle>(static_cast<uintptr_t>(0xDEAD)); }

TEST(LookupMapIds, ResolvesInOrderAndEndsWithNull)
{
    StubView stub{{nullptr, nullptr, nullptr, StubFind, nullptr},
                  {{MAP_TYPE_MORF, "a"}, {MAP_TYPE_SPOT, "b"}, {MAP_TYPE_MORF, "b"}}};
    const char *names[] = {"b", "a"};
    MapHandle ids[4] = {Untouched(), Untouched(), Untouched(), Untouched()};
    EXPECT_EQ(LookupMapIds(&stub.view, names, MAP_TYPE_MORF, 2, ids), 0);
    EXPECT_EQ(ids[0], Handle(2)); // the 'MORF' map "b", not the 'SPOT' one
    EXPECT_EQ(ids[1], Handle(0));
    EXPECT_EQ(ids[2], nullptr);
    EXPECT_EQ(ids[3], Untouched());
}

TEST(LookupMapIds, StopsAtTheFirstMissingName)
{
    StubView stub{{nullptr, nullptr, nullptr, StubFind, nullptr},
                  {{MAP_TYPE_SPOT, "a"}, {MAP_TYPE_SPOT, "c"}}};
    const char *names[] = {"a", "b", "c", nullptr};
    MapHandle ids[4] = {Untouched(), Untouched(), Untouched(), Untouched()};
    EXPECT_EQ(LookupMapIds(&stub.view, names, MAP_TYPE_SPOT, 3, ids), 1);
    EXPECT_EQ(ids[0], Handle(0));
    EXPECT_EQ(ids[1], Untouched());
    EXPECT_EQ(ids[2], Untouched());
    EXPECT_EQ(stub.lookups, 2); // "c" is never asked for

    // An empty entry has no map either, and is not passed to the view.
    EXPECT_EQ(LookupMapIds(&stub.view, names + 3, MAP_TYPE_SPOT, 1, ids), 1);
    EXPECT_EQ(stub.lookups, 2);

    // No names: only the end mark.
    EXPECT_EQ(LookupMapIds(&stub.view, names, MAP_TYPE_SPOT, 0, ids), 0);
    EXPECT_EQ(ids[0], nullptr);
}

} // namespace
