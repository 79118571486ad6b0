// Loading of the back end's blob: the aligned copy, the byte-order conversion and the checks that
// make every later read of the copy safe. A blob is untrusted file data, so each count and offset
// is checked in 64 bits against the blob before any section is touched.
#include <cmath>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Occlusion/OcclusionBackEnd.h"
#include "Runtime/Rendering/Occlusion/OcclusionBlobView.h"

namespace
{
// A byte range of the blob, [offset, offset + bytes). Both fields are 64-bit because a 32-bit
// count times a record size can pass 32 bits, and a wrapped product would slip through the range
// checks.
struct OcclusionBlobSection
{
    int64_t offset;
    int64_t bytes;
};

// Reverses the four bytes of a word: 0x01020304 becomes 0x04030201. It works on the stored bits,
// so floats convert the same way as integers.
uint32_t OcclusionBlobSwap(uint32_t word)
{
    return (word >> 24) | ((word >> 8) & 0xFF00u) | ((word << 8) & 0xFF0000u) | (word << 24);
}

// Accepts flat boxes (min equal to max) but no inverted ones. The finite test is needed beside the
// comparison, because NaN compares false and would pass it.
bool OcclusionBlobBoxValid(const OcclusionBlobBox& box)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        if (!std::isfinite(box.min[axis]) || !std::isfinite(box.max[axis]) || box.min[axis] > box.max[axis])
            return false;
    }
    return true;
}

// Rounds up to whole words: 0 objects need 0 words, 32 need 1 and 33 need 2. The 64-bit parameter
// keeps the + 31 from overflowing at the largest count.
int64_t OcclusionBlobWordsPerCell(int64_t objectCount)
{
    return (objectCount + 31) / 32;
}
} // namespace

// Turns the header's offsets into typed pointers without checking them, so the header and section
// ranges must have been validated first. The view points into the blob and owns nothing. Null data
// gives a view without a header, which the queries test for.
OcclusionBlobView ViewOcclusionBlob(const void* data)
{
    OcclusionBlobView view;
    if (data == nullptr)
        return view;
    const auto* bytes = static_cast<const uint8_t*>(data);
    view.header = static_cast<const OcclusionBlobHeader*>(data);
    view.cells = reinterpret_cast<const OcclusionBlobCell*>(bytes + view.header->cellOffset);
    view.objects = reinterpret_cast<const OcclusionBlobObject*>(bytes + view.header->objectOffset);
    view.portals = reinterpret_cast<const OcclusionBlobPortal*>(bytes + view.header->portalOffset);
    view.cellObjects = reinterpret_cast<const uint32_t*>(bytes + view.header->cellObjectsOffset);
    view.adjacency = reinterpret_cast<const int32_t*>(bytes + view.header->adjacencyOffset);
    view.edges = reinterpret_cast<const OcclusionBlobEdge*>(bytes + view.header->edgeOffset);
    view.wordsPerCell = static_cast<int32_t>(OcclusionBlobWordsPerCell(view.header->objectCount));
    return view;
}

// Checks in an order where each step reads just what the earlier ones have proved present: header,
// counts, section ranges, then records. The blob must already be in native byte order, since a
// swapped mark counts as a foreign format.
OcclusionBlobStatus ValidateOcclusionBlob(const void* blob, int64_t size)
{
    if (blob == nullptr || size < static_cast<int64_t>(sizeof(OcclusionBlobHeader)))
        return kOcclusionBlobNotOurFormat;
    const auto* header = static_cast<const OcclusionBlobHeader*>(blob);
    if (header->magic != kOcclusionBlobMagic || header->byteOrderMark != kOcclusionBlobByteOrderMark)
        return kOcclusionBlobNotOurFormat;
    if (header->version != kOcclusionBlobVersion)
        return kOcclusionBlobOtherVersion;
    // The stated size must match exactly, so both a truncated blob and one with trailing bytes
    // fail.
    if (static_cast<int64_t>(header->size) != size || size % 4 != 0 ||
        (header->flags & ~kOcclusionBlobHasUserIndices) != 0)
        return kOcclusionBlobMalformed;
    const int64_t cells = header->cellCount;
    const int64_t objects = header->objectCount;
    const int64_t portals = header->portalCount;
    const int64_t clusters = header->clusterCount;
    const int64_t edges = header->edgeCount;
    // The query workspace relies on these limits: its per-cell and per-cluster arrays hold
    // kOcclusionBlobMaxCells entries, which suffices for clusters because there are never more of
    // them than cells.
    if (cells < 1 || cells > kOcclusionBlobMaxCells || objects < 0 || portals < 0 || clusters < 1 ||
        clusters > cells || edges < 0)
        return kOcclusionBlobMalformed;

    // For 2 cells and 33 objects the cells take 56 bytes, the bitsets 2 * 2 * 4 = 16 and the
    // adjacency 3 * 4 = 12.
    const OcclusionBlobSection sections[] = {
        {header->cellOffset, cells * static_cast<int64_t>(sizeof(OcclusionBlobCell))},
        {header->objectOffset, objects * static_cast<int64_t>(sizeof(OcclusionBlobObject))},
        {header->portalOffset, portals * static_cast<int64_t>(sizeof(OcclusionBlobPortal))},
        {header->cellObjectsOffset, cells * OcclusionBlobWordsPerCell(objects) * 4},
        {header->adjacencyOffset, (cells + 1) * 4},
        {header->edgeOffset, edges * static_cast<int64_t>(sizeof(OcclusionBlobEdge))},
    };
    OcclusionBlobSection used[6];
    int32_t usedCount = 0;
    for (const OcclusionBlobSection& section : sections)
    {
        // An empty section is never read, whatever its offset says.
        if (section.bytes == 0)
            continue;
        // Comparing with size - offset also rejects an offset past the end: the difference is then
        // negative, and a non-empty section is larger than that.
        if (section.offset % 4 != 0 || section.offset < static_cast<int64_t>(sizeof(OcclusionBlobHeader)) ||
            section.bytes > size - section.offset)
            return kOcclusionBlobMalformed;
        used[usedCount++] = section;
    }
    for (int32_t i = 0; i < usedCount; ++i)
    {
        for (int32_t j = i + 1; j < usedCount; ++j)
        {
            // The ranges are half-open, so sections that merely touch, such as [80, 136) and [136,
            // 148), pass.
            if (used[i].offset < used[j].offset + used[j].bytes && used[j].offset < used[i].offset + used[i].bytes)
                return kOcclusionBlobMalformed;
        }
    }

    const OcclusionBlobView view = ViewOcclusionBlob(blob);
    for (int64_t c = 0; c < cells; ++c)
    {
        if (!OcclusionBlobBoxValid(view.cells[c].box) || view.cells[c].cluster < 0 || view.cells[c].cluster >= clusters)
            return kOcclusionBlobMalformed;
    }
    for (int64_t o = 0; o < objects; ++o)
    {
        if (!OcclusionBlobBoxValid(view.objects[o].box))
            return kOcclusionBlobMalformed;
    }
    for (int64_t p = 0; p < portals; ++p)
    {
        const OcclusionBlobPortal& portal = view.portals[p];
        if (!OcclusionBlobBoxValid(portal.box) || portal.cellA < 0 || portal.cellA >= cells || portal.cellB < 0 ||
            portal.cellB >= cells)
            return kOcclusionBlobMalformed;
    }
    // With the first position 0, the last equal to the edge count and no step downwards, each
    // cell's slice lies inside the edge section. Positions 0, 2, 2, 4 for three cells give the
    // middle cell no edges.
    if (view.adjacency[0] != 0 || view.adjacency[cells] != edges)
        return kOcclusionBlobMalformed;
    for (int64_t c = 0; c < cells; ++c)
    {
        if (view.adjacency[c] > view.adjacency[c + 1])
            return kOcclusionBlobMalformed;
    }
    for (int64_t e = 0; e < edges; ++e)
    {
        const OcclusionBlobEdge& edge = view.edges[e];
        if (edge.neighbour < 0 || edge.neighbour >= cells || edge.portal < kOcclusionBlobNoPortal || edge.portal >= portals)
            return kOcclusionBlobMalformed;
    }
    return kOcclusionBlobValid;
}

// Works on its own aligned copy, so the conversion never writes to the caller's bytes. The result
// is owned by the caller and goes back through UnloadOcclusionBlob.
const void* LoadOcclusionBlob(const void* blob, int32_t size)
{
    if (blob == nullptr || size <= 0)
        return nullptr;
    auto* copy = static_cast<uint32_t*>(AllocateMemory(static_cast<size_t>(size), 16, kMemCulling));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, blob, static_cast<size_t>(size));
    // A blob written in the other byte order shows its mark swapped; every field is one word.
    if (size >= static_cast<int32_t>(sizeof(OcclusionBlobHeader)) && size % 4 == 0 &&
        copy[2] == OcclusionBlobSwap(kOcclusionBlobByteOrderMark))
    {
        // The mark is swapped along with the rest, so the validation below sees it in native
        // order.
        for (int32_t i = 0; i < size / 4; ++i)
            copy[i] = OcclusionBlobSwap(copy[i]);
    }
    // Any status but valid ends the same way: one warning, the copy freed and null returned.
    if (ValidateOcclusionBlob(copy, size) != kOcclusionBlobValid)
    {
        ReportWarning(kOcclusionDeprecatedWarning);
        FreeMemory(copy, kMemCulling);
        return nullptr;
    }
    return copy;
}

// Frees with the label the copy was allocated under; null is ignored.
void UnloadOcclusionBlob(const void* data)
{
    if (data != nullptr)
        FreeMemory(const_cast<void*>(data), kMemCulling);
}
