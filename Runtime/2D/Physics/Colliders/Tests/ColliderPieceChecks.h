#pragma once
// Checks of the convex pieces a collider built: each piece a solver polygon of 3 to 8
// counter-clockwise points turning strictly left, their summed area, and whether a point lies in
// one, none or several of them; the odd-rule region of a set of paths by shoelace and by crossing
// parity, computed independently of the colliders.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Math/Vector2.h"

using TestPath2D = std::vector<Vector2f>;

/// Half the absolute shoelace sum of a closed path.
inline double ShoelaceArea(const TestPath2D& path)
{
    double twice = 0.0;
    for (size_t i = 0; i < path.size(); ++i)
    {
        const Vector2f& a = path[i];
        const Vector2f& b = path[(i + 1) % path.size()];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return 0.5 * (twice < 0.0 ? -twice : twice);
}

/// Inside an odd number of the paths (crossing parity of a ray to +x).
inline bool InsideOddRule(const std::vector<TestPath2D>& paths, const Vector2f& p)
{
    bool inside = false;
    for (const TestPath2D& path : paths)
        for (size_t i = 0, j = path.size() - 1; i < path.size(); j = i++)
        {
            const Vector2f& a = path[i];
            const Vector2f& b = path[j];
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
                inside = !inside;
        }
    return inside;
}

/// Every fixture a polygon of 3 to 8 points, convex and counter-clockwise; answers the summed area.
inline double CheckConvexPieces(const Collider2D& collider)
{
    double area = 0.0;
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
    {
        EXPECT_EQ(fixture->GetShape()->m_type, solver2d::kShapePolygon);
        if (fixture->GetShape()->m_type != solver2d::kShapePolygon)
            continue;
        const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(*fixture->GetShape());
        EXPECT_GE(polygon.m_pointCount, 3);
        EXPECT_LE(polygon.m_pointCount, 8);
        TestPath2D points;
        for (int32_t i = 0; i < polygon.m_pointCount; ++i)
        {
            const auto& a = polygon.m_points[i];
            const auto& b = polygon.m_points[(i + 1) % polygon.m_pointCount];
            const auto& c = polygon.m_points[(i + 2) % polygon.m_pointCount];
            EXPECT_GT((double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x), 0.0)
                << "a piece turns right or runs straight";
            points.push_back(Vector2f(a.x, a.y));
        }
        area += ShoelaceArea(points);
    }
    return area;
}

/// The number of the collider's pieces that hold p.
inline int32_t PiecesHolding(const Collider2D& collider, const Vector2f& p)
{
    int32_t count = 0;
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
    {
        const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(*fixture->GetShape());
        bool inside = polygon.m_pointCount >= 3;
        for (int32_t i = 0; i < polygon.m_pointCount && inside; ++i)
        {
            const auto& a = polygon.m_points[i];
            const auto& b = polygon.m_points[(i + 1) % polygon.m_pointCount];
            inside = (double(b.x) - a.x) * (double(p.y) - a.y) - (double(b.y) - a.y) * (double(p.x) - a.x) > 0.0;
        }
        count += inside ? 1 : 0;
    }
    return count;
}

/// Samples a grid over [low, high] (points off the grid lines of the paths' corners): every sample
/// inside the odd-rule region lies in exactly one piece, every other in none.
inline void ExpectPiecesCoverOddRegion(const Collider2D& collider, const std::vector<TestPath2D>& paths,
    const Vector2f& low, const Vector2f& high, int32_t steps = 40)
{
    int32_t wrong = 0;
    for (int32_t i = 0; i < steps; ++i)
        for (int32_t j = 0; j < steps; ++j)
        {
            // An irrational-ish nudge keeps samples off the edges of axis-aligned test paths.
            const Vector2f p(low.x + (high.x - low.x) * (float(i) + 0.4142f) / float(steps),
                low.y + (high.y - low.y) * (float(j) + 0.3183f) / float(steps));
            const int32_t expected = InsideOddRule(paths, p) ? 1 : 0;
            if (PiecesHolding(collider, p) != expected && ++wrong <= 5)
                ADD_FAILURE() << "(" << p.x << ", " << p.y << ") lies in " << PiecesHolding(collider, p)
                              << " pieces, expected " << expected;
        }
}
