/* Scale_Morph: scales morph values, and optionally the base shape, about a
 * centre point, by one factor or one factor per axis. */
#ifndef COMMANDS_TRANSFORM_SCALE_MORPH_H
#define COMMANDS_TRANSFORM_SCALE_MORPH_H

#include "commands/transform/transform.h"

/* The single factor of the panel (1.0 is 100 %), and the per-axis factors,
 * which are the factors the scaling uses. */
extern double RememberedScale;
extern double RememberedAxisScale[3];

int ScaleMorphPanel(GlobalLookupFunc global, TransformContext *context);

/* Scales the values of the chosen maps of every point, and the base points
 * when the panel asked for it. A TransformApplyResult. */
int ScaleMorphApply(const CommandContext *commandContext, TransformContext *context);

#endif
