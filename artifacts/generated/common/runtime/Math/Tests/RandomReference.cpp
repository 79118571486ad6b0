/*
 * Produces a repeatable xorshift128 sequence and shapes it into floats, integers, points and
 * rotations. All state is in the four words the caller passes in, which must be seeded before the
 * first draw. Each distribution draws floats through RandomReferenceValue, which takes one
 * generator step, and most scale them with RandomReferenceRangeForm. Results are compared bit for
 * bit, so the order of the draws and the grouping of the float operations are part of the
 * contract.
 */
#include "artifacts/generated/common/runtime/Math/Tests/RandomReference.h"

#include <math.h>
#include <string.h>

static float RandomReferenceBitsToFloat(uint32_t bits)
{
    float f;
    memcpy(&f, &bits, sizeof(f));
    return f;
}

void RandomReferenceSeed(RandomReference* r, uint32_t seed)
{
    r->x = seed;
    // Unsigned arithmetic wraps modulo 2^32 by rule. The added 1 makes y nonzero for seed 0, so
    // the state is never all zeros, which the generator could not leave.
    r->y = r->x * 1812433253u + 1u;
    r->z = r->y * 1812433253u + 1u;
    r->w = r->z * 1812433253u + 1u;
}

uint32_t RandomReferenceNext(RandomReference* r)
{
    // The old x must be mixed into t before the shift below overwrites it; likewise w is copied to
    // z before it is replaced.
    uint32_t t = r->x ^ (r->x << 11);
    r->x = r->y;
    r->y = r->z;
    r->z = r->w;
    r->w = r->w ^ (r->w >> 19) ^ t ^ (t >> 8);
    return r->w;
}

float RandomReferenceValue(RandomReference* r)
{
    // The low 23 bits give 0 to 8388607, and the factor is the float just above 2^-23. The largest
    // product rounds to 1, so both 0 and 1 can occur.
    return (float)(RandomReferenceNext(r) & 0x7FFFFFu) * RandomReferenceBitsToFloat(0x34000001u);
}

// The weight v belongs to a, not b: v = 0 gives b and v = 1 gives a, so ranges run backwards as
// the drawn value grows.
static float RandomReferenceRangeForm(float a, float b, float v)
{
    float p = a * v;
    float q = (1.0f - v) * b;
    return p + q;
}

float RandomReferenceRange(RandomReference* r, float min, float max)
{
    return RandomReferenceRangeForm(min, max, RandomReferenceValue(r));
}

int32_t RandomReferenceRangeInt(RandomReference* r, int32_t min, int32_t max)
{
    uint32_t step;
    if (min == max)
        return min;
    step = RandomReferenceNext(r);
    // Unsigned subtraction gives the right span even where a signed one would overflow. For -1000
    // and 70000 the span is 71000 and results run from -1000 to 69999.
    if (min < max)
        return (int32_t)((uint32_t)min + step % ((uint32_t)max - (uint32_t)min));
    return (int32_t)((uint32_t)min - step % ((uint32_t)min - (uint32_t)max));
}

void RandomReferenceOnUnitSphere(RandomReference* r, float out[3])
{
    float d1 = RandomReferenceValue(r);
    // Maps 0..1 to 1..-1, so a draw of 0.25 gives z = 0.5 and a circle of radius sqrt(0.75), about
    // 0.866, at that height.
    float z = (1.0f - d1) - d1;
    float phi = RandomReferenceRangeForm(0.0f, 6.2831855f, RandomReferenceValue(r));
    float radius = sqrtf(1.0f - z * z);
    float s, c;
    sincosf(phi, &s, &c);
    out[0] = c * radius;
    out[1] = s * radius;
    out[2] = z;
}

void RandomReferenceInsideUnitSphere(RandomReference* r, float out[3])
{
    float d1 = RandomReferenceValue(r);
    float z = (1.0f - d1) - d1;
    float phi = RandomReferenceRangeForm(0.0f, 6.2831855f, RandomReferenceValue(r));
    float s = sqrtf(1.0f - z * z);
    // Volume grows with the cube of the radius, so the cube root spreads points evenly. This is
    // the third draw, after height and angle.
    float t = powf(RandomReferenceValue(r), 0.33333334f);
    float sine, cosine;
    sincosf(phi, &sine, &cosine);
    out[0] = (cosine * s) * t;
    out[1] = (s * sine) * t;
    out[2] = z * t;
}

void RandomReferenceInsideUnitCircle(RandomReference* r, float out[2])
{
    float phi = RandomReferenceRangeForm(0.0f, 6.2831855f, RandomReferenceValue(r));
    float u = RandomReferenceRangeForm(0.0f, 1.0f, RandomReferenceValue(r));
    // Area grows with the square of the radius, so u = 0.25 must give radius 0.5.
    float radius = sqrtf(u);
    float s, c;
    sincosf(phi, &s, &c);
    out[0] = c * radius;
    out[1] = s * radius;
}

void RandomReferenceRotation(RandomReference* r, float out[4])
{
    float a[4];
    float length;
    int i;
    for (i = 0; i < 4; ++i)
    {
        float d = RandomReferenceValue(r);
        a[i] = (1.0f - d) - d;
    }
    length = sqrtf(((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]) + a[3] * a[3]);
    // Four draws close to the middle leave nearly no length to divide by, so the identity is
    // returned.
    if (length < 9.99999975e-6f)
    {
        out[0] = out[1] = out[2] = 0.0f;
        out[3] = 1.0f;
        return;
    }
    for (i = 0; i < 4; ++i)
        a[i] = a[i] / length;
    if (a[3] < 0.0f)
        for (i = 0; i < 4; ++i)
            a[i] = -a[i];
    for (i = 0; i < 4; ++i)
        out[i] = a[i];
}

void RandomReferenceRotationUniform(RandomReference* r, float out[4])
{
    float u = RandomReferenceRangeForm(0.0f, 1.0f, RandomReferenceValue(r));
    float theta1 = RandomReferenceRangeForm(0.0f, 6.2831855f, RandomReferenceValue(r));
    float theta2 = RandomReferenceRangeForm(0.0f, 6.2831855f, RandomReferenceValue(r));
    float s1 = sqrtf(1.0f - u);
    float s2 = sqrtf(u);
    float sin1, cos1, sin2, cos2;
    int i;
    sincosf(theta1, &sin1, &cos1);
    sincosf(theta2, &sin2, &cos2);
    // The squares of s1 and s2 add up to (1 - u) + u = 1, so no normalising step is needed.
    out[0] = sin1 * s1;
    out[1] = cos1 * s1;
    out[2] = sin2 * s2;
    out[3] = cos2 * s2;
    if (out[3] < 0.0f)
        for (i = 0; i < 4; ++i)
            out[i] = -out[i];
}
