// RozezEredaDaror's closing report names the map whole, however long its
// name: the text is formatted in a buffer of the size it needs.
#include <string>

#include "tests/support/harness.h"
#include "tests/support/panel_checks.h"

namespace {

class RoundReportTest : public support::ModuleTest {};

TEST_F(RoundReportTest, NamesALongMapWhole)
{
    for (std::size_t length : {480u, 600u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'm');
        useObject(support::ObjectBuilder().layer(1).point(0, 0, 0).morf(name, {{0, {1.26f, 0, 0}}}).build());
        panels().clearRecords();
        script("set #1 0; accept");
        EXPECT_EQ(run("RozezEredaDaror"), 0);
        EXPECT_TRUE(support::MessagesWere(record(), {"info: MORPH [ " + name + " ]: Round n. <1>23. 456. 789"}));
        EXPECT_TRUE(support::MapValueIs(object(), MAP_TYPE_MORF, name, 0, {1.0f, 0, 0}));
    }
}

} // namespace
