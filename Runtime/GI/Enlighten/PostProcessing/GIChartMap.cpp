/*
 * Creates, frees and reads chart maps, each a record with a separately allocated block of IDs.
 * Creation and reading apply the same size check before they allocate, and both leave the record
 * in a state DestroyGIChartMap can free.
 */
#include "Runtime/GI/Enlighten/PostProcessing/GIChartMap.h"

#include <new>

#include "Runtime/GI/Kit/GeoStream.h"
#include "Runtime/Memory/Allocation.h"

namespace
{
bool ChartMapSizeIsSound(int32_t width, int32_t height)
{
    // Zero is allowed and gives a map without IDs. At the limit of 16384 on both sides the IDs
    // take 1 GiB.
    return width >= 0 && height >= 0 && width <= kMaxGIChartMapSize && height <= kMaxGIChartMapSize;
}
} // namespace

GIChartMap* CreateGIChartMap(int32_t width, int32_t height)
{
    if (!ChartMapSizeIsSound(width, height))
        return nullptr;
    void* block = AllocateMemory(sizeof(GIChartMap), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (block == nullptr)
        return nullptr;
    GIChartMap* map = new (block) GIChartMap();
    map->m_Width = width;
    map->m_Height = height;
    const uint64_t texels = uint64_t(width) * uint64_t(height);
    if (texels > 0)
    {
        map->m_ChartIds = static_cast<uint32_t*>(
            AllocateMemory(size_t(texels * 4), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (map->m_ChartIds == nullptr)
        {
            DestroyGIChartMap(map);
            return nullptr;
        }
    }
    return map;
}

void DestroyGIChartMap(GIChartMap* map)
{
    if (map == nullptr)
        return;
    FreeMemory(map->m_ChartIds, kMemGI);
    map->~GIChartMap();
    FreeMemory(map, kMemGI);
}

bool ReadGIChartMap(GIChartMap& map, Geo::IGeoInputStream& stream)
{
    if (stream.Read(&map.m_Width, 4, 1) != 1 || stream.Read(&map.m_Height, 4, 1) != 1)
        return false;
    // The size comes from the file: negative or huge sides would overflow the buffer's size and
    // let dilation read past it.
    if (!ChartMapSizeIsSound(map.m_Width, map.m_Height))
        return false;
    const uint64_t texels = uint64_t(map.m_Width) * uint64_t(map.m_Height);
    if (texels == 0)
        return true;
    // A stored size the stream cannot fill is refused early: 100 x 100 IDs need 40000 bytes left.
    if (texels * 4 > stream.GetBytesLeft())
        return false;
    // Drops the IDs the map may already hold, so reading into a used map does not leak them.
    FreeMemory(map.m_ChartIds, kMemGI);
    map.m_ChartIds = static_cast<uint32_t*>(
        AllocateMemory(size_t(texels * 4), 16, kMemGI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (map.m_ChartIds == nullptr)
        return false;
    // After a short read the new block still belongs to the map and goes with it.
    return stream.Read(map.m_ChartIds, 4, size_t(texels)) == texels;
}
