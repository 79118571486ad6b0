#pragma once
// Points on a prepared mesh for four new particles at a time: a vertex, a point on a triangle's
// edges or inside it (triangles picked by area), with the interpolated normal as the direction and
// the mesh's colour there. Reads only the source's tables and the geometry it holds.
#include <cstdint>

#include "Runtime/Math/Random.h"

class ShapeMeshSource;

/// Four lanes of samples in the shape's frame.
struct ShapeMeshSample4
{
    float p[3][4];
    float n[3][4];
    uint32_t color[4];
};

/// The weights of the three corners for a point on the edges at the draw `u`: t = (1 − u) × 3
/// runs from corner 0 to 1, on to 2 and back to 0.
void ShapeEdgeWeights(float u, float w[3]);

/// The sorted triangle whose running area first reaches u × the total area, walked from the
/// lookup entry nearest to u (up while the sum is below the target, else down); a walk off either
/// end takes triangle 0.
uint32_t PickShapeTriangleByArea(const ShapeMeshSource& source, float u);

/// (c × s) / 255 rounded, per channel of two packed 8-bit colours.
uint32_t MultiplyColors32(uint32_t c, uint32_t s);

/// One group of four: `placementMode` 0 (vertex), 1 (edge) or 2 (triangle), the point moved along
/// its normal by `normalOffset`; vertex colours unless `useMeshColors` is off or the mesh has none,
/// then the sub-mesh colour. False (nothing drawn) when the source holds no usable geometry or the
/// mode is unknown.
bool SampleMeshLanes4(const ShapeMeshSource& source, int32_t placementMode, float normalOffset, bool useMeshColors, Rand4& random,
    ShapeMeshSample4& out);
