#pragma once
// The open space above each walkable span of a heightfield, as flat arrays with 6-bit neighbour
// links: what erosion, marking, regions, contours and the detail mesh work on. Compaction fills
// it once; later steps change areas, distances, regions, borderWidth and regionMax.
#include <cstdint>

namespace NavBuild
{
class BuildContext;
struct Heightfield;

/// A link value meaning "no neighbour in that direction"; valid links are 0..62.
constexpr int32_t kNotConnected = 63;
/// The highest link index a 6-bit field names.
constexpr int32_t kMaxLinkIndex = 62;
/// Region bit of the four border regions.
constexpr uint16_t kRegionBorderFlag = 0x8000;
/// The packed cell fields' limits.
constexpr int32_t kMaxCompactSpans = (1 << 24) - 1;
constexpr int32_t kMaxColumnSpans = 255;

/// Directions: 0 = −x, 1 = +z, 2 = +x, 3 = −z.
inline int32_t DirectionOffsetX(int32_t direction)
{
    static const int32_t kOffsets[4] = {-1, 0, 1, 0};
    return kOffsets[direction & 3];
}
inline int32_t DirectionOffsetZ(int32_t direction)
{
    static const int32_t kOffsets[4] = {0, 1, 0, -1};
    return kOffsets[direction & 3];
}

struct CompactCell
{
    uint32_t firstSpan : 24; // index into spans
    uint32_t count : 8; // walkable spans of the column
};

struct CompactSpan
{
    uint16_t floor; // the walkable surface: the top of the source span
    uint16_t region;
    uint32_t links : 24; // direction d in bits 6d..6d+5
    uint32_t headroom : 8; // free voxels above floor, 255 meaning 255 or more
};

/// The link index in direction d (kNotConnected for none).
inline int32_t GetLink(const CompactSpan& span, int32_t direction)
{
    return int32_t((span.links >> (direction * 6)) & 0x3F);
}
inline void SetLink(CompactSpan& span, int32_t direction, int32_t index)
{
    const uint32_t shift = uint32_t(direction * 6);
    span.links = (span.links & ~(0x3Fu << shift)) | ((uint32_t(index) & 0x3Fu) << shift);
}

struct CompactHeightfield
{
    int32_t width;
    int32_t height;
    int32_t spanTotal;
    int32_t clearance; // walkable height in voxels
    int32_t stepHeight; // walkable climb in voxels
    int32_t borderWidth;
    uint16_t distanceMax;
    uint16_t regionMax;
    float boundsMin[3];
    float boundsMax[3];
    float cellSize;
    float cellHeight;
    CompactCell* cells; // width × height, row-major
    CompactSpan* spans; // spanTotal, by column, each column bottom-up
    uint16_t* dist; // per span, or null until the distance field is built
    uint8_t* areas; // per span
};

/// A zero-filled record (persistent), or null.
CompactHeightfield* AllocCompactHeightfield();
/// Frees cells, spans, dist, areas and the record; null is ignored.
void FreeCompactHeightfield(CompactHeightfield* compact);

/// Fills a fresh record (from AllocCompactHeightfield) from the heightfield's walkable spans and
/// links neighbours whose open spaces overlap by walkableHeight and differ by at most
/// walkableClimb. False, with an error, when memory runs out or the walkable spans do not fit the
/// packed fields; what was allocated stays for FreeCompactHeightfield.
bool rcBuildCompactHeightfield(BuildContext* context, int32_t walkableHeight, int32_t walkableClimb,
    const Heightfield& heightfield, CompactHeightfield& compact);
} // namespace NavBuild
