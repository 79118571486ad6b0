/*
 * Turns closed float paths into pooled convex polygon shapes. DecomposePolygonPaths2D runs each
 * path through TransformAndWeldPath, hands the survivors to a single tessellator as contours,
 * merges the result into convex pieces, then welds and validates each piece before a shape is made
 * from it. The same squared weld distance serves both weldings and the validation. Without a shape
 * pool nothing is built and the status is left alone.
 */
#include "Runtime/2D/Physics/Colliders/PolygonPathDecomposition2D.h"

#include <cmath>

#include "Runtime/2D/Physics/Colliders/ColliderPathScratch.h"
#include "Runtime/2D/Physics/Colliders/ConvexPieceValidation.h"
#include "Runtime/2D/Solver/Common/SmallBlockPool.h"
#include "Runtime/2D/Solver/Common/SolverSettings.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Math/Polygons/Polygon2D.h"
#include "Runtime/Math/Polygons/Tessellator.h"

namespace
{
// Mapped coordinates this near 0 are 0: rotations by multiples of 90° leave float noise that would
// make two edges of a piece meet at a sliver.
constexpr float kPathSnapToZero = 1.1920929e-6f;
// Serves both as the limit given to the merge and as the size of the local point arrays, so a
// merged piece fits them. Change the two together.
constexpr int32_t kPiecePoints = kConvexPieceMaxPoints;
// Squared, so callers compare with a squared limit and need no root.
float PathDistanceSquared(const Vector2f& a, const Vector2f& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

} // namespace

size_t TransformAndWeldPath(const Vector2f* path, size_t count, const Matrix4x4f& m, const Vector2f& offset,
    float weldDistanceSquared, Vector2f* out)
{
    size_t written = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // The offset is added before the matrix, so it is scaled and turned along with the point:
        // with an x scale of 2, point 3 and offset 1 land at 8, not at 7.
        const float qx = path[i].x + offset.x;
        const float qy = path[i].y + offset.y;
        float x = m.Get(0, 0) * qx + m.Get(0, 1) * qy + m.Get(0, 3);
        float y = m.Get(1, 0) * qx + m.Get(1, 1) * qy + m.Get(1, 3);
        // z counts only towards the finite and distance checks; the written point has just x and
        // y.
        const float z = m.Get(2, 0) * qx + m.Get(2, 1) * qy + m.Get(2, 3);
        // NaN fails the comparison as well.
        const float distanceSquared = x * x + y * y + z * z;
        // One bad point gives up the whole path. The 0 returned falls under the caller's limit of
        // 3 kept points, so no contour is added and points already written to `out` are ignored.
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) ||
            !(distanceSquared <= kPolygonPathMaxDistanceSquared))
            return 0;
        if (std::fabs(x) < kPathSnapToZero)
            x = 0.0f;
        if (std::fabs(y) < kPathSnapToZero)
            y = 0.0f;
        const Vector2f point(x, y);
        // The comparison is with the last kept point, not the last one read, so small steps add
        // up. At a distance of 0.0025, points at x = 0, 0.002 and 0.004 keep the first and the
        // third.
        if (written == 0 || PathDistanceSquared(point, out[written - 1]) > weldDistanceSquared)
            out[written++] = point;
    }
    return written;
}

bool DecomposePolygonPaths2D(Collider2DShapeList& shapes, const Polygon2D& paths, const Matrix4x4f& matrix,
    const Vector2f& offset, int32_t& status, float minimumDistance)
{
    solver2d::SmallBlockPool* pool = Collider2D::GetShapePool();
    if (pool == nullptr)
        return false;
    const float weldDistanceSquared = minimumDistance * minimumDistance;

    // All paths share this one tessellator, since the odd rule can only cut holes between contours
    // it sees together.
    Tessellator tess(kMemTempAlloc, kTessellatorWindingOdd);
    bool anyContour = false;
    for (size_t p = 0; p < paths.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = paths.GetPath(p);
        if (path.size() < 3)
            continue;
        ColliderPathScratch<Vector2f> scratch(path.size());
        const size_t kept =
            TransformAndWeldPath(path.data(), path.size(), matrix, offset, weldDistanceSquared, scratch.Points());
        if (kept < 3)
            continue;
        tess.AddContour(&scratch.Points()[0].x, sizeof(Vector2f), kept);
        anyContour = true;
    }
    if (!anyContour)
        return false;
    // A failed tessellation leaves no triangles, so no polygons: the element count decides.
    tess.Tessellate();
    const size_t pieceCount = tess.MergeIntoConvexPolygons(kPiecePoints);
    const int32_t stride = tess.GetPolygonStride();
    const dynamic_array<Vector2f>& vertices = tess.GetVertices();

    const size_t before = shapes.size();
    shapes.reserve(before + pieceCount);
    for (size_t e = 0; e < pieceCount; ++e)
    {
        const uint32_t* element = tess.GetPolygon(e);
        // Both entries must be real indices before they are used to read `vertices`.
        if (element[0] == Tessellator::kNoIndex || element[1] == Tessellator::kNoIndex)
        {
            status = kCollider2DErrorPiecesDropped;
            continue;
        }
        Vector2f points[kPiecePoints];
        int32_t count = 0;
        points[count++] = vertices[element[0]];
        // A piece with fewer points than the stride is ended by kNoIndex, so a triangle stops at i
        // = 3.
        for (int32_t i = 1; i < stride && element[i] != Tessellator::kNoIndex; ++i)
        {
            const Vector2f& point = vertices[element[i]];
            // Welded a second time because tessellation adds vertices where edges cross, and these
            // can lie close to others.
            if (PathDistanceSquared(point, points[count - 1]) > weldDistanceSquared)
                points[count++] = point;
        }
        // Checked before the pool is asked for memory, so a dropped piece takes no block.
        if (count < 3 || !ValidateConvexPiece(points, count, weldDistanceSquared))
        {
            status = kCollider2DErrorPiecesDropped;
            continue;
        }
        solver2d::b2Vec2 solverPoints[kPiecePoints];
        for (int32_t i = 0; i < count; ++i)
            solverPoints[i] = {points[i].x, points[i].y};
        auto* shape = new (pool->Allocate(int32_t(sizeof(solver2d::b2PolygonShape)))) solver2d::b2PolygonShape();
        shape->Set(solverPoints, count);
        shape->m_radius = solver2d::b2DefaultContactOffset;
        shapes.push_back(shape);
    }
    // Compared with the count at entry, because the list may already hold shapes from earlier
    // calls.
    return shapes.size() > before;
}
