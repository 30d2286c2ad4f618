// Japanese file names, map names and panel labels on the command line work as
// they do in a panel file (on Windows the arguments arrive as UTF-16 and
// files are opened through the wide-character calls). scripts/ci.sh also
// runs these through both builds and compares their outputs byte for byte.
#include "fixture.h"

using namespace mhtest;

namespace {

const char kObject[] = "見本.lwo";   // a copy of data/japanese_names.lwo
const char kPose[] = "笑顔";          // its 'SPOT' map on points 0 and 1
const char kDifference[] = "差分";    // its 'MORF' map on point 3
const char kBaseShapeLabel[] = "基本形状を参照する";

class UnicodeNamesTest : public MorphhostTest {
protected:
    void SetUp() override {
        MorphhostTest::SetUp();
        WriteBytes(dir.file(kObject), ReadBytes(MORPHTOOLS_SOURCE_DIR "/tests/morphhost/data/japanese_names.lwo"));
    }
};

TEST_F(UnicodeNamesTest, JapaneseFileAndMapNamesOnTheCommandLine) {
    Result r = Run({"run", "SetAbsMorphVal", kObject, "--current-morph", kPose, "--select", "0,2", "-o", "結果.lwo"});
    ASSERT_EQ(r.status, 0) << r.err;
    host::Lwo2File out = ReadObject(dir.file("結果.lwo"));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, kPose, 0), Base(out.object, 0));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, kPose, 1), (Point{1, 0, 2}));
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_SPOT, kPose, 2), Base(out.object, 2));

    Result info = Run({"info", "結果.lwo"});
    EXPECT_NE(info.out.find(std::string("  SPOT \"") + kPose + "\": dimension 3, 3 values\n"), std::string::npos)
        << info.out;
}

// A label and item texts in --panel act as the same texts in --panel-file.
TEST_F(UnicodeNamesTest, JapanesePanelTextsInArgumentsActAsInAFile) {
    const std::string script = std::string("set \"") + kBaseShapeLabel + "\" 1; set src1 \"" + kPose +
                               "\"; set dst1 \"" + kDifference + "\"; accept";
    WriteText(dir.file("panel.txt"), script);
    Result fromArguments = Run({"run", "Dedud_Aviv", kObject, "--select", "0", "--panel", script, "-o", "引数.lwo"});
    Result fromFile = Run({"run", "Dedud_Aviv", kObject, "--select", "0", "--panel-file", "panel.txt", "-o", "ファイル.lwo"});
    ASSERT_EQ(fromArguments.status, 0) << fromArguments.err;
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(ReadBytes(dir.file("引数.lwo")), ReadBytes(dir.file("ファイル.lwo")));
    host::Lwo2File out = ReadObject(dir.file("引数.lwo"));
    // The base shape to the pose: (0,0,1) - (0,0,0).
    EXPECT_EQ(MapValue(out.object, MAP_TYPE_MORF, kDifference, 0), (Point{0, 0, 1}));
}

} // namespace
