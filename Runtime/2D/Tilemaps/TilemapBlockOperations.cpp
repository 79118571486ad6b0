// The tilemap operations that set many cells at once. Each is SetTileAsset cell by cell, except
// that the refreshes tile scripts ask for meanwhile are collected and run once per cell, in key
// order, when the operation ends.
#include <algorithm>

#include "Runtime/2D/Tilemaps/Tilemap.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/BitArray.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
bool AssetResolves(int32_t instanceID)
{
    return instanceID != 0 && DereferencePPtr(instanceID) != nullptr;
}

bool FitsCell(int64_t value)
{
    return value >= INT32_MIN && value <= INT32_MAX;
}
} // namespace

void Tilemap::SetTileAssets(const Vector3Int* positions, size_t positionCount, const int32_t* assets, size_t assetCount)
{
    m_RefreshDeferred = true;
    const size_t count = std::min(positionCount, assetCount);
    for (size_t i = 0; i < count; ++i)
        SetTileAsset(positions[i], assets[i]);
    FlushRefreshSet();
}

void Tilemap::SetTileAssetsBlock(const Vector3Int& position, const Vector3Int& size, const int32_t* assets, size_t assetCount)
{
    const int64_t step[3] = {size.x > 0 ? 1 : -1, size.y > 0 ? 1 : -1, size.z > 0 ? 1 : -1};
    const int64_t start[3] = {position.x, position.y, position.z};
    const int64_t end[3] = {start[0] + size.x, start[1] + size.y, start[2] + size.z};
    // 64-bit: a product of three 32-bit extents passes any 32-bit count.
    const uint64_t extent[3] = {uint64_t(step[0] * size.x), uint64_t(step[1] * size.y), uint64_t(step[2] * size.z)};
    const bool empty = extent[0] == 0 || extent[1] == 0 || extent[2] == 0;
    // count > assetCount, asked without forming a product that could wrap.
    const bool tooMany = !empty && (extent[0] * extent[1] > assetCount / extent[2]);
    if (tooMany)
    {
        ReportError("Number of tiles passed in does not match block dimensions.");
        return;
    }
    const uint64_t count = empty ? 0 : extent[0] * extent[1] * extent[2];
    // The far corner must be a cell too; a block running past the int32 range has none.
    for (int axis = 0; axis < 3 && count != 0; ++axis)
    {
        if (!FitsCell(end[axis] - step[axis]))
        {
            ReportError("SetTileAssetsBlock: the block reaches beyond the cell range.");
            return;
        }
    }
    if (count > 1)
    {
        GrowBoundsToInclude(position);
        GrowBoundsToInclude(Vector3Int(int32_t(end[0] - step[0]), int32_t(end[1] - step[1]), int32_t(end[2] - step[2])));
    }
    m_RefreshDeferred = true;
    size_t i = 0;
    for (int64_t y = start[1]; count != 0 && y != end[1]; y += step[1])
        for (int64_t x = start[0]; x != end[0]; x += step[0])
            for (int64_t z = start[2]; z != end[2]; z += step[2])
                SetTileAsset(Vector3Int(int32_t(x), int32_t(y), int32_t(z)), assets[i++]);
    FlushRefreshSet();
}

void Tilemap::FloodFill(const Vector3Int& position, int32_t asset)
{
    GrowBoundsToInclude(position);
    const int64_t xMax = std::min<int64_t>(int64_t(m_Origin.x) + m_Size.x - 1, INT32_MAX);
    const int64_t yMax = std::min<int64_t>(int64_t(m_Origin.y) + m_Size.y - 1, INT32_MAX);
    // An empty axis leaves the box inverted, which fills nothing.
    FillRegion(position, asset, m_Origin.x, m_Origin.y, int32_t(std::max<int64_t>(xMax, INT32_MIN)),
        int32_t(std::max<int64_t>(yMax, INT32_MIN)));
}

void Tilemap::BoxFill(const Vector3Int& position, int32_t asset, int32_t startX, int32_t startY, int32_t endX, int32_t endY)
{
    FillRegion(position, asset, startX, startY, endX, endY);
}

void Tilemap::FillRegion(const Vector3Int& position, int32_t asset, int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax)
{
    if (yMax < yMin || xMax < xMin)
        return;
    GrowBoundsToInclude(position);
    m_RefreshDeferred = true;
    const int64_t xLo = std::max<int64_t>(xMin, m_Origin.x);
    const int64_t yLo = std::max<int64_t>(yMin, m_Origin.y);
    const int64_t xHi = std::min<int64_t>(xMax, int64_t(m_Origin.x) + m_Size.x - 1);
    const int64_t yHi = std::min<int64_t>(yMax, int64_t(m_Origin.y) + m_Size.y - 1);
    if (position.x < xLo || position.x > xHi || position.y < yLo || position.y > yHi)
    {
        FlushRefreshSet();
        return;
    }
    const int64_t width = xHi - xLo + 1;
    const int64_t cellCount = width * (yHi - yLo + 1);
    if (cellCount > kMaxFillCells)
    {
        // The box is numbered in 32 bits and visited through one bit per cell: bounded so that
        // neither the numbers nor the bits run away.
        ReportError("Fill area is too large.");
        FlushRefreshSet();
        return;
    }

    const int32_t target = GetTileAsset(position);
    const bool targetResolves = AssetResolves(target);
    // The box holds at most 2^26 cells: its numbering fits 32 bits, and so does its arithmetic.
    const uint32_t rowWidth = uint32_t(width);
    const uint32_t lastColumn = rowWidth - 1;
    const uint32_t lastRow = uint32_t(yHi - yLo);
    uint32_t* visited = BitArray::Create(size_t(cellCount), kMemTempAlloc);
    // The stack is grown by hand, before a cell's four pushes, so each push is a plain store: the
    // pushes are the fill's inner loop. Each entry carries its row beside its index (row in the
    // high word), so no cell costs a division.
    dynamic_array<uint64_t> stack(kMemTempAlloc);
    stack.resize_uninitialized(64);
    uint64_t* entries = stack.data();
    size_t top = 0;
    const auto push = [&](uint32_t index, uint32_t row) { entries[top++] = (uint64_t(row) << 32) | index; };
    if (visited != nullptr)
        push(uint32_t(position.y - yLo) * rowWidth + uint32_t(position.x - xLo), uint32_t(position.y - yLo));
    while (top != 0)
    {
        const uint64_t entry = entries[--top];
        const uint32_t index = uint32_t(entry);
        if (BitArray::Test(visited, index))
            continue;
        BitArray::Set(visited, index);
        const uint32_t row = uint32_t(entry >> 32);
        const uint32_t column = index - row * rowWidth;
        const Vector3Int cell(int32_t(xLo + column), int32_t(yLo + row), position.z);
        const int32_t current = GetTileAsset(cell);
        if (current != target && (AssetResolves(current) || targetResolves))
            continue;
        // Setting the asset a cell already has changes nothing: the call and its second lookup
        // are left out.
        if (current != asset)
            SetTileAsset(cell, asset);
        if (top + 4 > stack.size())
        {
            stack.resize_uninitialized(stack.size() * 2);
            entries = stack.data();
        }
        // Visited cells would only be popped and dropped: they are not pushed again. The right
        // neighbour goes last, so it is taken next.
        if (row > 0 && !BitArray::Test(visited, index - rowWidth))
            push(index - rowWidth, row - 1);
        if (row < lastRow && !BitArray::Test(visited, index + rowWidth))
            push(index + rowWidth, row + 1);
        if (column > 0 && !BitArray::Test(visited, index - 1))
            push(index - 1, row);
        if (column < lastColumn && !BitArray::Test(visited, index + 1))
            push(index + 1, row);
    }
    if (visited != nullptr)
        BitArray::Free(visited, kMemTempAlloc);
    stack.clear();
    stack.shrink_to_fit();
    FlushRefreshSet();
}
