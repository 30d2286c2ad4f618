// The transform panels as the host's form toolkit shows them: controls,
// hints, label sets by build, and what each command remembers.
#include <string>
#include <vector>

#include "commands/transform/transform_texts.h"
#include "tests/transform/fixture.h"

namespace transform_test {
namespace {

struct Row {
    uint32_t id;
    const char *kind;
    const char *label;
    bool divider;
};

const std::vector<Row> ScaleRows = {
    {0x8001, "iBoolean", "全てのモーフに適用\x03(g:15)", false},
    {0x8002, "iPopChoice", "モーフマップ", true},
    {0x8007, "iBoolean", "各軸個別に指定\x03(g:35)", false},
    {0x8008, "percent", "スケール", false},
    {0x8009, "percent3", "", true},
    {0x8003, "iChoice", "入力補助", false},
    {0x8004, "distance3", "中心点", true},
    {0x8005, "iBoolean", "形状も拡大縮小する\x03(g:14)", false},
    {0x8006, "iBoolean", "", false},
};

const std::vector<Row> RotateRows = {
    {0x8001, "iBoolean", "全てのモーフに適用\x03(g:15)", false},
    {0x8002, "iPopChoice", "モーフマップ", true},
    {0x800a, "float", "角度", false},
    {0x800b, "iChoice", "回転軸", true},
    {0x8003, "iChoice", "入力補助", false},
    {0x8004, "distance3", "中心点", true},
    {0x8005, "iBoolean", "形状も回転する\x03(g:38)", false},
    {0x8006, "iBoolean", "", false},
};

const std::vector<std::string> PresetItems = {"前回", "Pivot", "始点", "ゼロ"};
const std::vector<std::string> AxisItems = {" X軸(P)", " Y軸(H)", " Z軸(B)"};

class TransformPanelTest : public TransformTest {
protected:
    void expectLayout(const char *title, const std::vector<Row> &rows)
    {
        const host::PanelRecord *p = panel();
        ASSERT_TRUE(p);
        EXPECT_EQ(p->toolkit, host::PanelRecord::Toolkit::Form);
        EXPECT_EQ(p->title, title);
        ASSERT_EQ(p->atOpen.controls.size(), rows.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const host::ControlRecord &c = p->atOpen.controls[i];
            SCOPED_TRACE(testing::Message() << "row " << i);
            EXPECT_EQ(c.id, rows[i].id);
            EXPECT_EQ(c.kind, rows[i].kind);
            EXPECT_EQ(c.label, rows[i].label);
            EXPECT_EQ(c.divider, rows[i].divider);
            EXPECT_EQ(c.draw, c.id == 0x8006 ? host::DrawState::Hidden : host::DrawState::Shown);
        }
        EXPECT_EQ(control(0x8003).items, PresetItems);
    }
};

TEST_F(TransformPanelTest, ScaleMorphPanelOnFirstRun)
{
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    expectLayout("Scale_Morph", ScaleRows);
    // The initial settings: every option off, factors 100 %, centre at the origin.
    EXPECT_EQ(control(0x8001).integer, 0);
    EXPECT_EQ(control(0x8002).integer, 0);
    EXPECT_EQ(control(0x8007).integer, 0);
    EXPECT_EQ(control(0x8008).numbers[0], 1.0);
    EXPECT_EQ(std::vector<double>(control(0x8009).numbers, control(0x8009).numbers + 3),
              (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(control(0x8003).integer, 0);
    EXPECT_EQ(centreAtOpen(), (std::array<double, 3>{0, 0, 0}));
    EXPECT_EQ(control(0x8005).integer, 0);
    EXPECT_EQ(control(0x8006).integer, 1);
    // The per-axis option decides which factors are open to the user.
    EXPECT_TRUE(control(0x8008).enabled);
    EXPECT_FALSE(control(0x8009).enabled);
    EXPECT_TRUE(control(0x8005).enabled);
}

TEST_F(TransformPanelTest, RuzeraVazarPanelOnFirstRun)
{
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    expectLayout("Ruzera_Vazar", RotateRows);
    EXPECT_EQ(control(0x800b).items, AxisItems);
    EXPECT_EQ(control(0x800b).integer, 0);
    EXPECT_EQ(control(0x800a).numbers[0], 0.0);
    EXPECT_EQ(control(0x8006).integer, 1);
}

TEST_F(TransformPanelTest, EnableRulesFollowTheCheckBoxes)
{
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8001 1; set 0x8007 1; accept"), ACTIVATE_OK);
    EXPECT_FALSE(control(0x8002, true).enabled); // apply to all: no map to choose
    EXPECT_FALSE(control(0x8008, true).enabled);
    EXPECT_TRUE(control(0x8009, true).enabled);
    // A user cannot change a disabled control (the options stayed on).
    panels().clearRecords();
    script("set 0x8008 2; cancel");
    ASSERT_EQ(runExpectingFaults("Scale_Morph"), ACTIVATE_OK);
    EXPECT_EQ(record().faultText(), "");
    ASSERT_EQ(panels().scriptErrors().size(), 1u);
    EXPECT_NE(panels().scriptErrors()[0].find("disabled"), std::string::npos);
}

TEST_F(TransformPanelTest, WithACurrentMorphTheBaseShapeOptionIsOffAndLocked)
{
    // Only hosts at 1447 and below keep the current morph while the panel is up.
    for (const char *command : {"Scale_Morph", "Ruzera_Vazar"}) {
        SCOPED_TRACE(command);
        reload();
        useObject(before);
        state().build = 1447;
        ASSERT_EQ(runWith(command, "set 0x8005 1; accept"), ACTIVATE_OK); // group bit 5 remembered
        state().setCurrentMorph(MAP_TYPE_MORF, "frown");
        ASSERT_EQ(runWith(command, "accept"), ACTIVATE_OK);
        EXPECT_EQ(control(0x8006).integer, 0);
        EXPECT_EQ(control(0x8005).integer, 0);
        EXPECT_FALSE(control(0x8005).enabled);
        EXPECT_EQ(control(0x8005).disabledMessage, "モーフが選択されています");
        state().clearCurrentMorph();
        ASSERT_EQ(runWith(command, "cancel"), ACTIVATE_OK);
        EXPECT_EQ(control(0x8005).integer, 0); // the locked run stored the option off
    }
}

TEST_F(TransformPanelTest, LabelSetsByBuildAndTheLastingSwitch)
{
    // 1539 gets the Shift-JIS texts and 1540 the UTF-8 ones: the host decodes
    // each by its build, so both read the same.
    for (uint32_t build : {1539u, 1540u}) {
        SCOPED_TRACE(build);
        reload();
        useObject(before);
        state().build = build;
        ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
        expectLayout("Scale_Morph", ScaleRows);
        EXPECT_EQ(control(0x8005).integer, 0);
        ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
        expectLayout("Ruzera_Vazar", RotateRows);
        EXPECT_EQ(control(0x800b).items, AxisItems);
    }
    // Once a command has switched to UTF-8 it stays so for the load: a later
    // run at 1539 passes the UTF-8 bytes, which that build reads as
    // Shift-JIS. The other command has not switched.
    state().build = 1539;
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).label, host::DecodePanelText(TextTransformMorphMap.utf8, 1539));
    EXPECT_EQ(control(0x8003).items[0], host::DecodePanelText(TextTransformPresetPrevious.utf8, 1539));
    EXPECT_NE(control(0x8002).label, "モーフマップ");
    reload();
    useObject(before);
    state().build = 1540;
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    state().build = 1539;
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    expectLayout("Ruzera_Vazar", RotateRows);
}

TEST(TransformTexts, BothFormsOfEveryPairReadTheSame)
{
    int pairs = 0;
    for (const TextPair *const *pair = TransformTextPairs; *pair; ++pair, ++pairs) {
        SCOPED_TRACE(host::DecodePanelText((*pair)->utf8, 1540));
        EXPECT_EQ(host::DecodePanelText((*pair)->utf8, 1540), host::DecodePanelText((*pair)->shiftJis, 1539));
        EXPECT_STRNE((*pair)->utf8, (*pair)->shiftJis);
    }
    EXPECT_EQ(pairs, 17);
}

TEST_F(TransformPanelTest, EachCommandWritesOnlyItsOwnBitsOfTheGroup)
{
    // Ruzera_Vazar: axis Y, then Z in a later run; Scale_Morph in between
    // stores its per-axis option and leaves the axis; cancelled runs store nothing.
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 1; set 0x800a 15; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8007 1; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Ruzera_Vazar", "accept"), ACTIVATE_OK);
    EXPECT_EQ(control(0x800b).integer, 1);
    EXPECT_EQ(control(0x800a).numbers[0], 15.0);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 2; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "accept"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8007).integer, 1);
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8007 0; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x800b 0; set 0x8001 1; set 0x8005 1; cancel"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x800b).integer, 2);
    EXPECT_EQ(control(0x8001).integer, 0);
    EXPECT_EQ(control(0x8005).integer, 0);
    // The shared bits: apply to all and the base shape, stored by one, shown by the other.
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8001 1; set 0x8005 1; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8001).integer, 1);
    EXPECT_EQ(control(0x8005).integer, 1);
    EXPECT_EQ(control(0x8007).integer, 0);
}

TEST_F(TransformPanelTest, TheRememberedMapIsPreselectedInTheKindItWasChosenFrom)
{
    // 'SPOT' smile (3) shares its name with 'MORF' smile (0): the kind bit decides.
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 3; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Ruzera_Vazar", "accept"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, MapSpotSmile);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8002 0; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, MapSmile);
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 1; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, MapFrown);

    // "pose", remembered as an absolute map, is now a relative one: the
    // pop-up starts on its first entry.
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 2; accept"), ACTIVATE_OK);
    host::Object changed = before;
    changed.findMap(MAP_TYPE_SPOT, "pose")->type = MAP_TYPE_MORF;
    useObject(changed);
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).items, (std::vector<std::string>{"smile", "frown", "pose", "smile"}));
    EXPECT_EQ(control(0x8002).integer, 0);
}

TEST_F(TransformPanelTest, ANameRememberedByRozezEredaDarorCountsOnlyInTheKindBit24Names)
{
    // RozezEredaDaror remembers the relative "frown" and leaves bit 24 as the
    // last transform panel stored it: 0 after an absolute map, 1 after a relative one.
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 3; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("RozezEredaDaror", "set #0 \"frown\"; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Ruzera_Vazar", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, 0);
    ASSERT_EQ(runWith("Ruzera_Vazar", "set 0x8002 0; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("RozezEredaDaror", "set #0 \"frown\"; accept"), ACTIVATE_OK);
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, MapFrown);
}

TEST_F(TransformPanelTest, CancellingChangesNoRememberedValueAndNothingOfTheObject)
{
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 1; set 0x8008 0.5; set 0x8004 1,2,3; accept"), ACTIVATE_OK);
    useObject(before);
    ASSERT_EQ(runWith("Scale_Morph", "set 0x8002 2; set 0x8001 1; set 0x8008 3; set 0x8007 1; "
                                     "set 0x8009 4,4,4; set 0x8004 9,9,9; set 0x8005 1; cancel"),
              ACTIVATE_OK);
    EXPECT_TRUE(support::SameObject(object(), before));
    ASSERT_EQ(runWith("Scale_Morph", "cancel"), ACTIVATE_OK);
    EXPECT_EQ(control(0x8002).integer, MapFrown);
    EXPECT_EQ(control(0x8001).integer, 0);
    EXPECT_EQ(control(0x8007).integer, 0);
    EXPECT_EQ(control(0x8008).numbers[0], 0.5);
    EXPECT_EQ(std::vector<double>(control(0x8009).numbers, control(0x8009).numbers + 3),
              (std::vector<double>{0.5, 0.5, 0.5}));
    EXPECT_EQ(centreAtOpen(), (std::array<double, 3>{1, 2, 3}));
    EXPECT_EQ(control(0x8005).integer, 0);
}

} // namespace
} // namespace transform_test
