#pragma once
// Owning holders of the voxel build records and small heightfields written span by span, for the
// step tests.
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/Heightfield.h"
#include "Runtime/Navigation/Building/Rasterization.h"

namespace NavBuildTests
{
struct HeightfieldRelease
{
    void operator()(NavBuild::Heightfield* heightfield) const { NavBuild::FreeHeightfield(heightfield); }
};
struct CompactHeightfieldRelease
{
    void operator()(NavBuild::CompactHeightfield* compact) const { NavBuild::FreeCompactHeightfield(compact); }
};
using HeightfieldPtr = std::unique_ptr<NavBuild::Heightfield, HeightfieldRelease>;
using CompactHeightfieldPtr = std::unique_ptr<NavBuild::CompactHeightfield, CompactHeightfieldRelease>;

/// A width × height grid with cells of `cellSize` and voxels of `cellHeight` from the origin, 100
/// voxels tall; null when memory runs out.
inline HeightfieldPtr MakeHeightfield(int32_t width, int32_t height, float cellSize = 1.0f, float cellHeight = 1.0f)
{
    HeightfieldPtr heightfield(NavBuild::AllocHeightfield());
    if (heightfield == nullptr)
        return nullptr;
    const float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    const float boundsMax[3] = {float(width) * cellSize, 100.0f * cellHeight, float(height) * cellSize};
    if (!NavBuild::InitHeightfield(nullptr, *heightfield, width, height, boundsMin, boundsMax, cellSize, cellHeight))
        return nullptr;
    return heightfield;
}

struct TestSpan
{
    uint16_t bottom;
    uint16_t top;
    uint8_t area;
};

/// Adds spans to column (x, z); they must not touch, or they merge.
inline void AddSpans(NavBuild::Heightfield& heightfield, int32_t x, int32_t z, std::initializer_list<TestSpan> spans)
{
    for (const TestSpan& span : spans)
        NavBuild::InsertSpan(nullptr, heightfield, x, z, span.bottom, span.top, span.area, 0);
}

/// The spans of column (x, z), bottom-up.
inline int32_t ColumnSpanCount(const NavBuild::Heightfield& heightfield, int32_t x, int32_t z)
{
    int32_t count = 0;
    for (const NavBuild::HeightfieldSpan* span = heightfield.columns[x + z * heightfield.width]; span != nullptr; span = span->next)
        ++count;
    return count;
}

/// The nth span of column (x, z) from the bottom; the column must hold it.
inline const NavBuild::HeightfieldSpan& ColumnSpan(const NavBuild::Heightfield& heightfield, int32_t x, int32_t z, int32_t n)
{
    const NavBuild::HeightfieldSpan* span = heightfield.columns[x + z * heightfield.width];
    while (n-- > 0)
        span = span->next;
    return *span;
}

/// Compacts a heightfield; null when the step fails.
inline CompactHeightfieldPtr Compact(NavBuild::BuildContext* context, const NavBuild::Heightfield& heightfield,
    int32_t walkableHeight, int32_t walkableClimb)
{
    CompactHeightfieldPtr compact(NavBuild::AllocCompactHeightfield());
    if (compact == nullptr || !NavBuild::rcBuildCompactHeightfield(context, walkableHeight, walkableClimb, heightfield, *compact))
        return nullptr;
    return compact;
}
} // namespace NavBuildTests
