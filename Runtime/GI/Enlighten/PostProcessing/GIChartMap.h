#pragma once
// A per-texel map of 32-bit chart IDs ("ecm" file), row-major with the size of the image it
// limits: dilation only fills a texel from neighbours of its own chart. Record and IDs come from
// the memory label GI. Main thread.
//
// Stored form: width (int32), height (int32), then width x height IDs (4 bytes each).
#include <cstdint>

namespace Geo
{
class IGeoInputStream;
}

/// The largest side a chart map may have (the engine's texture limit).
constexpr int32_t kMaxGIChartMapSize = 16384;

struct GIChartMap
{
    uint32_t* m_ChartIds = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;

    /// The map belongs to an image of exactly this size (only then is it used).
    bool Matches(int32_t width, int32_t height) const
    {
        return m_ChartIds != nullptr && m_Width == width && m_Height == height;
    }
};

/// A map of the size with a buffer of width x height IDs when that is above 0; null when no memory
/// or when a side is negative or above kMaxGIChartMapSize.
GIChartMap* CreateGIChartMap(int32_t width, int32_t height);
/// Frees the IDs and the record; null is ignored.
void DestroyGIChartMap(GIChartMap* map);
/// Reads width, height and the IDs. A size of 0 texels reads as an empty map (true). Sides that
/// are negative or above kMaxGIChartMapSize, or more IDs than the bytes left, are refused before
/// anything is allocated; false leaves the map to be discarded by the caller.
bool ReadGIChartMap(GIChartMap& map, Geo::IGeoInputStream& stream);
