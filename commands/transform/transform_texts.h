/* The texts of the transform panels, each in UTF-8 and in Shift-JIS with the
 * same characters (frame/texts.h picks one by the build). */
#ifndef COMMANDS_TRANSFORM_TRANSFORM_TEXTS_H
#define COMMANDS_TRANSFORM_TRANSFORM_TEXTS_H

#include "frame/texts.h"

extern const TextPair TextTransformApplyToAll; /* "全てのモーフに適用\x03(g:15)": apply to all morphs; 0x03, then the group tag */
extern const TextPair TextTransformMorphMap; /* "モーフマップ": morph map */
extern const TextPair TextTransformInputAssist; /* "入力補助": input assistance */
extern const TextPair TextTransformCentre; /* "中心点": centre point */
extern const TextPair TextTransformPresetPrevious; /* "前回": previous */
extern const TextPair TextTransformPresetStart; /* "始点": start point */
extern const TextPair TextTransformPresetZero; /* "ゼロ": zero */
extern const TextPair TextTransformMorphSelected; /* "モーフが選択されています": a morph is selected */
extern const TextPair TextTransformPerAxis; /* "各軸個別に指定\x03(g:35)": specify each axis separately */
extern const TextPair TextTransformScale; /* "スケール": scale */
extern const TextPair TextTransformScaleShape; /* "形状も拡大縮小する\x03(g:14)": also scale the shape */
extern const TextPair TextTransformAngle; /* "角度": angle */
extern const TextPair TextTransformRotationAxis; /* "回転軸": rotation axis */
extern const TextPair TextTransformRotateShape; /* "形状も回転する\x03(g:38)": also rotate the shape */
extern const TextPair TextTransformAxisX; /* " X軸(P)": X axis (pitch) */
extern const TextPair TextTransformAxisY; /* " Y軸(H)": Y axis (heading) */
extern const TextPair TextTransformAxisZ; /* " Z軸(B)": Z axis (bank) */

/* Every pair above, null-ended, for the tests that decode both forms. */
extern const TextPair *const TransformTextPairs[];

#endif
