#include "Runtime/Math/PerpendicularUnitVector.h"

#include "Runtime/Math/Vector3.h"

#include <cmath>

namespace
{
// The float nearest 1/√2: above it z dominates, so the perpendicular is taken in the YZ plane.
constexpr float kPerpendicularZDominance = 0.70710677f;
} // namespace

Vector3f PerpendicularUnitVector(const Vector3f& n)
{
    if (std::fabs(n.z) > kPerpendicularZDominance)
    {
        float k = 1.0f / std::sqrt(n.y * n.y + n.z * n.z);
        return Vector3f(0.0f, -n.z * k, n.y * k);
    }
    float k = 1.0f / std::sqrt(n.x * n.x + n.y * n.y);
    return Vector3f(-n.y * k, n.x * k, 0.0f);
}
