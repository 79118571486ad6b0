/*
 * Normalises, orthonormalises, moves and turns vectors, with fallbacks for inputs too short to
 * have a direction. Both orthonormalising functions fix u first and strip from each later vector
 * its parts along the earlier ones, so a usable u keeps its direction. RotateTowards and
 * SlerpVector3 turn a unit direction with an axis-angle matrix and scale it by a separately
 * computed length. For short or nearly parallel inputs they work along a straight line instead,
 * the first through MoveTowards, the second by a plain blend.
 */
#include "Runtime/Math/VectorUtilities.h"

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/PerpendicularUnitVector.h"
#include "Runtime/Math/RotationMatrix.h"
#include "Runtime/Math/Vector3.h"

#include <algorithm>
#include <cmath>

namespace
{
// Cosines beyond this count as the same or the opposite direction.
constexpr float kVectorParallelCosine = 0.99999f;
constexpr float kVectorPi = 3.14159265358979323846f;

// Treats v as a column: result component i is row i of m dotted with v.
Vector3f VectorUtilitiesRotate(const Matrix3x3f& m, const Vector3f& v)
{
    return Vector3f(m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
                    m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
                    m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z);
}

// u made unit, falling back to +X for a degenerate u: the first step of both orthonormalisations.
void VectorUtilitiesNormalizeFirst(Vector3f& u)
{
    float length = Magnitude(u);
    if (length > kDefaultCompareEpsilon)
        u /= length;
    else
        u = Vector3f::xAxis;
}
} // namespace

Vector3f NormalizeRobust(const Vector3f& v)
{
    float inverseLength;
    return NormalizeRobust(v, inverseLength, kDefaultCompareEpsilon);
}

Vector3f NormalizeRobust(const Vector3f& v, float& inverseLength, float tolerance)
{
    // Dividing by the largest component first keeps the squares in range for huge and tiny vectors.
    Vector3f c(std::fabs(v.x) <= tolerance ? 0.0f : v.x, std::fabs(v.y) <= tolerance ? 0.0f : v.y,
               std::fabs(v.z) <= tolerance ? 0.0f : v.z);
    if (c.x == 0.0f && c.y == 0.0f && c.z == 0.0f)
    {
        inverseLength = 0.0f;
        return Vector3f::yAxis;
    }
    // Strict comparisons let the lower index win a tie, so (-7, 7, 7) picks x.
    int largest = std::fabs(c.x) < std::fabs(c.y) ? 1 : 0;
    if (std::fabs(c.z) > std::fabs(c[largest]))
        largest = 2;
    int other1 = (largest + 1) % 3;
    int other2 = (largest + 2) % 3;
    float absLargest = std::fabs(c[largest]);
    // Dividing by the absolute value keeps the sign of the smaller components; only the largest
    // needs its sign restored below.
    float p = c[other1] / absLargest;
    float q = c[other2] / absLargest;
    // The 1 is the largest component's own square after scaling, so the root lies between 1 and
    // sqrt(3) and cannot be zero.
    float k = 1.0f / std::sqrt(p * p + q * q + 1.0f);
    Vector3f result;
    result[largest] = c[largest] < 0.0f ? -k : k;
    result[other1] = p * k;
    result[other2] = q * k;
    // This is the inverse length of c, after the small components were dropped.
    inverseLength = k / absLargest;
    return result;
}

void OrthoNormalize(Vector3f& u, Vector3f& v)
{
    VectorUtilitiesNormalizeFirst(u);
    // The projection is right only for a unit u, so u must be normalised first.
    v = v - u * Dot(u, v);
    float length = Magnitude(v);
    if (length < kDefaultCompareEpsilon)
        v = PerpendicularUnitVector(u);
    else
        v /= length;
}

void OrthoNormalize3(Vector3f& u, Vector3f& v, Vector3f& w)
{
    VectorUtilitiesNormalizeFirst(u);
    v = v - u * Dot(u, v);
    float vLength = Magnitude(v);
    if (vLength > kDefaultCompareEpsilon)
        v /= vLength;
    else
        v = PerpendicularUnitVector(u);

    // Both dot products read w before it changes; one subtraction then suffices because u and v
    // are already unit and perpendicular.
    float a = Dot(v, w);
    float b = Dot(w, u);
    w = w - (v * a + u * b);
    float wLength = Magnitude(w);
    if (wLength > kDefaultCompareEpsilon)
        w /= wLength;
    else
        w = Cross(u, v);
}

Vector3f MoveTowards(const Vector3f& current, const Vector3f& target, float maxDistanceDelta)
{
    Vector3f delta = target - current;
    float sqrDistance = SqrMagnitude(delta);
    // Also catches current equal to target, and saves the square root on arrival.
    if (sqrDistance <= maxDistanceDelta * maxDistanceDelta)
        return target;
    float distance = std::sqrt(sqrDistance);
    if (distance > kDefaultCompareEpsilon)
        return current + (delta / distance) * maxDistanceDelta;
    return current;
}

Vector3f RotateTowards(const Vector3f& current, const Vector3f& target, float maxRadiansDelta, float maxMagnitudeDelta)
{
    float currentLength = Magnitude(current);
    float targetLength = Magnitude(target);
    if (currentLength <= kDefaultCompareEpsilon || targetLength <= kDefaultCompareEpsilon)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f currentDirection = current / currentLength;
    Vector3f targetDirection = target / targetLength;
    float d = Dot(currentDirection, targetDirection);
    // About 0.26 degrees apart or less, the cross product is too short to give a reliable axis.
    if (d > kVectorParallelCosine)
        return MoveTowards(current, target, maxMagnitudeDelta);

    Vector3f axis;
    float angle;
    if (d < -kVectorParallelCosine)
    {
        // Opposite directions share no single turning plane, so a perpendicular picks one.
        axis = PerpendicularUnitVector(currentDirection);
        angle = maxRadiansDelta;
    }
    else
    {
        // d is now within ±0.99999, so the cross product has usable length and acos a valid
        // argument.
        axis = Normalize(Cross(currentDirection, targetDirection));
        angle = std::min(std::acos(d), maxRadiansDelta);
    }
    Matrix3x3f rotation = AxisAngleToMatrix(axis, angle);

    // Each branch caps the step at the gap, so the length cannot overshoot: from 4 towards 1 by 1
    // gives 3.
    float newLength = targetLength > currentLength ? currentLength + std::min(maxMagnitudeDelta, targetLength - currentLength)
                                                   : currentLength - std::min(maxMagnitudeDelta, currentLength - targetLength);
    return VectorUtilitiesRotate(rotation, currentDirection) * newLength;
}

Vector3f SlerpVector3(const Vector3f& a, const Vector3f& b, float t)
{
    float aLength = Magnitude(a);
    float bLength = Magnitude(b);
    if (aLength < kDefaultCompareEpsilon || bLength < kDefaultCompareEpsilon)
        return a * (1.0f - t) + b * t;

    // The length check above keeps this divisor from being zero.
    float c = Dot(a, b) / (aLength * bLength);
    if (c > kVectorParallelCosine)
        return a * (1.0f - t) + b * t;

    // Length is blended apart from direction; a straight blend of the vectors would shorten the
    // result midway through a turn.
    float length = bLength * t + aLength * (1.0f - t);
    Vector3f aDirection = a / aLength;
    Matrix3x3f rotation;
    if (c < -kVectorParallelCosine)
        rotation = AxisAngleToMatrix(PerpendicularUnitVector(aDirection), kVectorPi * t);
    else
        rotation = AxisAngleToMatrix(Normalize(Cross(a, b)), std::acos(c) * t);
    return VectorUtilitiesRotate(rotation, aDirection) * length;
}
