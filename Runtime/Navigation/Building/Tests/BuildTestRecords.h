#pragma once
// Owning holders of the voxel build records and small heightfields written span by span, for the
// step tests.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "Runtime/Navigation/Building/BuildContext.h"
#include "Runtime/Navigation/Building/CompactHeightfield.h"
#include "Runtime/Navigation/Building/Contours.h"
#include "Runtime/Navigation/Building/Heightfield.h"
#include "Runtime/Navigation/Building/PolyMesh.h"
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
struct ContourSetRelease
{
    void operator()(NavBuild::ContourSet* set) const { NavBuild::FreeContourSet(set); }
};
struct PolyMeshRelease
{
    void operator()(NavBuild::PolyMesh* mesh) const { NavBuild::FreePolyMesh(mesh); }
};
using ContourSetPtr = std::unique_ptr<NavBuild::ContourSet, ContourSetRelease>;
using PolyMeshPtr = std::unique_ptr<NavBuild::PolyMesh, PolyMeshRelease>;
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

/// A compact heightfield of unit cells drawn row by row (the first string is z = 0): '.' no span,
/// '_' a span given area 0 after compaction (linked like the others), '#' area 63, 'A'...'Z' areas 64... Every span has floor 10 and open
/// space above; neighbours link (height 2, climb 1).
inline CompactHeightfieldPtr CompactFromRows(std::initializer_list<const char*> rows)
{
    const int32_t width = int32_t(std::strlen(*rows.begin()));
    const int32_t height = int32_t(rows.size());
    HeightfieldPtr heightfield = MakeHeightfield(width, height);
    int32_t z = 0;
    for (const char* row : rows)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            const char c = row[x];
            if (c == '.')
                continue;
            const uint8_t area = c == '_' || c == '#' ? NavBuild::kWalkableArea : uint8_t(64 + (c - 'A'));
            AddSpans(*heightfield, x, z, {{0, 10, area}});
        }
        ++z;
    }
    NavBuild::BuildContext context;
    CompactHeightfieldPtr compact = Compact(&context, *heightfield, 2, 1);
    z = 0;
    for (const char* row : rows)
    {
        for (int32_t x = 0; x < width; ++x)
            if (row[x] == '_')
                compact->areas[compact->cells[x + z * width].firstSpan] = 0;
        ++z;
    }
    return compact;
}

/// The area of the single span of cell (x, z), or -1 when the cell holds none.
inline int32_t CellArea(const NavBuild::CompactHeightfield& compact, int32_t x, int32_t z)
{
    const NavBuild::CompactCell& cell = compact.cells[x + z * compact.width];
    return cell.count == 0 ? -1 : int32_t(compact.areas[cell.firstSpan]);
}

/// The areas drawn like CompactFromRows' input: '.' none, '_' area 0, '#' 63, letters above.
inline std::string AreaRows(const NavBuild::CompactHeightfield& compact)
{
    std::string text;
    for (int32_t z = 0; z < compact.height; ++z)
    {
        for (int32_t x = 0; x < compact.width; ++x)
        {
            const int32_t area = CellArea(compact, x, z);
            text += area < 0 ? '.' : area == 0 ? '_' : area == NavBuild::kWalkableArea ? '#' : char('A' + (area - 64));
        }
        text += '\n';
    }
    return text;
}
} // namespace NavBuildTests
