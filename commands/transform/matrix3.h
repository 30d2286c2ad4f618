/* 3 x 3 matrices of doubles for the rotations. Element 3 * i + j is the
 * weight of input component i (0 x, 1 y, 2 z) in output component j. */
#ifndef COMMANDS_TRANSFORM_MATRIX3_H
#define COMMANDS_TRANSFORM_MATRIX3_H

typedef struct Matrix3 {
    double e[9];
} Matrix3;

/* e0 = e4 = e8 = 1, every other element 0. */
void Matrix3Identity(Matrix3 *m);

/* The right-handed rotation by `angle` radians about the positive axis, from
 * its sine and cosine by SineCosine (frame/trig.h). Each writes only its four
 * elements and leaves the other five as they were, so a caller starts from
 * Matrix3Identity. */
void Matrix3RotateX(Matrix3 *m, double angle); /* e4, e5, e7, e8 */
void Matrix3RotateY(Matrix3 *m, double angle); /* e0, e2, e6, e8 */
void Matrix3RotateZ(Matrix3 *m, double angle); /* e0, e1, e3, e4 */

/* result = m applied to input, each sum formed left to right:
 * x' = e0 x + e3 y + e6 z, y' = e1 x + e4 y + e7 z, z' = e2 x + e5 y + e8 z.
 * result and input may be the same vector. */
static inline void Matrix3Apply(double result[3], const double input[3], const Matrix3 *m)
{
    /* Inline: the rotation calls it for every point and map. */
    const double x = input[0];
    const double y = input[1];
    const double z = input[2];
    const double *e = m->e;
    result[0] = e[0] * x + e[3] * y + e[6] * z;
    result[1] = e[1] * x + e[4] * y + e[7] * z;
    result[2] = e[2] * x + e[5] * y + e[8] * z;
}

#endif
