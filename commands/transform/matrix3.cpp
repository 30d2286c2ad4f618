// 3 x 3 matrices of doubles: the identity and the three axis rotations (the
// product with a vector is inline in the header).
#include "commands/transform/matrix3.h"

#include "frame/trig.h"

void Matrix3Identity(Matrix3 *m)
{
    for (int k = 0; k < 9; ++k)
        m->e[k] = 0.0;
    m->e[0] = 1.0;
    m->e[4] = 1.0;
    m->e[8] = 1.0;
}

void Matrix3RotateX(Matrix3 *m, double angle)
{
    double s, c;
    SineCosine(angle, &s, &c); // the same bits on every build
    m->e[4] = c;
    m->e[5] = s;
    m->e[7] = -s;
    m->e[8] = c;
}

void Matrix3RotateY(Matrix3 *m, double angle)
{
    double s, c;
    SineCosine(angle, &s, &c); // the same bits on every build
    m->e[0] = c;
    m->e[2] = -s;
    m->e[6] = s;
    m->e[8] = c;
}

void Matrix3RotateZ(Matrix3 *m, double angle)
{
    double s, c;
    SineCosine(angle, &s, &c); // the same bits on every build
    m->e[0] = c;
    m->e[1] = s;
    m->e[3] = -s;
    m->e[4] = c;
}
