/*
 * Classifies a local scale by testing for mirroring first, then unequal axes, then distance from
 * one; the first match decides the bits.
 */
#include "Runtime/Objects/Transform/TransformTypeBits.h"

#include <cmath>

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/Transform/TransformPoseMath.h"

int32_t ComputeTransformTypeOfScale(const Vector3f& scale)
{
    const float tolerance = kTransformTypeScaleTolerance;
    int32_t type = 0;
    // Two negative axes cancel out: (-1, -1, 1) passes this test, then |1 - (-1)| = 2 exceeds the
    // tolerance below and gives 2, not 6.
    if ((ScaleSignBit(scale.x) ^ ScaleSignBit(scale.y) ^ ScaleSignBit(scale.z)) != 0)
        type = kOddNegativeScaleTransform | kNonUniformScaleTransform;
    else if (std::fabs(scale.z - scale.x) > tolerance || std::fabs(scale.x - scale.y) > tolerance ||
        std::fabs(scale.y - scale.z) > tolerance)
        type = kNonUniformScaleTransform;
    else if (std::fabs(scale.x - 1.0f) > tolerance && std::fabs(scale.y - 1.0f) > tolerance &&
        std::fabs(scale.z - 1.0f) > tolerance)
        type = kUniformScaleTransform;
    return type;
}
