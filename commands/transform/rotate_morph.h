/* Ruzera_Vazar: rotates morph values, and optionally the base shape, about a
 * coordinate axis through a centre point, by an angle in degrees. */
#ifndef COMMANDS_TRANSFORM_ROTATE_MORPH_H
#define COMMANDS_TRANSFORM_ROTATE_MORPH_H

#include "commands/transform/transform.h"

/* The angle of the panel, in degrees. */
extern double RememberedAngle;

int RotateMorphPanel(GlobalLookupFunc global, TransformContext *context);

/* Rotates the values of the chosen maps of every point, and the base points
 * when the panel asked for it. A TransformApplyResult. */
int RotateMorphApply(const CommandContext *commandContext, TransformContext *context);

#endif
