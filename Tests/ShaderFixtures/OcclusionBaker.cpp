// The fixture baker of occlusion blobs: the sections in a fixed order after the header, objects
// assigned to the cells their boxes meet, each portal an edge both ways.
#include "Tests/ShaderFixtures/OcclusionBaker.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Rendering/Occlusion/OcclusionDataFormat.h"

namespace
{
// Flattens the two vectors into the plain float triples of the blob's box record, minimum corner
// first.
OcclusionBlobBox OcclusionBakerBox(const OcclusionBakeBox& box)
{
    return {{box.min.x, box.min.y, box.min.z}, {box.max.x, box.max.y, box.max.z}};
}

// The comparisons are inclusive on all three axes, so boxes that only touch still meet. An object
// ending exactly at z = 0 therefore belongs both to a cell that ends there and to one that starts
// there.
bool OcclusionBakerMeet(const OcclusionBakeBox& a, const OcclusionBakeBox& b)
{
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

// Copies the bytes of `value`, so `offset` needs no particular alignment and T must be trivially
// copyable. Nothing checks the range: the blob must already have its final size.
template <typename T>
void OcclusionBakerPut(std::vector<uint8_t>& blob, uint32_t offset, const T& value)
{
    std::memcpy(blob.data() + offset, &value, sizeof(T));
}
} // namespace

std::vector<uint8_t> BakeOcclusionData(const OcclusionBakeInput& input)
{
    const int32_t cellCount = static_cast<int32_t>(input.cells.size());
    const int32_t objectCount = static_cast<int32_t>(input.objects.size());
    const int32_t portalCount = static_cast<int32_t>(input.portals.size());
    // Zero or negative counts become 1, which keeps the divisions by it below defined.
    const int32_t perCluster = std::max(input.cellsPerCluster, 1);
    // One bit per object, rounded up to whole words: 40 objects take (40 + 31) / 32 = 2 words in
    // each cell's row, and no objects take none.
    const int32_t wordsPerCell = (objectCount + 31) / 32;

    OcclusionBlobHeader header{};
    header.magic = kOcclusionBlobMagic;
    header.version = input.version != 0 ? input.version : kOcclusionBlobVersion;
    header.byteOrderMark = kOcclusionBlobByteOrderMark;
    // Only this flag changes with the setting. The object and portal records below store their
    // user index either way.
    header.flags = input.userIndices ? kOcclusionBlobHasUserIndices : 0;
    header.cellCount = cellCount;
    header.objectCount = objectCount;
    header.portalCount = portalCount;
    // Rounds up so that a last, partly filled cluster counts: 5 cells at 2 per cluster make 3.
    header.clusterCount = (cellCount + perCluster - 1) / perCluster;
    header.edgeCount = 2 * portalCount;
    // `at` runs through the sections in layout order, each starting where the one before ends. A
    // section that is added or resized must be counted here before `size` is taken, since the blob
    // is allocated from that total.
    uint32_t at = sizeof(OcclusionBlobHeader);
    header.cellOffset = at;
    at += static_cast<uint32_t>(cellCount * sizeof(OcclusionBlobCell));
    header.objectOffset = at;
    at += static_cast<uint32_t>(objectCount * sizeof(OcclusionBlobObject));
    header.portalOffset = at;
    at += static_cast<uint32_t>(portalCount * sizeof(OcclusionBlobPortal));
    header.cellObjectsOffset = at;
    at += static_cast<uint32_t>(cellCount * wordsPerCell * 4);
    header.adjacencyOffset = at;
    // One entry more than there are cells, so that the last cell's edge range has an end too.
    at += static_cast<uint32_t>((cellCount + 1) * 4);
    header.edgeOffset = at;
    at += static_cast<uint32_t>(header.edgeCount * sizeof(OcclusionBlobEdge));
    header.size = at;

    // The zero fill matters: the cell bit sets below are built by OR-ing into words that must
    // start empty.
    std::vector<uint8_t> blob(at, 0);
    OcclusionBakerPut(blob, 0, header);
    for (int32_t c = 0; c < cellCount; ++c)
        OcclusionBakerPut(blob, header.cellOffset + c * sizeof(OcclusionBlobCell),
            OcclusionBlobCell{OcclusionBakerBox(input.cells[c]), c / perCluster});
    for (int32_t o = 0; o < objectCount; ++o)
    {
        const OcclusionBakeObject& object = input.objects[o];
        OcclusionBakerPut(blob, header.objectOffset + o * sizeof(OcclusionBlobObject),
            OcclusionBlobObject{OcclusionBakerBox(object.box), object.userIndex});
        // Settled over all cells first, because the loop that sets the bits has to know whether
        // the object meets none of them.
        bool anyCell = false;
        for (int32_t c = 0; c < cellCount; ++c)
            anyCell = anyCell || OcclusionBakerMeet(object.box, input.cells[c]);
        for (int32_t c = 0; c < cellCount; ++c)
        {
            if (anyCell && !OcclusionBakerMeet(object.box, input.cells[c]))
                continue;
            // Each cell has its own row of words. With 2 words per cell, object 37 in cell 1 lands
            // in word 1 * 2 + 37 / 32 = 3, at bit 37 % 32 = 5.
            const uint32_t wordOffset = header.cellObjectsOffset + (c * wordsPerCell + o / 32) * 4;
            uint32_t word = 0;
            std::memcpy(&word, blob.data() + wordOffset, 4);
            word |= 1u << (o % 32);
            OcclusionBakerPut(blob, wordOffset, word);
        }
    }
    for (int32_t p = 0; p < portalCount; ++p)
    {
        const OcclusionBakePortal& portal = input.portals[p];
        OcclusionBakerPut(blob, header.portalOffset + p * sizeof(OcclusionBlobPortal),
            OcclusionBlobPortal{OcclusionBakerBox(portal.box), portal.cellA, portal.cellB, portal.userIndex});
    }
    // Edges grouped by the cell they leave, in portal order.
    int32_t edge = 0;
    // The edges of cell c run from its adjacency entry up to the next cell's entry. Three cells in
    // a row joined by two portals give the starts 0, 1, 3 and the closing 4: one edge for each end
    // cell, two for the middle one.
    for (int32_t c = 0; c < cellCount; ++c)
    {
        OcclusionBakerPut(blob, header.adjacencyOffset + c * 4, edge);
        for (int32_t p = 0; p < portalCount; ++p)
        {
            const OcclusionBakePortal& portal = input.portals[p];
            if (portal.cellA == c)
                OcclusionBakerPut(blob, header.edgeOffset + edge++ * sizeof(OcclusionBlobEdge), OcclusionBlobEdge{portal.cellB, p});
            if (portal.cellB == c)
                OcclusionBakerPut(blob, header.edgeOffset + edge++ * sizeof(OcclusionBlobEdge), OcclusionBlobEdge{portal.cellA, p});
        }
    }
    OcclusionBakerPut(blob, header.adjacencyOffset + cellCount * 4, edge);

    if (input.otherByteOrder)
    {
        // Runs last, since the writes above use the native order and read words back. Every group
        // of four bytes is reversed, header included: 01 02 03 04 becomes 04 03 02 01.
        for (size_t i = 0; i + 4 <= blob.size(); i += 4)
            std::reverse(blob.begin() + static_cast<std::ptrdiff_t>(i), blob.begin() + static_cast<std::ptrdiff_t>(i + 4));
    }
    return blob;
}
