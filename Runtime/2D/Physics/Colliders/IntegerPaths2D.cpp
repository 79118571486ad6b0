/*
 * Carries polygon paths into integer space, unites them there and carries them back. Conversion to
 * integers appends, so several sources can be gathered in one set before a single union; the union
 * and the way back replace their output.
 */
#include "Runtime/2D/Physics/Colliders/IntegerPaths2D.h"

#include <polyclipping/clipper.hpp>

#include <cmath>

#include "Runtime/Math/Polygons/Polygon2D.h"

namespace
{
constexpr double kIntPathCleanDistance = 1.415;

// At the limit the scaled value is 4.6e18, just under 2^62 (about 4.61e18).
bool IsIntPathCoordinate(float c)
{
    // NaN fails the comparison as well.
    return std::fabs(c) <= kIntPathMaxCoordinate;
}
} // namespace

int64_t FloatToIntPathCoordinate(float c)
{
    // The caller must check the range first, since the cast is undefined on overflow. Past about
    // 1.68 world units the product exceeds 2^24, so a float no longer reaches every integer.
    return int64_t(c * kIntPathScale);
}

void ConvertPathsToIntPaths(const Polygon2D& paths, const Matrix4x4f& m, const Vector2f& offset, IntPaths2D& out)
{
    out.reserve(out.size() + paths.GetPathCount());
    for (size_t p = 0; p < paths.GetPathCount(); ++p)
    {
        const Polygon2D::Path& path = paths.GetPath(p);
        IntPath2D converted;
        converted.reserve(path.size());
        bool usable = true;
        for (const Vector2f& point : path)
        {
            const float qx = point.x + offset.x;
            const float qy = point.y + offset.y;
            const float x = m.Get(0, 0) * qx + m.Get(0, 1) * qy + m.Get(0, 3);
            const float y = m.Get(1, 0) * qx + m.Get(1, 1) * qy + m.Get(1, 3);
            if (!IsIntPathCoordinate(x) || !IsIntPathCoordinate(y))
            {
                // One bad point drops the whole path, as leaving out just that point would change
                // the outline.
                usable = false;
                break;
            }
            converted.emplace_back(FloatToIntPathCoordinate(x), FloatToIntPathCoordinate(y));
        }
        if (usable)
            out.push_back(std::move(converted));
    }
}

void ConvertIntPathsToPaths(const IntPaths2D& paths, Polygon2D& out, float scale)
{
    out.SetPathCount(paths.size());
    for (size_t p = 0; p < paths.size(); ++p)
    {
        Polygon2D::Path& path = out.GetPath(p);
        path.resize_uninitialized(paths[p].size());
        for (size_t i = 0; i < paths[p].size(); ++i)
            path[i] = Vector2f(float(paths[p][i].X) * scale, float(paths[p][i].Y) * scale);
    }
}

void UnitePathsAndClean(const IntPaths2D& in, IntPaths2D& out)
{
    // `out` is emptied before `in` is read, so they must be different objects.
    out.clear();
    ClipperLib::Clipper clipper(0);
    clipper.AddPaths(in, ClipperLib::ptSubject, true);
    // Overlapping paths of equal winding merge, while an oppositely wound path inside another sums
    // to 0 and stays a hole.
    clipper.Execute(ClipperLib::ctUnion, out, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    ClipperLib::CleanPolygons(out, kIntPathCleanDistance);
}
