#pragma once
// The layout of the back end's baked occlusion blob, shared by the parser and the fixture baker.
// Every field is a 32-bit word, so a blob written in the other byte order converts word by word.
// The blob: a header, then sections at word-aligned offsets that stay inside the blob and do not
// overlap: cells (boxes of space, each in one cluster), objects (static renderers with their
// bounds and user indices), portals (boxes joining two cells, user-numbered after all renderers),
// per cell a bitset of the objects it can show, and an adjacency between cells in which each edge
// names the portal whose bit gates it.
#include <cstdint>

/// "QOCC" read as a little-endian word.
constexpr uint32_t kOcclusionBlobMagic = 0x43434F51u;
constexpr uint32_t kOcclusionBlobVersion = 1;
/// Written as this word; read back swapped, the blob is in the other byte order.
constexpr uint32_t kOcclusionBlobByteOrderMark = 0x01020304u;
/// Header flag: objects and portals carry user indices.
constexpr uint32_t kOcclusionBlobHasUserIndices = 1u;
/// Most cells a blob may hold: the occlusion buffer keeps one screen rectangle per cell.
constexpr int32_t kOcclusionBlobMaxCells = 4096;
/// A portal index of an adjacency edge that no portal gates (always open).
constexpr int32_t kOcclusionBlobNoPortal = -1;

struct OcclusionBlobHeader
{
    uint32_t magic;
    uint32_t version;
    uint32_t byteOrderMark;
    /// Size of the whole blob in bytes.
    uint32_t size;
    uint32_t flags;
    int32_t cellCount;
    uint32_t cellOffset;
    int32_t objectCount;
    uint32_t objectOffset;
    int32_t portalCount;
    uint32_t portalOffset;
    int32_t clusterCount;
    /// cellCount rows of (objectCount + 31) / 32 words; bit o of a row: the cell can show object o.
    uint32_t cellObjectsOffset;
    /// cellCount + 1 ascending edge positions: cell c's edges are [first[c], first[c + 1]).
    uint32_t adjacencyOffset;
    int32_t edgeCount;
    uint32_t edgeOffset;
    uint32_t reserved[4];
};
static_assert(sizeof(OcclusionBlobHeader) == 80, "the header is twenty words");

struct OcclusionBlobBox
{
    float min[3];
    float max[3];
};

struct OcclusionBlobCell
{
    OcclusionBlobBox box;
    int32_t cluster;
};

struct OcclusionBlobObject
{
    OcclusionBlobBox box;
    uint32_t userIndex;
};

struct OcclusionBlobPortal
{
    OcclusionBlobBox box;
    int32_t cellA;
    int32_t cellB;
    uint32_t userIndex;
};

struct OcclusionBlobEdge
{
    int32_t neighbour;
    /// The portal whose bit opens the edge, or kOcclusionBlobNoPortal.
    int32_t portal;
};

static_assert(sizeof(OcclusionBlobCell) == 28 && sizeof(OcclusionBlobObject) == 28 &&
                  sizeof(OcclusionBlobPortal) == 36 && sizeof(OcclusionBlobEdge) == 8,
    "every record is whole words");
