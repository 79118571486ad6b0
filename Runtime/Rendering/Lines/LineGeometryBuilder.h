#pragma once
// Turns a polyline and its line settings into the vertices of one triangle strip: two vertices
// per point, optional fans that round the joints and the ends, width and colour along the line,
// u along it in one of four texture modes, and a normal and tangent for lit shaders. The geometry
// is worked out in a work space (the camera's, or a transform's frame) in which the strip lies in
// the x-y plane around each point; each vertex is carried out of it by the caller's matrix.
//
//     const int64_t vertices = ComputeLineVertexCount(pointCount, loop, parameters);
//     // reserve vertices × GetLineVertexStride(parameters) bytes at `memory`, then
//     BuildLineGeometry(memory, parameters, worldToCamera, cameraToWorld, points, pointCount, loop);
//
// Runs on job workers, many calls at once: it reads the parameters and the points and writes only
// its own vertex range and its own temporary block.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct LineParameters;

/// 24 bytes: position, colour bytes r, g, b, a, u, v.
struct LineVertex
{
    float position[3];
    uint8_t color[4];
    float u;
    float v;
};
static_assert(sizeof(LineVertex) == 24, "line vertices are drawn with a 24-byte stride");

/// 52 bytes: position, normal, colour, u, v, tangent (w 1).
struct LitLineVertex
{
    float position[3];
    float normal[3];
    uint8_t color[4];
    float u;
    float v;
    float tangent[4];
};
static_assert(sizeof(LitLineVertex) == 52, "lit line vertices are drawn with a 52-byte stride");

/// The per-call work arrays of one strip, all in one block with the record. `count` is the number
/// of work points: the points themselves, or for a closed line the points with the last one in
/// front and the first two behind, so that every emitted point has a neighbour on both sides.
struct LineBuildData
{
    Vector4f* positions = nullptr;
    /// The length of the segment ending at each work point, 0 where it does not count.
    float* lengths = nullptr;
    /// The x-y length of that segment over twice the width multiplier.
    float* screenRatios = nullptr;
    /// The unit side of that segment in the x-y plane.
    Vector2f* sides = nullptr;
    /// count - 2 joint vectors: miters[k] belongs to work point k + 1.
    Vector2f* miters = nullptr;
    int32_t cornerVertices = 0;
    int32_t capVertices = 0;
    uint64_t count = 0;
    int32_t alignment = 0;
    bool loop = false;
};

/// The number of work points of a strip of `pointCount` points.
inline uint64_t GetLineWorkPointCount(uint64_t pointCount, bool loop)
{
    return loop ? pointCount + 3 : pointCount;
}

/// Fills positions, lengths, screenRatios, sides and miters of `data` (count, alignment, loop and
/// the arrays set) from `points` (pointCount of them: `data.count` without loop, `data.count - 3`
/// with it); `totalLength` receives the counted length, at least 1e-6.
void PrepareLinePoints(LineBuildData& data, float& totalLength, const Matrix4x4f& toWork, const Vector3f* points,
    float widthMultiplier);

/// Writes toOutput × position, the colour bytes, u and v at `cursor` and advances it 24 bytes.
void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, const uint8_t* color,
    const float* u, float v);
/// As WriteLineVertex with toOutput's Z column as normal and the tangent built from
/// `sideSource` (its components exchanged onto toOutput's X and Y columns), w 1; advances 52 bytes.
void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutput, const Vector3f& position, const uint8_t* color,
    const float* u, const Vector2f& sideSource, float v);

/// (x cos a - y sin a, x sin a + y cos a).
Vector2f Rotate2D(const Vector2f& vector, float angle);

/// Writes exactly ComputeLineVertexCount(points read, loop, parameters) vertices of the layout the
/// parameters choose at `vertexMemory`. Without loop `pointCount` points are read; a closed line
/// passes its number of points plus one and only the points themselves are read. At least two
/// points.
void BuildLineGeometry(void* vertexMemory, const LineParameters& parameters, const Matrix4x4f& toWork,
    const Matrix4x4f& toOutput, const Vector3f* points, int64_t pointCount, bool loop);
