#pragma once
// The back end's typed view of loaded occlusion data: loaded data is a validated, native-order,
// 16-byte aligned copy of the blob, so its sections are read in place without further checks.
// Also the loading and releasing of that copy. Any thread reads a view; loading is main thread.
#include <cstdint>

#include "Runtime/Rendering/Occlusion/OcclusionDataFormat.h"

struct OcclusionBlobView
{
    const OcclusionBlobHeader* header = nullptr;
    const OcclusionBlobCell* cells = nullptr;
    const OcclusionBlobObject* objects = nullptr;
    const OcclusionBlobPortal* portals = nullptr;
    /// cellCount rows of wordsPerCell words.
    const uint32_t* cellObjects = nullptr;
    const int32_t* adjacency = nullptr;
    const OcclusionBlobEdge* edges = nullptr;
    int32_t wordsPerCell = 0;

    bool CellShowsObject(int32_t cell, int32_t object) const
    {
        const uint32_t word = cellObjects[static_cast<int64_t>(cell) * wordsPerCell + object / 32];
        return (word >> (object % 32) & 1u) != 0;
    }
};

/// The view of loaded data (all null for null data).
OcclusionBlobView ViewOcclusionBlob(const void* data);

/// Status of a blob: valid or why it is refused.
enum OcclusionBlobStatus : int32_t
{
    kOcclusionBlobValid = 0,
    kOcclusionBlobNotOurFormat = 1,
    kOcclusionBlobOtherVersion = 2,
    kOcclusionBlobMalformed = 3,
};

/// Checks a native-order copy of a blob of `size` bytes: every count, offset and index inside it.
OcclusionBlobStatus ValidateOcclusionBlob(const void* blob, int64_t size);
/// The back end's copy of the blob ("Culling", alignment 16, converted to this byte order), or
/// null: null blob or size 0 silently, a refused blob with the deprecated warning, nothing kept.
const void* LoadOcclusionBlob(const void* blob, int32_t size);
/// Frees a copy made by LoadOcclusionBlob (null is ignored).
void UnloadOcclusionBlob(const void* data);
