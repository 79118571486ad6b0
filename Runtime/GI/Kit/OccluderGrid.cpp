/*
 * Sorts a system's quads into the cells of a uniform grid and packs the result into one memory
 * block. The build bounds the finite quads, picks a resolution from the box's volume and the quad
 * count, then runs a counting sort: count the entries, turn the counts into start offsets, write
 * the quad indices. All these passes go through one cell-visiting lambda, because a quad counted
 * in fewer cells than it is later written to would overrun its neighbours' entries.
 */
#include "Runtime/GI/Kit/OccluderGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/GeoMemory.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kMaxCellsPerSide = 64;
constexpr float kQuadsPerCell = 2.0f;

bool QuadBox(const InputCluster& quad, float margin, float low[3], float high[3])
{
    for (int i = 0; i < 3; ++i)
    {
        // The corners are centre ± U ± V, so the absolute components add up: 1 and 0.5 along x
        // reach 1.5 to either side.
        const float extent = std::fabs(quad.m_AxisU[i]) + std::fabs(quad.m_AxisV[i]);
        low[i] = quad.m_Centre[i] - extent - margin;
        high[i] = quad.m_Centre[i] + extent + margin;
        if (!std::isfinite(low[i]) || !std::isfinite(high[i]))
            return false;
    }
    return true;
}

// The cells a box overlaps along one axis.
void CellRange(const OccluderGrid& grid, int axis, float low, float high, uint32_t& first, uint32_t& last)
{
    const float a = (low - grid.m_Min[axis]) / grid.m_CellSize[axis];
    const float b = (high - grid.m_Min[axis]) / grid.m_CellSize[axis];
    const float top = float(grid.m_Cells[axis] - 1);
    // Clamping comes before the cast because converting a negative float to unsigned is undefined.
    // It also keeps a box ending exactly on the grid's far side in the last cell: with 4 cells,
    // 4.0 becomes 3.
    first = uint32_t(std::clamp(std::floor(a), 0.0f, top));
    last = uint32_t(std::clamp(std::floor(b), 0.0f, top));
}
} // namespace

OccluderGrid* CreateOccluderGrid(const InputWorkspace& workspace)
{
    if (workspace.m_Clusters == nullptr || workspace.m_ClusterCount == 0)
        return nullptr;
    // The box of every finite quad; the shadow rays' bias pads each quad.
    constexpr float kMargin = 2e-3f;
    float low[3], high[3], boxLow[3] = {}, boxHigh[3] = {};
    bool any = false;
    for (uint32_t q = 0; q < workspace.m_ClusterCount; ++q)
    {
        if (!QuadBox(workspace.m_Clusters[q], kMargin, low, high))
            continue;
        for (int i = 0; i < 3; ++i)
        {
            // The first finite quad replaces the zeros; taking the minimum with them would stretch
            // the box to the origin.
            boxLow[i] = any ? std::min(boxLow[i], low[i]) : low[i];
            boxHigh[i] = any ? std::max(boxHigh[i], high[i]) : high[i];
        }
        any = true;
    }
    if (!any)
        return nullptr;

    OccluderGrid layout = {};
    const float size[3] = {boxHigh[0] - boxLow[0], boxHigh[1] - boxLow[1], boxHigh[2] - boxLow[2]};
    // A thin axis counts as at least a thousandth of the largest, so a nearly flat set of quads
    // still has a usable volume.
    const float largest = std::max({size[0], size[1], size[2]});
    // Cells as cubic as the box allows, about kQuadsPerCell quads each.
    const float volume = std::max(size[0], largest * 1e-3f) * std::max(size[1], largest * 1e-3f) *
                         std::max(size[2], largest * 1e-3f);
    // For 100 quads in a 10 x 10 x 5 box this is cbrt(500 * 2 / 100), about 2.15, and rounding up
    // gives 5 x 5 x 3 cells.
    const float side = std::cbrt(volume * kQuadsPerCell / float(workspace.m_ClusterCount));
    uint64_t cellCount = 1;
    for (int i = 0; i < 3; ++i)
    {
        const float cells = side > 0.0f ? std::ceil(size[i] / side) : 1.0f;
        layout.m_Cells[i] = uint32_t(std::clamp(std::isfinite(cells) ? cells : 1.0f, 1.0f, float(kMaxCellsPerSide)));
        layout.m_Min[i] = boxLow[i];
        layout.m_Max[i] = boxHigh[i];
        // An axis without extent gets size 1 so that CellRange never divides by zero.
        layout.m_CellSize[i] = size[i] > 0.0f ? size[i] / float(layout.m_Cells[i]) : 1.0f;
        cellCount *= layout.m_Cells[i];
    }

    // Count the entries, then lay out each cell's run and fill it.
    const auto forEachCell = [&](const InputCluster& quad, auto&& action) {
        if (!QuadBox(quad, kMargin, low, high))
            return;
        uint32_t first[3], last[3];
        for (int i = 0; i < 3; ++i)
            CellRange(layout, i, low[i], high[i], first[i], last[i]);
        for (uint32_t z = first[2]; z <= last[2]; ++z)
            for (uint32_t y = first[1]; y <= last[1]; ++y)
                for (uint32_t x = first[0]; x <= last[0]; ++x)
                    action((z * layout.m_Cells[1] + y) * layout.m_Cells[0] + x);
    };
    uint64_t entries = 0;
    for (uint32_t q = 0; q < workspace.m_ClusterCount; ++q)
        forEachCell(workspace.m_Clusters[q], [&](uint32_t) { ++entries; });
    // Offsets are stored in 32 bits, so the total is checked before they are summed; one large
    // quad alone can add an entry in every cell.
    if (entries > UINT32_MAX / 2)
        return nullptr;
    const uint64_t bytes = sizeof(OccluderGrid) + (cellCount + 1 + entries) * sizeof(uint32_t);
    void* block = Geo::GeoAlignedMalloc(size_t(bytes), 16, __FILE__, __LINE__, "OccluderGrid");
    if (block == nullptr)
        return nullptr;
    OccluderGrid* grid = static_cast<OccluderGrid*>(block);
    *grid = layout;
    grid->m_CellStarts = reinterpret_cast<uint32_t*>(grid + 1);
    grid->m_Quads = grid->m_CellStarts + cellCount + 1;
    uint32_t* starts = grid->m_CellStarts;
    std::memset(starts, 0, size_t(cellCount + 1) * sizeof(uint32_t));
    // Counts go one slot ahead so that the running sum yields starts: counts 2, 0, 3 become 0, 2,
    // 2, 5. Filling leaves 2, 2, 5, 5, and the shift gives 0, 2, 2, 5 again.
    for (uint32_t q = 0; q < workspace.m_ClusterCount; ++q)
        forEachCell(workspace.m_Clusters[q], [&](uint32_t cell) { ++starts[cell + 1]; });
    for (uint64_t c = 0; c < cellCount; ++c)
        starts[c + 1] += starts[c];
    // Filling moves each cell's start to the next cell's; shifting back restores them.
    for (uint32_t q = 0; q < workspace.m_ClusterCount; ++q)
        forEachCell(workspace.m_Clusters[q], [&](uint32_t cell) { grid->m_Quads[starts[cell]++] = q; });
    // Runs from the top down, so each value is read before it is overwritten.
    for (uint64_t c = cellCount; c > 0; --c)
        starts[c] = starts[c - 1];
    starts[0] = 0;
    return grid;
}

// The two arrays live in the grid's own block, so this one call frees them too.
void ReleaseOccluderGrid(OccluderGrid* grid)
{
    Geo::GeoFree(grid, __FILE__, __LINE__, "OccluderGrid");
}
} // namespace Enlighten
