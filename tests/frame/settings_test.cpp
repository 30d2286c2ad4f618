// Remembered settings, the host build number and the text sets.
#include <gtest/gtest.h>

#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

#include "frame/run.h"
#include "frame/settings.h"
#include "frame/texts.h"
#include "frame_fakes.h"

namespace {

struct SettingsWordGuard {
    uint32_t saved = SettingsWord;
    ~SettingsWordGuard() { SettingsWord = saved; }
};

TEST(SettingsWord, InitialFieldsOfEveryOwner)
{
    EXPECT_EQ(SettingsWord, 0x00024F57u);
    EXPECT_EQ(ReadSettingsField(SETTINGS_ROUND_MASK, 0), 0x57u);     // X, Y, Z on; digit 5
    EXPECT_EQ(ReadSettingsField(SETTINGS_AXIS_MASK, 8), 0x4Fu);
    EXPECT_EQ(ReadSettingsField(SETTINGS_APPLY_MASK, 17), 1u);       // relative
    EXPECT_EQ(ReadSettingsField(SETTINGS_DIFF_MASK, 18), 0u);
    EXPECT_EQ(ReadSettingsField(SETTINGS_TRANSFORM_MASK, 20), 0u);
}

TEST(SettingsWord, StoringAFieldKeepsEveryOtherBit)
{
    struct Case {
        uint32_t mask;
        int shift;
        uint32_t field;
        uint32_t expected; // from the initial word 0x00024F57
    } cases[] = {
        {SETTINGS_ROUND_MASK, 0, 0x00, 0x00024F00u},
        {SETTINGS_ROUND_MASK, 0, 0x1FF, 0x00024FFFu},   // a wider field is cut at the mask
        {SETTINGS_AXIS_MASK, 8, 0x1FF, 0x0003FF57u},
        {SETTINGS_AXIS_MASK, 8, 0x000, 0x00020057u},
        {SETTINGS_APPLY_MASK, 17, 0, 0x00004F57u},
        {SETTINGS_DIFF_MASK, 18, 3, 0x000E4F57u},
        {SETTINGS_TRANSFORM_MASK, 20, 0x3F, 0x03F24F57u},
        {SETTINGS_TRANSFORM_MASK, 20, 0xFF, 0x03F24F57u}, // bits 26-31 stay 0
    };
    for (const Case &c : cases) {
        SettingsWordGuard guard;
        SettingsWord = SETTINGS_WORD_INITIAL;
        StoreSettingsField(c.mask, c.shift, c.field);
        EXPECT_EQ(SettingsWord, c.expected) << std::hex << c.mask << " " << c.field;
        EXPECT_EQ(ReadSettingsField(c.mask, c.shift), (c.field << c.shift & c.mask) >> c.shift);
    }
}

TEST(RememberedMapName, KeptCopyReplacedAndReleased)
{
    FakeHost host;
    BeginModuleRun(FakeHost::Lookup);
    std::string original = "jaw_open";
    ASSERT_EQ(SetRememberedMapName(original.c_str()), 0);
    original[0] = 'X'; // the module holds its own copy
    EXPECT_STREQ(RememberedMapName, "jaw_open");
    ASSERT_EQ(host.live.size(), 1u);
    EXPECT_TRUE(host.live.begin()->second); // allocated as kept

    ASSERT_EQ(SetRememberedMapName("brow"), 0);
    EXPECT_STREQ(RememberedMapName, "brow");
    EXPECT_EQ(host.liveBlocks(), 1); // the old copy was released

    // Replacing it with itself must not read freed memory.
    ASSERT_EQ(SetRememberedMapName(RememberedMapName), 0);
    EXPECT_STREQ(RememberedMapName, "brow");

    host.failAllocation = host.allocations + 1;
    EXPECT_EQ(SetRememberedMapName("smile"), 1);
    EXPECT_STREQ(RememberedMapName, "brow"); // the old name stays on failure

    ASSERT_EQ(SetRememberedMapName(nullptr), 0);
    EXPECT_EQ(RememberedMapName, nullptr);
    EXPECT_EQ(host.liveBlocks(), 0);
    EndModuleRun();
}

TEST(HostBuildNumber, BitsFourToFifteenOfTheProductWord)
{
    struct Case {
        uint32_t build, major;
    } cases[] = {{997, 8}, {998, 8}, {1447, 9}, {1448, 9}, {1539, 15}, {1540, 15}, {0xFFF, 15}, {0, 0}};
    for (const Case &c : cases) {
        FakeHost host;
        host.productWord = PRODUCT_INFO_WORD(c.build, c.major) | 0xF; // low bits are not the build
        EXPECT_EQ(HostBuildNumber(FakeHost::Lookup), c.build);
    }
    // The examples of the product word: 0x3E5 and 0x3E6 in bits 4-15.
    FakeHost host;
    host.productWord = 0x3E50;
    EXPECT_LE(HostBuildNumber(FakeHost::Lookup), BUILD_FAST_SCANS_ABOVE);
    host.productWord = 0x3E60;
    EXPECT_GT(HostBuildNumber(FakeHost::Lookup), BUILD_FAST_SCANS_ABOVE);
}

// From the Product Info word to the text set: its build field decides.
TEST(PickText, ShiftJisUpTo1539Utf8Above)
{
    struct Case {
        uint32_t build;
        bool utf8;
    } cases[] = {{0, false}, {1539, false}, {1540, true}, {0xFFF, true}};
    for (const Case &c : cases) {
        FakeHost host;
        host.productWord = PRODUCT_INFO_WORD(c.build, 9);
        for (const TextPair *const *pair = AllTextPairs; *pair; ++pair)
            EXPECT_EQ(PickText(*pair, HostBuildNumber(FakeHost::Lookup)),
                      c.utf8 ? (*pair)->utf8 : (*pair)->shiftJis)
                << c.build;
    }
}

// Decodes a text to UTF-32 code points from an encoding ("UTF-8" or "CP932").
std::u32string Decode(const char *text, bool shiftJis)
{
    std::u32string out;
#ifdef _WIN32
    UINT page = shiftJis ? 932 : CP_UTF8;
    int n = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, -1, nullptr, 0);
    if (n <= 0)
        return U"(invalid)";
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, -1, &wide[0], n);
    wide.resize(static_cast<size_t>(n - 1));
    for (wchar_t c : wide)
        out.push_back(static_cast<char32_t>(c)); // these texts lie in the basic plane
#else
    iconv_t cd = iconv_open("UTF-32LE", shiftJis ? "CP932" : "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return U"(no converter)";
    std::string in(text);
    std::string buffer(in.size() * 4 + 4, '\0');
    char *src = &in[0];
    char *dst = &buffer[0];
    size_t srcLeft = in.size(), dstLeft = buffer.size();
    size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1) || srcLeft != 0)
        return U"(invalid)";
    size_t bytes = buffer.size() - dstLeft;
    for (size_t i = 0; i + 3 < bytes; i += 4) {
        const unsigned char *b = reinterpret_cast<const unsigned char *>(&buffer[i]);
        out.push_back(static_cast<char32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24));
    }
#endif
    return out;
}

TEST(TextPairs, BothFormsHoldTheSameCharacters)
{
    int pairs = 0;
    for (const TextPair *const *pair = AllTextPairs; *pair; ++pair, ++pairs) {
        std::u32string utf8 = Decode((*pair)->utf8, false);
        EXPECT_EQ(utf8, Decode((*pair)->shiftJis, true)) << "pair " << pairs;
        EXPECT_NE(std::string((*pair)->utf8), (*pair)->shiftJis); // both are non-ASCII
    }
    EXPECT_EQ(pairs, 5);
    // The characters themselves, so that a pair encoding the wrong text is caught.
    EXPECT_EQ(Decode(TextDiffAbsoluteTab.utf8, false), U" \u7D76\u5BFE\u30E2\u30FC\u30D5 ");
    EXPECT_EQ(Decode(TextDiffRelativeTab.utf8, false), U" \u76F8\u5BFE\u30E2\u30FC\u30D5 ");
    EXPECT_EQ(Decode(TextDiffBaseShape.utf8, false),
              U"\u57FA\u672C\u5F62\u72B6\u3092\u53C2\u7167\u3059\u308B");
    EXPECT_EQ(Decode(TextApplyRelease.utf8, false), U"\u30E2\u30FC\u30D5\u3092\u89E3\u9664");
    EXPECT_EQ(Decode(TextApplyNoMorph.utf8, false),
              U"\u9078\u629E\u4E2D\u306E\u30E2\u30FC\u30D5\u306F\u3042\u308A\u307E\u305B\u3093");
}

} // namespace
