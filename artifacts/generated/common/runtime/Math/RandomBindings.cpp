// The internal calls of the managed Random class: the process-wide generator, its seed and state,
// and the distributions. Each distribution draws its values in a fixed order with fixed float
// arithmetic, so that a seed gives scripts the same values on every machine; the expressions below
// keep the order of operations they are written in (no fused or reassociated arithmetic).
#include <cmath>
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
namespace
{
// Every draw comes from the one generator that GetScriptingRand returns and advances it for
// whichever call comes next. The number and order of draws inside a method are therefore part of
// its result, and changing them would shift all later values of a seeded script. Setting the seed
// restarts that sequence, while reading and writing the state lets a script save and resume it.
// The shape methods turn even draws into even spreads through square and cube roots.
constexpr float kRandomTwoPi = 6.2831855f;
constexpr float kRandomDegenerateRotation = 1e-5f;
constexpr float kRandomCubeRoot = 0.33333334f;

// 0 to 1, both ends included.
float RandomValue(Rand& rand)
{
    return rand.GetFloat();
}

// a at v = 1, b at v = 0: both products first, then their sum.
float RandomRangeForm(float a, float b, float v)
{
    const float fromA = a * v;
    const float fromB = (1.0f - v) * b;
    return fromA + fromB;
}

// -1..1 from one value.
float RandomSigned(float v)
{
    return (1.0f - v) - v;
}

int32_t Random_get_seed()
{
    // No seed is stored apart from the state; this reads the first word of the state as it stands
    // now.
    return static_cast<int32_t>(GetScriptingRand().GetState().x);
}

void Random_set_seed(int32_t value)
{
    GetScriptingRand().InitState(static_cast<uint32_t>(value));
}

void Random_InitState(int32_t seed)
{
    GetScriptingRand().InitState(static_cast<uint32_t>(seed));
}

void Random_INTERNAL_get_state(RandState* out)
{
    *out = GetScriptingRand().GetState();
}

void Random_INTERNAL_set_state(const RandState* state)
{
    GetScriptingRand().SetState(*state);
}

float Random_Range(float min, float max)
{
    // The drawn value weights min, so a draw of 1 returns min and a draw of 0 returns max.
    return RandomRangeForm(min, max, RandomValue(GetScriptingRand()));
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    // Equal bounds return without a draw, so the sequence does not advance; this also keeps a zero
    // divisor out of the remainders below.
    if (min == max)
        return min;
    const uint32_t r = GetScriptingRand().Get();
    // Unsigned arithmetic lets the distance between the bounds span the whole int range without
    // overflow. For min -2 and max 3 the distance is 5, the remainder is 0..4 and the result is
    // -2..2, so max is never returned.
    const uint32_t low = static_cast<uint32_t>(min);
    const uint32_t high = static_cast<uint32_t>(max);
    if (min < max)
        return static_cast<int32_t>(low + r % (high - low));
    // With the bounds reversed the count runs down from min and max is still left out: 3 and -2
    // give 3 down to -1.
    return static_cast<int32_t>(low - r % (low - high));
}

float Random_get_value()
{
    return RandomValue(GetScriptingRand());
}

void Random_INTERNAL_get_onUnitSphere(Vector3f* out)
{
    Rand& rand = GetScriptingRand();
    // Slices of equal height on a sphere have equal area, so an even z and an even angle spread
    // points evenly without rejecting any. The height is drawn before the angle.
    const float z = RandomSigned(RandomValue(rand));
    const float angle = RandomRangeForm(0.0f, kRandomTwoPi, RandomValue(rand));
    const float r = std::sqrt(1.0f - z * z);
    float s, c;
    sincosf(angle, &s, &c);
    *out = Vector3f(c * r, s * r, z);
}

void Random_INTERNAL_get_insideUnitSphere(Vector3f* out)
{
    Rand& rand = GetScriptingRand();
    const float z = RandomSigned(RandomValue(rand));
    const float angle = RandomRangeForm(0.0f, kRandomTwoPi, RandomValue(rand));
    const float s = std::sqrt(1.0f - z * z);
    // Volume grows with the cube of the radius, so the cube root keeps points from crowding the
    // centre: a draw of 0.125 gives radius 0.5. This is the third draw, after height and angle.
    const float t = powf(RandomValue(rand), kRandomCubeRoot);
    float sine, cosine;
    sincosf(angle, &sine, &cosine);
    *out = Vector3f((cosine * s) * t, (s * sine) * t, z * t);
}

void Random_GetRandomUnitCircle(Vector2f* out)
{
    Rand& rand = GetScriptingRand();
    const float angle = RandomRangeForm(0.0f, kRandomTwoPi, RandomValue(rand));
    const float u = RandomRangeForm(0.0f, 1.0f, RandomValue(rand));
    // Area grows with the square of the radius, so a draw of 0.25 gives radius 0.5. Here the angle
    // is drawn first.
    const float r = std::sqrt(u);
    float s, c;
    sincosf(angle, &s, &c);
    *out = Vector2f(c * r, s * r);
}

void Random_INTERNAL_get_rotation(Quaternionf* out)
{
    Rand& rand = GetScriptingRand();
    // Four draws pick a point in a four-dimensional cube, which is then pulled onto the unit
    // sphere. Directions towards the cube's corners come up more often than in the uniform variant
    // below.
    float a[4];
    for (float& component : a)
        component = RandomSigned(RandomValue(rand));
    const float length = std::sqrt(((a[0] * a[0] + a[1] * a[1]) + a[2] * a[2]) + a[3] * a[3]);
    // A point this close to the centre has no reliable direction, so the default quaternion is
    // returned; the four draws are spent all the same.
    if (length < kRandomDegenerateRotation)
    {
        *out = Quaternionf();
        return;
    }
    for (float& component : a)
        component /= length;
    // Negating all four components leaves the rotation unchanged and makes w non-negative.
    if (a[3] < 0.0f)
        for (float& component : a)
            component = -component;
    *out = Quaternionf(a[0], a[1], a[2], a[3]);
}

void Random_INTERNAL_get_rotationUniform(Quaternionf* out)
{
    Rand& rand = GetScriptingRand();
    const float u = RandomRangeForm(0.0f, 1.0f, RandomValue(rand));
    const float theta1 = RandomRangeForm(0.0f, kRandomTwoPi, RandomValue(rand));
    const float theta2 = RandomRangeForm(0.0f, kRandomTwoPi, RandomValue(rand));
    // The squares of s1 and s2 add up to 1, so the quaternion has unit length by construction and
    // needs no normalising.
    const float s1 = std::sqrt(1.0f - u);
    const float s2 = std::sqrt(u);
    float sin1, cos1, sin2, cos2;
    sincosf(theta1, &sin1, &cos1);
    sincosf(theta2, &sin2, &cos2);
    Quaternionf q(sin1 * s1, cos1 * s1, sin2 * s2, cos2 * s2);
    if (q.w < 0.0f)
        q = Quaternionf(-q.x, -q.y, -q.z, -q.w);
    *out = q;
}
} // namespace

#include "RandomBindings.gen.h"
