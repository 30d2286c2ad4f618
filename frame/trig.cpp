// Sine and cosine to the nearest double, the same in every build: the angle
// is reduced by quarter turns with the bits of 2 / pi (so that no size of
// angle loses the remainder), and both series are summed in double-double
// arithmetic (pairs of doubles holding about 106 bits), rounded once. Only
// additions and multiplications of doubles are used, which both compilers
// carry out alike under -ffp-contract=off.
#include "frame/trig.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

namespace {

// A value as the sum of two doubles, |lo| at most half an ulp of hi.
struct DoubleDouble {
    double hi, lo;
};

DoubleDouble TwoSum(double a, double b)
{
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// The same, for |a| >= |b|.
DoubleDouble QuickTwoSum(double a, double b)
{
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding the upper 26 bits of a's significand.
void Split(double a, double *hi, double *lo)
{
    const double t = 134217729.0 * a; // 2^27 + 1
    *hi = t - (t - a);
    *lo = a - *hi;
}

DoubleDouble TwoProduct(double a, double b)
{
    const double p = a * b;
    double ah, al, bh, bl;
    Split(a, &ah, &al);
    Split(b, &bh, &bl);
    return {p, ((ah * bh - p) + ah * bl + al * bh) + al * bl};
}

DoubleDouble Add(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble s = TwoSum(a.hi, b.hi);
    const DoubleDouble t = TwoSum(a.lo, b.lo);
    s.lo += t.hi;
    s = QuickTwoSum(s.hi, s.lo);
    s.lo += t.lo;
    return QuickTwoSum(s.hi, s.lo);
}

DoubleDouble Multiply(DoubleDouble a, DoubleDouble b)
{
    DoubleDouble p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

DoubleDouble Negate(DoubleDouble a) { return {-a.hi, -a.lo}; }

// pi / 2 and the largest double not above pi / 4.
const DoubleDouble PiOverTwo = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};
const double PiOverFour = 0x1.921fb54442d18p-1;

// The Taylor coefficients (-1)^k / (2k + 1)! and (-1)^k / (2k)!, k = 1 to 15:
// below a quarter of pi the terms left out are smaller than 2^-120.
const int SeriesTerms = 15;
const DoubleDouble SineTerms[SeriesTerms] = {
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
    {0x1.259f98b4358adp-103, 0x1.eaf8c39dd9bc5p-157},
    {-0x1.434d2e783f5bcp-113, -0x1.0b87b91be9affp-167},
};
const DoubleDouble CosineTerms[SeriesTerms] = {
    {-0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
    {0x1.0a18a2635085dp-98, 0x1.b9e2e28e1aa54p-153},
    {-0x1.3932c5047d60ep-108, -0x1.832b7b530a627p-162},
};

// sin(r) and cos(r) for |r| <= pi / 4: r + r z (S1 + z (S2 + ...)) and
// 1 + z (C1 + z (C2 + ...)) with z = r^2.
DoubleDouble SineNearZero(DoubleDouble r)
{
    const DoubleDouble z = Multiply(r, r);
    DoubleDouble sum = SineTerms[SeriesTerms - 1];
    for (int k = SeriesTerms - 2; k >= 0; --k)
        sum = Add(SineTerms[k], Multiply(z, sum));
    return Add(r, Multiply(r, Multiply(z, sum)));
}

DoubleDouble CosineNearZero(DoubleDouble r)
{
    const DoubleDouble z = Multiply(r, r);
    DoubleDouble sum = CosineTerms[SeriesTerms - 1];
    for (int k = SeriesTerms - 2; k >= 0; --k)
        sum = Add(CosineTerms[k], Multiply(z, sum));
    return Add(DoubleDouble{1.0, 0.0}, Multiply(z, sum));
}

// The first 1280 bits of 2 / pi after the binary point, most significant first.
const int TwoOverPiWords = 40;
const uint32_t TwoOverPiBits[TwoOverPiWords] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};

// Bit i of 2 / pi, i = 1 for the first after the point; 0 before the point.
uint32_t TwoOverPiBit(int i)
{
    if (i < 1 || i > 32 * TwoOverPiWords)
        return 0;
    const int k = i - 1;
    return (TwoOverPiBits[k / 32] >> (31 - k % 32)) & 1u;
}

// For a finite magnitude above pi / 4: the remainder r of magnitude modulo
// pi / 2, |r| <= pi / 4, and the number of quarter turns taken off, modulo 4.
//
// With magnitude = m 2^e (m a 53-bit integer), magnitude x 2 / pi modulo 4 is
// m times bits e - 1 to e + 190 of 2 / pi (read as one 192-bit integer),
// modulo 2^192, over 2^190: the bits before them add multiples of 4 and
// those after them less than 2^-137.
DoubleDouble ReduceByQuarterTurns(double magnitude, int *quarterTurns)
{
    uint64_t bits;
    memcpy(&bits, &magnitude, sizeof bits);
    const int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
    const uint64_t m = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int last = e + 190; // the bit of 2 / pi weighing 2^0 in the window

    uint32_t window[6]; // least significant limb first
    for (int j = 0; j < 6; ++j) {
        uint32_t limb = 0;
        for (int b = 0; b < 32; ++b)
            limb |= TwoOverPiBit(last - 32 * j - b) << b;
        window[j] = limb;
    }

    // product = m x window modulo 2^192, in 32-bit limbs.
    const uint64_t m0 = m & 0xFFFFFFFFu, m1 = m >> 32;
    uint32_t product[6];
    uint64_t carry = 0;
    for (int k = 0; k < 6; ++k) {
        const uint64_t low = m0 * window[k];
        const uint64_t high = k > 0 ? m1 * window[k - 1] : 0;
        const uint64_t sum = (low & 0xFFFFFFFFu) + (high & 0xFFFFFFFFu) + (carry & 0xFFFFFFFFu);
        product[k] = static_cast<uint32_t>(sum);
        carry = (low >> 32) + (high >> 32) + (carry >> 32) + (sum >> 32);
    }

    // The top two bits count the quarter turns; below them the fraction of
    // the next one, taken as the nearest whole turn less that fraction when
    // it is a half or more.
    int turns = static_cast<int>(product[5] >> 30);
    product[5] &= 0x3FFFFFFFu;
    const bool past = (product[5] & 0x20000000u) != 0;
    if (past) {
        // 2^190 - fraction: the bits inverted, plus 1.
        uint64_t increment = 1;
        for (int k = 0; k < 6; ++k) {
            const uint32_t mask = k == 5 ? 0x3FFFFFFFu : 0xFFFFFFFFu;
            const uint64_t sum = static_cast<uint64_t>(~product[k] & mask) + increment;
            product[k] = static_cast<uint32_t>(sum) & mask;
            increment = sum >> (k == 5 ? 30 : 32);
        }
        turns += 1;
    }
    *quarterTurns = turns & 3;

    DoubleDouble fraction = {0.0, 0.0};
    double weight = 0x1p-190;
    for (int k = 0; k < 6; ++k) {
        fraction = Add(fraction, DoubleDouble{static_cast<double>(product[k]) * weight, 0.0});
        weight *= 0x1p32;
    }
    const DoubleDouble r = Multiply(fraction, PiOverTwo);
    return past ? Negate(r) : r;
}

} // namespace

void SineCosine(double angle, double *sine, double *cosine)
{
    if (!(angle - angle == 0.0)) { // infinite or not a number
        *sine = angle - angle;
        *cosine = angle - angle;
        return;
    }
    const bool negative = signbit(angle) != 0;
    const double magnitude = negative ? -angle : angle;
    DoubleDouble r = {magnitude, 0.0};
    int quarterTurns = 0;
    if (magnitude > PiOverFour)
        r = ReduceByQuarterTurns(magnitude, &quarterTurns);
    const double s = SineNearZero(r).hi;
    const double c = CosineNearZero(r).hi;
    double sinePart, cosinePart;
    switch (quarterTurns) {
    case 0: sinePart = s; cosinePart = c; break;
    case 1: sinePart = c; cosinePart = -s; break;
    case 2: sinePart = -s; cosinePart = -c; break;
    default: sinePart = -c; cosinePart = s; break;
    }
    *sine = negative ? -sinePart : sinePart;
    *cosine = cosinePart;
}
