#pragma once
// A hashed grid of the crowd's agents and obstacles over their swept footprints, rebuilt once per
// update on the main thread and then only read by the update's jobs: it answers what lies near a
// rectangle, nearest cells first. Items that do not fit its fixed capacity are left out.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Navigation/Crowd/CrowdHandle.h"

class ProximityGrid
{
public:
    struct Item
    {
        CrowdHandle id;
        uint32_t next;
        int16_t cellX;
        int16_t cellY;
    };

    /// Room for maxItems items; buckets = half the next power of two of maxItems, at least 4.
    bool Init(int maxItems);
    /// Empties the grid for cells of the given world size (x, z).
    void Clear(float cellSizeX, float cellSizeZ);
    /// The id in every cell the world rectangle touches; cells past the capacity are skipped.
    void AddItem(CrowdHandle id, float minX, float minZ, float maxX, float maxZ);
    /// Distinct ids of the cells under the rectangle, nearest cells first, at most maxIds.
    int QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* outIds, int maxIds) const;

    int ItemCount() const { return m_ItemCount; }
    int ItemCapacity() const { return int(m_Items.size()); }
    int BucketCount() const { return int(m_Buckets.size()); }
    /// The grid cell of a world coordinate, clamped to 16 bits (non-finite values to the range's ends).
    static int16_t CellOf(float coordinate, float inverseCellSize);
    /// The place of cell (dx, dy) from the centre in the query's square spiral (centre 0, then
    /// +x, +y, two -x, two -y, three +x, ...).
    static int64_t SpiralIndex(int dx, int dy);

private:
    void VisitCell(int x, int y, CrowdHandle* outIds, int maxIds, int& count) const;
    /// The spiral's answer by walking the items, for rectangles of far more cells than items.
    int QueryItemsBySpiralIndex(int x0, int y0, int x1, int y1, CrowdHandle* outIds, int maxIds) const;
    uint32_t BucketOf(int x, int y) const;

    dynamic_array<Item> m_Items{kMemAI};
    dynamic_array<uint32_t> m_Buckets{kMemAI};
    int m_ItemCount = 0;
    float m_InverseCellSize[2] = {1.0f, 1.0f};
    int32_t m_Bounds[4] = {65535, 65535, -65535, -65535};
};
