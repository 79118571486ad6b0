// The internal calls of the managed Vector3, Quaternion, Matrix4x4, Bounds and Mathf value types.
// Most move values between the managed structures and the math library; the quaternion lerp,
// inverse, angle-axis and axis-angle forms, the look-rotation fallback, the powers of two, the half
// floats, the gamma curves and the Perlin scaling are computed here, with the float operations in
// the order written (the build contracts no multiply-adds), since scripts compare their bits.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/Math/AnimationCurveBindings.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/ExtractRotation.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Geometry/Ray.h"
#include "Runtime/Math/Geometry/RayIntersection.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/VectorUtilities.h"
namespace
{
// Managed values arrive as pointers and results leave through out pointers or as plain return
// values; no state is kept between calls. Where a clamped and an unclamped form exist, they share
// one computation and differ only in whether t first passes through MathBindingClamp01. The two
// axis forms likewise share MathBindingAngleAxis and differ in the unit of the angle. The two
// epsilons mark where a length or an angle counts as zero, and such input gets a fixed result in
// place of a division by almost nothing.
constexpr float kMathBindingEpsilon5 = 1e-5f;
constexpr float kMathBindingEpsilon6 = 1e-6f;
constexpr float kMathBindingPi = 3.1415927f;

// t below 0 gives 0 and above 1 gives 1; NaN passes through.
float MathBindingClamp01(float t)
{
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}

Quaternionf MathBindingAngleAxis(const Vector3f& axis, float halfAngle)
{
    const float length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // The comparison is negated so that a NaN length takes this exit too, along with axes no
    // longer than 1e-6.
    if (!(length > kMathBindingEpsilon6))
        return Quaternionf();
    // Dividing the sine by the length normalises the axis in the same step. With axis (0, 0, 2)
    // and a half angle of 0.7854, s is 0.7071 / 2 = 0.3536, so z becomes 0.7071 and w is 0.7071.
    const float s = std::sin(halfAngle) / length;
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(halfAngle));
}

Quaternionf MathBindingLerp(const Quaternionf& a, const Quaternionf& b, float t)
{
    const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    Quaternionf r;
    // A quaternion and its negation are the same rotation. When the dot product is negative, b is
    // negated so that the blend takes the shorter way; at t = 1 the result is then -b, which still
    // rotates as b does.
    if (dot < 0.0f)
        r = Quaternionf((-b.x - a.x) * t + a.x, (-b.y - a.y) * t + a.y, (-b.z - a.z) * t + a.z, (-b.w - a.w) * t + a.w);
    else
        r = Quaternionf((b.x - a.x) * t + a.x, (b.y - a.y) * t + a.y, (b.z - a.z) * t + a.z, (b.w - a.w) * t + a.w);
    // A straight blend of unit quaternions is shorter than 1 between its ends, so it is scaled
    // back. With unit inputs and the sign chosen above, its squared length stays at or above one
    // half, which keeps the division well defined.
    const float length = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
    return Quaternionf(r.x / length, r.y / length, r.z / length, r.w / length);
}

uint32_t MathBindingNextPowerOfTwo(uint32_t value)
{
    // Subtracting 1 first lets an exact power map to itself. The shifts then copy the highest set
    // bit into every lower place, and adding 1 carries to the next power: 5 becomes 4, then 7,
    // then 8, while 8 becomes 7 and then 8 again. For 0 the subtraction wraps to all ones and the
    // final addition wraps back to 0.
    uint32_t m = value - 1u;
    m |= m >> 16;
    m |= m >> 8;
    m |= m >> 4;
    m |= m >> 2;
    m |= m >> 1;
    return m + 1u;
}

float MathBindingFloatFromBits(uint32_t bits)
{
    float value;
    // Copying the bytes reinterprets the bits without breaking the aliasing rules, as a pointer
    // cast would.
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Vector3

void Vector3_INTERNAL_CALL_Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpVector3(*a, *b, MathBindingClamp01(t));
}

// Here t is used as given, so values outside 0..1 are passed on to the slerp.
void Vector3_INTERNAL_CALL_SlerpUnclamped(const Vector3f* a, const Vector3f* b, float t, Vector3f* out)
{
    *out = SlerpVector3(*a, *b, t);
}

// There is no out parameter: the vectors are input and result at once and change in place.
void Vector3_INTERNAL_CALL_Internal_OrthoNormalize2(Vector3f* normal, Vector3f* tangent)
{
    OrthoNormalize(*normal, *tangent);
}

void Vector3_INTERNAL_CALL_Internal_OrthoNormalize3(Vector3f* normal, Vector3f* tangent, Vector3f* binormal)
{
    OrthoNormalize3(*normal, *tangent, *binormal);
}

void Vector3_INTERNAL_CALL_RotateTowards(const Vector3f* current, const Vector3f* target, float maxRadiansDelta,
    float maxMagnitudeDelta, Vector3f* out)
{
    *out = RotateTowards(*current, *target, maxRadiansDelta, maxMagnitudeDelta);
}

// Quaternion

void Quaternion_INTERNAL_CALL_AngleAxis(float angle, const Vector3f* axis, Quaternionf* out)
{
    // The angle is in degrees and is turned into half its value in radians: 90 gives 0.25 turns,
    // then 0.5, then 1.5708 and finally 0.7854. Folding these steps into one factor could round
    // differently and change the result's last bits.
    const float turns = angle / 360.0f;
    const float halfAngle = ((turns + turns) * kMathBindingPi) * 0.5f;
    *out = MathBindingAngleAxis(*axis, halfAngle);
}

// Unlike the AngleAxis call, this one takes radians, so the angle is only halved.
void Quaternion_INTERNAL_CALL_AxisAngle(const Vector3f* axis, float angle, Quaternionf* out)
{
    *out = MathBindingAngleAxis(*axis, 0.5f * angle);
}

void Quaternion_INTERNAL_CALL_FromToRotation(const Vector3f* fromDirection, const Vector3f* toDirection, Quaternionf* out)
{
    *out = FromToRotation(*fromDirection, *toDirection);
}

void Quaternion_INTERNAL_CALL_LookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* out)
{
    Quaternionf result;
    // When no rotation can be built from both vectors, the up vector is dropped and a rotation
    // taking +z onto the forward direction is used. That needs a direction, so forward must be
    // longer than 1e-5 before it is divided by its length; a shorter one is logged and gives the
    // default quaternion.
    if (!LookRotationToQuaternion(*forward, *upwards, result))
    {
        const float length = Magnitude(*forward);
        if (length > kMathBindingEpsilon5)
            result = MatrixToQuaternion(FromToRotationMatrix(Vector3f(0.0f, 0.0f, 1.0f), *forward / length));
        else
        {
            ReportFixedPlace("Look rotation viewing vector is zero", kLogModeLog);
            result = Quaternionf();
        }
    }
    *out = result;
}

void Quaternion_INTERNAL_CALL_Slerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, MathBindingClamp01(t));
}

void Quaternion_INTERNAL_CALL_SlerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = Slerp(*a, *b, t);
}

void Quaternion_INTERNAL_CALL_Lerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = MathBindingLerp(*a, *b, MathBindingClamp01(t));
}

void Quaternion_INTERNAL_CALL_LerpUnclamped(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* out)
{
    *out = MathBindingLerp(*a, *b, t);
}

// This is the conjugate, which equals the inverse for a unit quaternion. Nothing is normalised, so
// the result has the length of the input.
void Quaternion_INTERNAL_CALL_Inverse(const Quaternionf* rotation, Quaternionf* out)
{
    *out = Quaternionf(-rotation->x, -rotation->y, -rotation->z, rotation->w);
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(const Quaternionf* rotation, Vector3f* out)
{
    const Quaternionf& q = *rotation;
    // The conversion gets a quaternion scaled to length 1, so a scaled rotation gives the same
    // angles. A length below 1e-5 is replaced by the default quaternion before any division.
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    const Quaternionf unit = length < kMathBindingEpsilon5 ? Quaternionf()
                                                           : Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
    *out = QuaternionToEuler(unit, kOrderZXY);
}

// The order must stay the same as in Internal_ToEulerRad, or angles taken from a rotation would
// not rebuild it.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(const Vector3f* euler, Quaternionf* out)
{
    *out = EulerToQuaternion(*euler, kOrderZXY);
}

void Quaternion_INTERNAL_CALL_Internal_ToAxisAngleRad(const Quaternionf* rotation, Vector3f* axis, float* angle)
{
    const Quaternionf& q = *rotation;
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Without a usable length there is no rotation to read, so the answer is an angle of 0 about
    // the x axis.
    if (length < kMathBindingEpsilon5)
    {
        *angle = 0.0f;
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // In a unit quaternion w is the cosine of half the angle, hence the doubled arc cosine.
    const float c = q.w / length;
    *angle = 2.0f * std::acos(c);
    // Near angle 0 the sine below approaches 0 and the axis is undetermined, so x is chosen; the
    // angle keeps its computed value.
    if (!(std::fabs(*angle) > kMathBindingEpsilon6))
    {
        *axis = Vector3f(1.0f, 0.0f, 0.0f);
        return;
    }
    // The vector part is the axis times the sine of the half angle, and that sine follows from the
    // cosine. For 90 degrees about z, z and c are both 0.7071, the inverse sine is 1.4142, and the
    // axis comes out as (0, 0, 1).
    const float inverseSine = 1.0f / std::sqrt(1.0f - c * c);
    *axis = Vector3f((q.x / length) * inverseSine, (q.y / length) * inverseSine, (q.z / length) * inverseSine);
}

// Matrix4x4

void Matrix4x4_INTERNAL_CALL_Inverse(const Matrix4x4f* m, Matrix4x4f* out)
{
    // The inverse is built in a local, so m stays intact until the work is done and out may point
    // to the same matrix.
    Matrix4x4f result;
    m->Invert(result);
    *out = result;
}

void Matrix4x4_INTERNAL_CALL_Transpose(const Matrix4x4f* m, Matrix4x4f* out)
{
    // The transpose is taken on a copy, which leaves the caller's matrix as it was unless out
    // points to it.
    Matrix4x4f copy = *m;
    *out = copy.Transpose();
}

bool Matrix4x4_INTERNAL_CALL_Invert(const Matrix4x4f* inMatrix, Matrix4x4f* dest)
{
    Matrix4x4f result;
    // The destination is written whether or not the inversion succeeds, so a caller has to check
    // the returned flag before using the matrix.
    const bool inverted = inMatrix->Invert(result);
    *dest = result;
    return inverted;
}

void Matrix4x4_INTERNAL_get_rotation(const Matrix4x4f* m, Quaternionf* out)
{
    *out = ExtractRotation(*m);
}

void Matrix4x4_INTERNAL_get_lossyScale(const Matrix4x4f* m, Vector3f* out)
{
    *out = m->GetLossyScale();
}

bool Matrix4x4_ValidTRS(const Matrix4x4f* m)
{
    return m->IsValidTRS();
}

bool Matrix4x4_get_isIdentity(const Matrix4x4f* m)
{
    // The test is made with a tolerance of 1e-5 and not bit for bit, so rounding left by earlier
    // products does not matter.
    return m->IsIdentity(kMathBindingEpsilon5);
}

float Matrix4x4_INTERNAL_CALL_Determinant(const Matrix4x4f* m)
{
    return m->GetDeterminant();
}

void Matrix4x4_INTERNAL_CALL_TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* out)
{
    Matrix4x4f result;
    result.SetTRS(*position, *rotation, *scale);
    *out = result;
}

void Matrix4x4_INTERNAL_CALL_Ortho(float left, float right, float bottom, float top, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f result;
    result.SetOrtho(left, right, bottom, top, zNear, zFar);
    *out = result;
}

void Matrix4x4_INTERNAL_CALL_Perspective(float fov, float aspect, float zNear, float zFar, Matrix4x4f* out)
{
    Matrix4x4f result;
    result.SetPerspective(fov, aspect, zNear, zFar);
    *out = result;
}

void Matrix4x4_INTERNAL_CALL_LookAt(const Vector3f* from, const Vector3f* to, const Vector3f* up, Matrix4x4f* out)
{
    Matrix3x3f rotation;
    // Without a usable rotation the identity is taken and nothing is logged, unlike in the
    // quaternion LookRotation call; the result then only translates.
    if (!LookRotationToMatrix(*to - *from, *up, rotation))
        rotation = Matrix3x3f::identity;
    Matrix4x4f result;
    result.FromMatrix3x3(rotation);
    // The position fills the last column, so the matrix carries the local origin to from. It
    // places an object there and is not the inverse, a view matrix.
    result.Get(0, 3) = from->x;
    result.Get(1, 3) = from->y;
    result.Get(2, 3) = from->z;
    result.Get(3, 3) = 1.0f;
    *out = result;
}

void Matrix4x4_INTERNAL_get_decomposeProjection(const Matrix4x4f* m, FrustumExtents* out)
{
    *out = DecomposeProjection(*m);
}

void Matrix4x4_INTERNAL_CALL_FrustumInternal(float left, float right, float bottom, float top, float zNear, float zFar,
    Matrix4x4f* out)
{
    Matrix4x4f result;
    result.SetFrustum(left, right, bottom, top, zNear, zFar);
    *out = result;
}

// Bounds

bool Bounds_INTERNAL_CALL_Internal_Contains(const AABB* bounds, const Vector3f* point)
{
    return bounds->Contains(*point);
}

float Bounds_INTERNAL_CALL_Internal_SqrDistance(const AABB* bounds, const Vector3f* point)
{
    return bounds->SqrDistance(*point);
}

bool Bounds_INTERNAL_CALL_Internal_IntersectRay(const Ray* ray, const AABB* bounds, float* dist)
{
    return IntersectRayAABB(*ray, *bounds, *dist);
}

void Bounds_INTERNAL_CALL_Internal_GetClosestPoint(const AABB* bounds, const Vector3f* point, Vector3f* out)
{
    // GetClosestPoint also hands back the squared distance; the managed call has no use for it,
    // but the argument needs somewhere to go.
    float sqrDistance;
    bounds->GetClosestPoint(*point, *out, sqrDistance);
}

// Mathf

int32_t Mathf_ClosestPowerOfTwo(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    const uint32_t next = MathBindingNextPowerOfTwo(v);
    const uint32_t lower = next / 2u;
    // The nearer of the two neighbouring powers wins, and a tie goes up. For 5 the neighbours are
    // 4 and 8, and 1 < 3 picks 4; for 6 the distances are both 2, so 8 is returned. An exact power
    // such as 8 has distance 0 to next and is returned unchanged.
    return static_cast<int32_t>(v - lower < next - v ? lower : next);
}

float Mathf_GammaToLinearSpace(float value)
{
    return GammaToLinearSpace(value);
}

float Mathf_LinearToGammaSpace(float value)
{
    return LinearToGammaSpace(value);
}

void Mathf_INTERNAL_CALL_CorrelatedColorTemperatureToRGB(float kelvin, ColorRGBAf* out)
{
    *out = CorrelatedColorTemperatureToRGB(kelvin);
}

bool Mathf_IsPowerOfTwo(int32_t value)
{
    const uint32_t v = static_cast<uint32_t>(value);
    // Subtracting 1 flips the lowest set bit and those below it, so the result is 0 when at most
    // one bit is set: 8 & 7 is 0, but 6 & 5 is 4. An input of 0 also yields true.
    return (v & (v - 1u)) == 0u;
}

int32_t Mathf_NextPowerOfTwo(int32_t value)
{
    return static_cast<int32_t>(MathBindingNextPowerOfTwo(static_cast<uint32_t>(value)));
}

float Mathf_PerlinNoise(float x, float y)
{
    // The offset and divisor map raw noise of -0.69 to 0 and 0.793 to 1. No clamp follows, so raw
    // values beyond those would land outside 0..1.
    return (PerlinNoise(x, y) + 0.69f) / 1.483f;
}

uint16_t Mathf_FloatToHalf(float value)
{
    return FloatToHalf(value);
}

float Mathf_HalfToFloat(uint16_t value)
{
    // The sign is set aside and moved from bit 15 to bit 31, so the branches below work on the
    // magnitude alone.
    const uint32_t magnitude = value & 0x7FFFu;
    const uint32_t sign = static_cast<uint32_t>(value & 0x8000u) << 16;
    // Zero leaves early with its sign kept, so 0x8000 becomes negative zero.
    if (magnitude == 0u)
        return MathBindingFloatFromBits(sign);
    // Shifting by 13 lines the 10-bit fraction of a half up with the 23-bit fraction of a float.
    const uint32_t bits = magnitude << 13;
    const uint32_t exponent = magnitude >> 10;
    // Each branch rebiases the exponent. Ordinary values add 112 to it (127 - 15), so 0x3C00
    // becomes 0x3F800000, which is 1.0. Exponent 31 adds 224 to reach 255, keeping infinities and
    // NaNs what they are. Subnormals have no implicit leading 1, so they are built on top of
    // 2^-14, which is then subtracted: 0x0001 leaves 2^-24.
    float result;
    if (exponent == 0u)
        result = MathBindingFloatFromBits(bits + 0x38800000u) - 6.1035156e-5f;
    else if (exponent == 31u)
        result = MathBindingFloatFromBits(bits + 0x70000000u);
    else
        result = MathBindingFloatFromBits(bits + 0x38000000u);
    uint32_t resultBits;
    std::memcpy(&resultBits, &result, sizeof(resultBits));
    return MathBindingFloatFromBits(resultBits | sign);
}
} // namespace

#include "MathBindings.gen.h"
