/*
 * Carries the solver's longer math: normalising, small linear solves and inverses, and the
 * interpolation of a body's motion. The sweep methods work on the centre of mass, and only PoseAt
 * converts it to the body's origin.
 */
#include "Runtime/2D/Solver/Common/SolverMath.h"

#include <cmath>

namespace solver2d
{
const b2Vec2 kVec2Zero = {0.0f, 0.0f};

float b2Vec2::Normalize()
{
    float length = Length();
    if (length < kSolverEpsilon)
        return 0.0f;
    float inverse = 1.0f / length;
    x *= inverse;
    y *= inverse;
    return length;
}

// Every solve replaces the determinant by its reciprocal only when it is not zero, so a singular
// system answers zero instead of infinities.
b2Vec3 b2Matrix33::Solve33(const b2Vec3& b) const
{
    float det = Dot(col1, Cross(col2, col3));
    if (det != 0.0f)
        det = 1.0f / det;
    b2Vec3 x;
    // Each component puts b in place of one column and takes that determinant.
    x.x = det * Dot(b, Cross(col2, col3));
    x.y = det * Dot(col1, Cross(b, col3));
    x.z = det * Dot(col1, Cross(col2, b));
    return x;
}

b2Vec2 b2Matrix33::Solve22(const b2Vec2& b) const
{
    float a11 = col1.x, a12 = col2.x, a21 = col1.y, a22 = col2.y;
    float det = a11 * a22 - a12 * a21;
    if (det != 0.0f)
        det = 1.0f / det;
    return {det * (a22 * b.x - a12 * b.y), det * (a11 * b.y - a21 * b.x)};
}

void b2Matrix33::GetInverse22(b2Matrix33* out) const
{
    float a = col1.x, b = col2.x, c = col1.y, d = col2.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    out->col1 = {det * d, -det * c, 0.0f};
    out->col2 = {-det * b, det * a, 0.0f};
    out->col3 = {0.0f, 0.0f, 0.0f};
}

// Entries below the diagonal are copied from those above, so the result is exactly symmetric. The
// inputs are read before any write, so out may be this matrix.
void b2Matrix33::GetSymInverse33(b2Matrix33* out) const
{
    float det = Dot(col1, Cross(col2, col3));
    if (det != 0.0f)
        det = 1.0f / det;
    float a11 = col1.x, a12 = col2.x, a13 = col3.x;
    float a22 = col2.y, a23 = col3.y;
    float a33 = col3.z;
    out->col1.x = det * (a22 * a33 - a23 * a23);
    out->col1.y = det * (a13 * a23 - a12 * a33);
    out->col1.z = det * (a12 * a23 - a13 * a22);
    out->col2.x = out->col1.y;
    out->col2.y = det * (a11 * a33 - a13 * a13);
    out->col2.z = det * (a13 * a12 - a11 * a23);
    out->col3.x = out->col1.z;
    out->col3.y = out->col2.z;
    out->col3.z = det * (a11 * a22 - a12 * a12);
}

// Beta 0 gives the start values and 1 the end values, whatever startFraction is. The rotation must
// come first, since the centre's offset is turned by it before being subtracted.
void b2MotionSweep::PoseAt(b2Pose* pose, float beta) const
{
    pose->position = (1.0f - beta) * startCenter + beta * endCenter;
    float angle = (1.0f - beta) * startAngle + beta * endAngle;
    pose->rotation = b2Rotation::FromAngle(angle);
    pose->position -= Rotate(pose->rotation, centerInBody);
}

// Rescales alpha to the part of the step that is left: from 0.2 to 0.6 is beta 0.5. The end stays
// fixed, and startFraction must be below 1 to avoid dividing by zero.
void b2MotionSweep::Advance(float alpha)
{
    float beta = (alpha - startFraction) / (1.0f - startFraction);
    startCenter += beta * (endCenter - startCenter);
    startAngle += beta * (endAngle - startAngle);
    startFraction = alpha;
}

void b2MotionSweep::NormalizeAngles()
{
    const float twoPi = 6.2831855f;
    const float inverseTwoPi = 0.15915494f;
    // Floor also handles negative angles: -1 gives -1 turn and becomes about 5.283. Shifting both
    // angles equally preserves the spin.
    float d = twoPi * std::floor(startAngle * inverseTwoPi);
    startAngle -= d;
    endAngle -= d;
}
} // namespace solver2d
