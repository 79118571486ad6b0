#pragma once

/// The six Euler orders, named by the axes in the order their rotations apply to a vector.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4,
    kOrderZYX = 5,
    kRotationOrderCount = 6,
    /// The engine's default: rotate about Z, then X, then Y.
    kDefaultRotationOrder = kOrderZXY
};
