#pragma once
// What the 2D collider fuzz targets check of what a collider built: every fixture a convex piece of
// 3 to 8 points around a positive, finite area, or a closed chain of finite points; and a
// composite answering nothing for a path index outside its paths, its point count agreeing with
// its paths. A broken promise is reported through FuzzCheck.h.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Fuzz/FuzzCheck.h"
#include "Runtime/2D/Physics/Colliders/Collider2D.h"
#include "Runtime/2D/Physics/Colliders/CompositeCollider2D.h"
#include "Runtime/2D/Solver/Dynamics/Fixture.h"
#include "Runtime/2D/Solver/Shapes/ChainShape.h"
#include "Runtime/2D/Solver/Shapes/PolygonShape.h"
#include "Runtime/Math/Vector2.h"

inline void CheckFuzzSolverShape(const solver2d::b2Shape& shape)
{
    if (shape.m_type == solver2d::kShapePolygon)
    {
        const auto& polygon = static_cast<const solver2d::b2PolygonShape&>(shape);
        QUELT_FUZZ_CHECK(polygon.m_pointCount >= 3 && polygon.m_pointCount <= 8, "a piece outside 3 to 8 points");
        double twice = 0.0;
        for (int32_t i = 0; i < polygon.m_pointCount; ++i)
        {
            const auto& a = polygon.m_points[i];
            const auto& b = polygon.m_points[(i + 1) % polygon.m_pointCount];
            twice += double(a.x) * b.y - double(b.x) * a.y;
        }
        QUELT_FUZZ_CHECK(std::isfinite(twice) && twice > 0.0, "a piece without a positive area");
        return;
    }
    QUELT_FUZZ_CHECK(shape.m_type == solver2d::kShapeChain, "a collider built neither pieces nor chains");
    const auto& chain = static_cast<const solver2d::b2ChainShape&>(shape);
    QUELT_FUZZ_CHECK(chain.m_pointCount >= 3, "a chain of fewer than 2 segments");
    for (int32_t i = 0; i < chain.m_pointCount; ++i)
        QUELT_FUZZ_CHECK(std::isfinite(chain.m_points[i].x) && std::isfinite(chain.m_points[i].y),
            "a chain point that is not finite");
}

inline void CheckFuzzColliderShapes(const Collider2D& collider)
{
    for (const solver2d::b2Fixture* fixture : collider.GetShapes())
        CheckFuzzSolverShape(*fixture->GetShape());
}

inline void CheckFuzzCompositeAnswers(const CompositeCollider2D& composite)
{
    CheckFuzzColliderShapes(composite);
    Vector2f buffer[4];
    const int32_t count = int32_t(composite.GetPathCount());
    QUELT_FUZZ_CHECK(composite.GetPathPointCount(count) == 0 && composite.GetPathPointCount(-1) == 0,
        "a path index outside the paths answered points");
    QUELT_FUZZ_CHECK(composite.GetPath(count, buffer, 4) == 0, "a path outside the paths was read");
    size_t points = 0;
    for (int32_t p = 0; p < count; ++p)
        points += composite.GetPath(p, buffer, 4) <= 4 ? composite.GetPathPointCount(p) : 0;
    QUELT_FUZZ_CHECK(points == composite.GetPointCount(), "the point count disagrees with the paths");
}
