// The panels' Japanese texts. Both forms are byte escapes generated with
// iconv from the UTF-8 text (Shift-JIS as code page 932); the tests decode
// both and compare.
#include "frame/texts.h"

#include "frame/settings.h"

const char *PickText(const TextPair *pair, uint32_t hostBuild)
{
    return hostBuild > BUILD_UTF8_ABOVE ? pair->utf8 : pair->shiftJis;
}

// " 絶対モーフ "
const TextPair TextDiffAbsoluteTab = {
    "\x20\xe7\xb5\xb6\xe5\xaf\xbe\xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x95\x20",
    "\x20\x90\xe2\x91\xce\x83\x82\x81\x5b\x83\x74\x20",
};

// " 相対モーフ "
const TextPair TextDiffRelativeTab = {
    "\x20\xe7\x9b\xb8\xe5\xaf\xbe\xe3\x83\xa2\xe3\x83\xbc\xe3\x83\x95\x20",
    "\x20\x91\x8a\x91\xce\x83\x82\x81\x5b\x83\x74\x20",
};

// "基本形状を参照する"
const TextPair TextDiffBaseShape = {
    "\xe5\x9f\xba\xe6\x9c\xac\xe5\xbd\xa2\xe7\x8a\xb6\xe3\x82\x92\xe5\x8f\x82\xe7\x85\xa7\xe3\x81\x99\xe3\x82\x8b",
    "\x8a\xee\x96\x7b\x8c\x60\x8f\xf3\x82\xf0\x8e\x51\x8f\xc6\x82\xb7\x82\xe9",
};

const TextPair *const AllTextPairs[] = {
    &TextDiffAbsoluteTab,
    &TextDiffRelativeTab,
    &TextDiffBaseShape,
    nullptr,
};
