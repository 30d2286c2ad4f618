/* The panels' Japanese texts, each in UTF-8 and in Shift-JIS with the same
 * characters, and the rule that picks one by the host build. */
#ifndef FRAME_TEXTS_H
#define FRAME_TEXTS_H

#include <stdint.h>

typedef struct TextPair {
    const char *utf8;
    const char *shiftJis;
} TextPair;

/* The UTF-8 text on builds above 1539, the Shift-JIS one otherwise. */
const char *PickText(const TextPair *pair, uint32_t hostBuild);

/* Morph difference panel. */
extern const TextPair TextDiffAbsoluteTab;  /* " 絶対モーフ " */
extern const TextPair TextDiffRelativeTab;  /* " 相対モーフ " */
extern const TextPair TextDiffBaseShape;    /* "基本形状を参照する" */

/* Apply_Morphs panel (its tabs are the two texts above). */
extern const TextPair TextApplyRelease;     /* "モーフを解除" */
extern const TextPair TextApplyNoMorph;     /* "選択中のモーフはありません" */

/* Every pair of the module, for the tests that decode both forms. */
extern const TextPair *const AllTextPairs[];

#endif
