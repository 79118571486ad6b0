#pragma once
// What the modules' displacement boxes share: a world-space box turned into the simulation space.
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"

/// The box around `box`'s corners turned by `worldToLocal` without its translation: a displacement
/// has no place, only a direction.
inline MinMaxAABB TurnIntoSimulationSpace(const MinMaxAABB& box, const Matrix4x4f& worldToLocal)
{
    Matrix4x4f turn = worldToLocal;
    turn.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
    MinMaxAABB turned;
    TransformMinMaxAABB(box, turn, turned);
    return turned;
}
