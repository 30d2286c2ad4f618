/* Sine and cosine of an angle in radians, computed by the module itself so
 * that every build gives the same bits: the C libraries of the Linux build
 * and of the Windows build disagree near the multiples of a quarter turn
 * (the Windows one reduces the angle with a short value of pi), and a
 * rotation by 90 degrees would then write different floats. */
#ifndef FRAME_TRIG_H
#define FRAME_TRIG_H

/* sin(angle) and cos(angle), both rounded to the nearest double: the angle
 * is reduced by the exact value of pi / 2 whatever its size, and both are
 * summed in double-double precision before the one rounding. An infinite or
 * not-a-number angle gives not-a-number for both. */
void SineCosine(double angle, double *sine, double *cosine);

#endif
