#include "Runtime/Navigation/Crowd/ProximityGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr uint32_t kProximityEmpty = 0xFFFFFFFFu;
}

bool ProximityGrid::Init(int maxItems)
{
    const uint32_t wanted = uint32_t(std::max(maxItems, 0));
    uint32_t power = 1;
    while (power < wanted && power < 0x80000000u)
        power <<= 1;
    const uint32_t buckets = std::max(power / 2, 4u);
    Item blank{};
    if (!m_Items.resize_initialized(wanted, blank) || !m_Buckets.resize_initialized(buckets, kProximityEmpty))
        return false;
    Clear(1.0f, 1.0f);
    return true;
}

int16_t ProximityGrid::CellOf(float coordinate, float inverseCellSize)
{
    // Positions come from scripts and files: NaN and infinities land on a range end instead of
    // an undefined conversion.
    const float cell = std::floor(coordinate * inverseCellSize);
    if (!(cell > -32768.0f))
        return -32768;
    if (!(cell < 32767.0f))
        return 32767;
    return int16_t(cell);
}

void ProximityGrid::Clear(float cellSizeX, float cellSizeZ)
{
    std::fill(m_Buckets.begin(), m_Buckets.end(), kProximityEmpty);
    m_ItemCount = 0;
    m_InverseCellSize[0] = 1.0f / cellSizeX;
    m_InverseCellSize[1] = 1.0f / cellSizeZ;
    m_Bounds[0] = 65535;
    m_Bounds[1] = 65535;
    m_Bounds[2] = -65535;
    m_Bounds[3] = -65535;
}

uint32_t ProximityGrid::BucketOf(int x, int y) const
{
    const uint32_t hash = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u);
    return hash & uint32_t(m_Buckets.size() - 1);
}

void ProximityGrid::AddItem(CrowdHandle id, float minX, float minZ, float maxX, float maxZ)
{
    if (m_Buckets.empty())
        return;
    const int x0 = CellOf(minX, m_InverseCellSize[0]);
    const int y0 = CellOf(minZ, m_InverseCellSize[1]);
    const int x1 = CellOf(maxX, m_InverseCellSize[0]);
    const int y1 = CellOf(maxZ, m_InverseCellSize[1]);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], y0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], y1);
    for (int y = y0; y <= y1; ++y)
    {
        for (int x = x0; x <= x1; ++x)
        {
            if (m_ItemCount >= int(m_Items.size()))
                return;
            const uint32_t bucket = BucketOf(x, y);
            Item& item = m_Items[size_t(m_ItemCount)];
            item.id = id;
            item.cellX = int16_t(x);
            item.cellY = int16_t(y);
            item.next = m_Buckets[bucket];
            m_Buckets[bucket] = uint32_t(m_ItemCount);
            ++m_ItemCount;
        }
    }
}

void ProximityGrid::VisitCell(int x, int y, CrowdHandle* outIds, int maxIds, int& count) const
{
    for (uint32_t i = m_Buckets[BucketOf(x, y)]; i != kProximityEmpty && count < maxIds; i = m_Items[i].next)
    {
        const Item& item = m_Items[i];
        if (item.cellX != x || item.cellY != y)
            continue;
        if (std::find(outIds, outIds + count, item.id) == outIds + count)
            outIds[count++] = item.id;
    }
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, CrowdHandle* outIds, int maxIds) const
{
    if (m_Buckets.empty() || maxIds <= 0)
        return 0;
    const int x0 = std::max(int(CellOf(minX, m_InverseCellSize[0])), m_Bounds[0]);
    const int y0 = std::max(int(CellOf(minZ, m_InverseCellSize[1])), m_Bounds[1]);
    const int x1 = std::min(int(CellOf(maxX, m_InverseCellSize[0])), m_Bounds[2]);
    const int y1 = std::min(int(CellOf(maxZ, m_InverseCellSize[1])), m_Bounds[3]);
    int count = 0;
    if (x0 > x1 || y0 > y1)
        return 0;
    if (x0 == x1 && y0 == y1)
    {
        VisitCell(x0, y0, outIds, maxIds, count);
        return count;
    }
    // Huge rectangles (far-flung agents, a vast search range) would walk billions of empty cells:
    // the items are walked instead, in the same order.
    const int64_t cellCount = int64_t(x1 - x0 + 1) * int64_t(y1 - y0 + 1);
    if (cellCount > 4 * int64_t(m_ItemCount) + 64)
        return QueryItemsBySpiralIndex(x0, y0, x1, y1, outIds, maxIds);
    // A square spiral from the centre cell, so a cut at maxIds drops the farthest cells.
    const int side = std::max((x1 - x0 + 1) | 1, (y1 - y0 + 1) | 1);
    int x = (x0 + x1) / 2;
    int y = (y0 + y1) / 2;
    const int64_t cells = int64_t(side) * side;
    int64_t visited = 0;
    int stepX = 1;
    int stepY = 0;
    int legLength = 1;
    int legDone = 0;
    int legsAtLength = 0;
    while (visited < cells && count < maxIds)
    {
        if (x >= x0 && x <= x1 && y >= y0 && y <= y1)
            VisitCell(x, y, outIds, maxIds, count);
        ++visited;
        x += stepX;
        y += stepY;
        if (++legDone == legLength)
        {
            legDone = 0;
            // +x, +y, -x, -y: turn a quarter; every second turn lengthens the leg.
            const int turned = stepX;
            stepX = -stepY;
            stepY = turned;
            if (++legsAtLength == 2)
            {
                legsAtLength = 0;
                ++legLength;
            }
        }
    }
    return count;
}

int64_t ProximityGrid::SpiralIndex(int dx, int dy)
{
    const int64_t r = std::max(std::abs(dx), std::abs(dy));
    if (r == 0)
        return 0;
    // Ring r starts after the (2r - 1)^2 cells inside it, one step below its right side's top,
    // and runs up the right side, left along the top, down the left side and right along the bottom.
    const int64_t base = (2 * r - 1) * (2 * r - 1);
    if (dx == r && dy > -r)
        return base + dy + r - 1;
    if (dy == r)
        return base + 2 * r + (r - 1 - dx);
    if (dx == -r)
        return base + 4 * r + (r - 1 - dy);
    return base + 6 * r + (dx + r - 1);
}

int ProximityGrid::QueryItemsBySpiralIndex(int x0, int y0, int x1, int y1, CrowdHandle* outIds, int maxIds) const
{
    const int cx = (x0 + x1) / 2;
    const int cy = (y0 + y1) / 2;
    // Within a cell the chain holds the later item first: keys order by spiral place, then by
    // item index downward.
    auto keyOf = [&](int i) {
        const Item& item = m_Items[size_t(i)];
        return SpiralIndex(item.cellX - cx, item.cellY - cy) * (int64_t(m_ItemCount) + 1) + (m_ItemCount - i);
    };
    int count = 0;
    int64_t last = -1;
    while (count < maxIds)
    {
        int best = -1;
        int64_t bestKey = 0;
        for (int i = 0; i < m_ItemCount; ++i)
        {
            const Item& item = m_Items[size_t(i)];
            if (item.cellX < x0 || item.cellX > x1 || item.cellY < y0 || item.cellY > y1)
                continue;
            const int64_t key = keyOf(i);
            if (key > last && (best < 0 || key < bestKey))
            {
                best = i;
                bestKey = key;
            }
        }
        if (best < 0)
            break;
        last = bestKey;
        const CrowdHandle id = m_Items[size_t(best)].id;
        if (std::find(outIds, outIds + count, id) == outIds + count)
            outIds[count++] = id;
    }
    return count;
}
