/*
 * Scales normal and distance by one factor, so the plane itself stays put.
 */
#include "Runtime/Math/Geometry/Plane.h"

#include <cmath>

void Plane::NormalizeUnsafe()
{
    const float invLength = 1.0f / std::sqrt(m_Normal.x * m_Normal.x + m_Normal.y * m_Normal.y + m_Normal.z * m_Normal.z);
    m_Normal *= invLength;
    m_Distance *= invLength;
}
