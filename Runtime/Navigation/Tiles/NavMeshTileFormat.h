#pragma once
// One navigation tile is one self-contained blob: a 72-byte header, then six arrays in a fixed
// order (vertices, polygons, detail records, detail vertices, detail triangles, tree nodes) with no
// padding. Blobs come from scene files and downloaded bundles, so nothing here trusts a count: the
// size rule is computed in 64 bits from non-negative counts, and ValidateTileBlob checks every
// index before anything points into the blob.
#include <cstddef>
#include <cstdint>

#include "Runtime/Navigation/Tiles/NavStatus.h"

constexpr int32_t kNavTileMagic = 0x444E4156; // 'DNAV' read as a 32-bit integer
constexpr int32_t kNavTileVersion = 16;
constexpr int kNavMaxPolyVertices = 6;
/// Bit 15 of an edge link: the edge lies on the tile's outer boundary, low bits the side.
constexpr uint16_t kNavEdgeOnBorder = 0x8000;

struct TileHeader
{
    int32_t magic;
    int32_t version;
    int32_t tileX;
    int32_t tileY;
    int32_t agentTypeID;
    int32_t polygonCount;
    int32_t vertexCount;
    int32_t detailRecordCount;
    int32_t detailVertexCount;
    int32_t detailTriangleCount;
    int32_t treeNodeCount;
    float boundsMin[3];
    float boundsMax[3];
    float treeQuantScale;
};

struct TilePolygon
{
    uint16_t vertexIndices[kNavMaxPolyVertices];
    uint16_t edgeLinks[kNavMaxPolyVertices];
    uint32_t flags;
    uint8_t vertexCount;
    uint8_t area;
    uint8_t reserved[2];
};

struct TileDetailRecord
{
    uint32_t firstDetailVertex;
    uint32_t firstTriangle;
    uint16_t extraVertexCount;
    uint16_t triangleCount;
};

struct TileDetailTriangle
{
    uint16_t vertices[3];
    uint16_t edgeFlags;
};

struct TileTreeNode
{
    uint16_t quantMin[3];
    uint16_t quantMax[3];
    int32_t index;
};

static_assert(sizeof(TileHeader) == 72, "the tile header is eighteen 4-byte fields");
static_assert(sizeof(TilePolygon) == 32 && sizeof(TileDetailRecord) == 12 && sizeof(TileDetailTriangle) == 8 &&
                  sizeof(TileTreeNode) == 16,
    "tile element sizes are part of the stored format");

/// The byte size the header's counts demand, in 64 bits; false when a count is negative.
bool TileBlobSizeFromHeader(const TileHeader& header, uint64_t& outSize);

/// Where each array of a checked blob starts (null for an empty array).
struct TileArrays
{
    const float* vertices;
    const TilePolygon* polygons;
    const TileDetailRecord* detailRecords;
    const float* detailVertices;
    const TileDetailTriangle* detailTriangles;
    const TileTreeNode* treeNodes;
};

/// Checks a blob of `size` bytes in native order: magic (BadMagic), version (BadVersion), the size
/// rule (plain Failed), then every index (Failed | BadArgument): used vertex indices below the
/// vertex count, polygon vertex counts 3..6, internal edge links within the polygon count and
/// border sides 0, 2, 4 or 6, one detail record per polygon with its ranges inside the detail
/// arrays and its triangle indices below the polygon's own plus extra vertex count, tree leaves
/// naming polygons and escapes staying inside the node array. Succeeded fills `outArrays`.
NavStatus ValidateTileBlob(const uint8_t* blob, size_t size, TileArrays* outArrays);

/// Reverses the eighteen header fields when the first two read the magic and version natively or
/// byte-reversed; otherwise false and the bytes untouched. `data` holds at least 72 bytes.
bool NavMeshHeaderSwapEndian(uint8_t* data);

/// Reverses every array field by its width; needs a native header whose size rule equals `size`,
/// otherwise false and nothing changed. Native to other order: this first, then the header swap;
/// the way back: the header swap first.
bool NavMeshDataSwapEndian(uint8_t* data, size_t size);
