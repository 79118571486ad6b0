// Visibility objects of the back end: their records, the ordered merge of a split query's parts,
// and the box test against an occlusion buffer.
#include "Runtime/Rendering/Occlusion/OcclusionVisibility.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Culling/CullingOutput.h"
#include "Runtime/Rendering/Occlusion/OcclusionBlobView.h"

namespace
{
// Below this clip-space w a corner counts as at or behind the eye.
constexpr float kOcclusionVisibilityMinW = 1e-5f;

// Allocates the fixed record size, which the header's static_assert keeps at least as large as the
// struct. The list starts empty over `entries` and stores the pointer without copying. The record
// needs no destructor, so DestroyOcclusionVisibility just frees its memory.
OcclusionIndexListRecord* OcclusionVisibilityNewList(int32_t* entries, int32_t capacity, MemLabelIdentifier label)
{
    void* memory = AllocateMemory(kOcclusionIndexListRecordBytes, 16, label);
    return new (memory) OcclusionIndexListRecord{entries, 0, capacity};
}

// A zeroed bit set, rounded up to whole words: 33 bits give (33 + 31) / 32 = 2 words. Zero or
// negative counts still get one word. The caller frees it with kMemTempAlloc.
uint32_t* OcclusionVisibilityBitSet(int64_t bits)
{
    const size_t words = static_cast<size_t>(std::max<int64_t>(bits, 0) + 31) / 32;
    return static_cast<uint32_t*>(AllocateZeroedMemory(std::max<size_t>(words, 1), sizeof(uint32_t), 4, kMemTempAlloc));
}

// Appends the entries of `from` missing from `into` (by the bit set over [0, limit)), in order.
void OcclusionVisibilityUnite(OcclusionIndexListRecord& into, const OcclusionIndexListRecord& from, uint32_t* bits,
    int32_t limit)
{
    for (int32_t i = 0; i < from.count; ++i)
    {
        const int32_t entry = from.entries[i];
        // The range check must come first, as it guards the word index. Entry 37 is bit 5 of word
        // 1.
        if (entry < 0 || entry >= limit || (bits[entry / 32] >> (entry % 32) & 1u) != 0)
            continue;
        // With distinct in-range entries and a limit no larger than the capacity, the list cannot
        // overflow; this stops the write if the list already held duplicates or out-of-range
        // entries.
        if (into.count >= into.capacity)
            return;
        bits[entry / 32] |= 1u << (entry % 32);
        into.entries[into.count++] = entry;
    }
}

// Seeds the bit set with what the first part already holds, so that OcclusionVisibilityUnite
// appends only new entries.
void OcclusionVisibilityMark(const OcclusionIndexListRecord& list, uint32_t* bits, int32_t limit)
{
    for (int32_t i = 0; i < list.count; ++i)
    {
        const int32_t entry = list.entries[i];
        if (entry >= 0 && entry < limit)
            bits[entry / 32] |= 1u << (entry % 32);
    }
}
} // namespace

void* CreateOcclusionVisibility(const void* data, int32_t objectCount, int32_t* objectBuffer, MemLabelIdentifier label)
{
    const OcclusionBlobView view = ViewOcclusionBlob(data);
    if (view.header == nullptr)
        return nullptr;
    objectCount = std::max(objectCount, 0);
    const int32_t clusterCount = view.header->clusterCount;
    // Only a buffer allocated here is known to carry kMemTempJobAlloc, the label
    // DestroyOcclusionVisibility frees it with. With no objects the pointer may stay null.
    if (objectBuffer == nullptr && objectCount > 0)
        objectBuffer = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * static_cast<size_t>(objectCount), 16, kMemTempJobAlloc));
    auto* clusterBuffer = static_cast<int32_t*>(AllocateMemory(sizeof(int32_t) * static_cast<size_t>(clusterCount), 16, label));

    auto* record = new (AllocateMemory(kOcclusionVisibilityRecordBytes, 16, label)) OcclusionVisibilityRecord{};
    record->objects = OcclusionVisibilityNewList(objectBuffer, objectCount, label);
    // The rectangles and the matrix are left unset here; `queried` = 0 makes IsOcclusionBoxHidden
    // return before it looks at them.
    record->buffer = new (AllocateMemory(kOcclusionBufferBytes, 16, label)) OcclusionBufferRecord;
    record->buffer->data = data;
    record->buffer->queried = 0;
    record->buffer->cellCount = view.header->cellCount;
    record->clusters = OcclusionVisibilityNewList(clusterBuffer, clusterCount, label);
    // The data is borrowed: it is neither copied here nor freed on destruction, and box tests read
    // its cells, so it must outlive this object.
    record->data = data;
    return record;
}

// `label` must be the one given at creation, and `freeObjectBuffer` should be false when the
// caller owns the object entries.
void DestroyOcclusionVisibility(void* visibility, bool freeObjectBuffer, MemLabelIdentifier label)
{
    if (visibility == nullptr)
        return;
    auto* record = static_cast<OcclusionVisibilityRecord*>(visibility);
    if (freeObjectBuffer && record->objects->entries != nullptr)
        FreeMemory(record->objects->entries, kMemTempJobAlloc);
    // Entries go before the list records, because their pointers are read through those records.
    FreeMemory(record->clusters->entries, label);
    FreeMemory(record->objects, label);
    FreeMemory(record->buffer, label);
    FreeMemory(record->clusters, label);
    FreeMemory(record, label);
}

// Unites the parts into the first one, which owns the result. Entries are appended in part order
// without sorting: {0, 2} and {2, 5} give {0, 2, 5}, so the order of `visibilities` decides the
// order of the output.
void MergeOcclusionVisibility(CullingOutput& output, const void* data, void* const* visibilities, int32_t count)
{
    if (visibilities == nullptr || count <= 0 || visibilities[0] == nullptr)
        return;
    auto* first = static_cast<OcclusionVisibilityRecord*>(visibilities[0]);
    IndexList& list = output.m_Visible[0];
    // Only the size is written and no indices are copied, so the output list must share the first
    // part's entries. For a single part this is the whole merge.
    list.m_Size = first->objects->count;
    if (count <= 1)
        return;

    const int32_t objectLimit = std::min(list.m_Capacity, first->objects->capacity);
    uint32_t* objectBits = OcclusionVisibilityBitSet(list.m_Capacity);
    OcclusionVisibilityMark(*first->objects, objectBits, objectLimit);
    for (int32_t i = 1; i < count; ++i)
    {
        if (visibilities[i] != nullptr)
            OcclusionVisibilityUnite(*first->objects, *static_cast<OcclusionVisibilityRecord*>(visibilities[i])->objects,
                objectBits, objectLimit);
    }
    list.m_Size = first->objects->count;

    const OcclusionBlobView view = ViewOcclusionBlob(data);
    // Without a readable header the limit is 0, so no clusters are added, while objects and
    // rectangles still merge.
    const int32_t clusterLimit = view.header != nullptr ? std::min(view.header->clusterCount, first->clusters->capacity) : 0;
    uint32_t* clusterBits = OcclusionVisibilityBitSet(clusterLimit);
    OcclusionVisibilityMark(*first->clusters, clusterBits, clusterLimit);
    for (int32_t i = 1; i < count; ++i)
    {
        if (visibilities[i] == nullptr)
            continue;
        const auto* other = static_cast<const OcclusionVisibilityRecord*>(visibilities[i]);
        OcclusionVisibilityUnite(*first->clusters, *other->clusters, clusterBits, clusterLimit);
        // Rectangles unite cell by cell; a part that never ran hides nothing, so neither does the whole.
        OcclusionBufferRecord& into = *first->buffer;
        const OcclusionBufferRecord& from = *other->buffer;
        // Once 0, this stays 0 for the remaining parts. The first part's matrix is kept, so all
        // parts must come from the same view.
        into.queried = into.queried != 0 && from.queried != 0 ? 1 : 0;
        const int32_t cells = std::min(into.cellCount, from.cellCount);
        for (int32_t c = 0; c < cells; ++c)
        {
            OcclusionScreenRect& a = into.cellRects[c];
            const OcclusionScreenRect& b = from.cellRects[c];
            if (b.minX > b.maxX)
                continue;
            // An empty rectangle must be replaced, not widened: x from 0.5 to 0.4 united with 0.6
            // to 0.8 would wrongly give 0.5 to 0.8.
            if (a.minX > a.maxX)
            {
                a = b;
                continue;
            }
            // The bounding rectangle also covers the gap between the two, which can only keep more
            // boxes visible.
            a = {std::min(a.minX, b.minX), std::min(a.minY, b.minY), std::max(a.maxX, b.maxX), std::max(a.maxY, b.maxY)};
        }
    }
    FreeMemory(objectBits, kMemTempAlloc);
    FreeMemory(clusterBits, kMemTempAlloc);
}

OcclusionScreenRect ProjectOcclusionBox(const float m[16], const OcclusionBlobBox& box)
{
    // Starts inverted so that the first corner sets all four sides.
    OcclusionScreenRect rect{1e30f, 1e30f, -1e30f, -1e30f};
    for (int corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of `corner` pick max over min for x, y and z: corner 5 takes max x, min
        // y, max z.
        const float x = (corner & 1) != 0 ? box.max[0] : box.min[0];
        const float y = (corner & 2) != 0 ? box.max[1] : box.min[1];
        const float z = (corner & 4) != 0 ? box.max[2] : box.min[2];
        const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
        const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
        const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
        // Dividing by a w near or below zero would blow up or mirror the point, so one such corner
        // gives the whole screen. The negated test also catches a NaN w.
        if (!(cw > kOcclusionVisibilityMinW))
            return {-1.0f, -1.0f, 1.0f, 1.0f};
        rect.minX = std::min(rect.minX, cx / cw);
        rect.maxX = std::max(rect.maxX, cx / cw);
        rect.minY = std::min(rect.minY, cy / cw);
        rect.maxY = std::max(rect.maxY, cy / cw);
    }
    return rect;
}

bool OcclusionRectsMeet(const OcclusionScreenRect& a, const OcclusionScreenRect& b)
{
    // Touching edges count as meeting. Empty rectangles are not filtered here, so callers check
    // for them first.
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

bool OcclusionBoxesMeet(const OcclusionBlobBox& a, const OcclusionBlobBox& b)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // One separating axis is enough; touching faces still meet.
        if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis])
            return false;
    }
    return true;
}

OcclusionBlobBox OcclusionBoxFromCenter(float x, float y, float z, float ex, float ey, float ez)
{
    return {{x - ex, y - ey, z - ez}, {x + ex, y + ey, z + ez}};
}

// One reached cell whose rectangle the projection meets makes the box visible. Otherwise the
// answer depends on whether some single cell contains the box.
bool IsOcclusionBoxHidden(const void* occlusionBuffer, const OcclusionBlobBox& box)
{
    const auto* buffer = static_cast<const OcclusionBufferRecord*>(occlusionBuffer);
    if (buffer == nullptr || buffer->queried == 0)
        return false;
    // NaN bounds compare false everywhere: such a box meets nothing, so keep it visible.
    for (int axis = 0; axis < 3; ++axis)
    {
        // Also rejects inverted boxes, such as those OcclusionBoxFromCenter makes from negative
        // extents.
        if (!(box.min[axis] <= box.max[axis]))
            return false;
    }
    const OcclusionBlobView view = ViewOcclusionBlob(buffer->data);
    bool inside = false;
    bool projected = false;
    OcclusionScreenRect rect{};
    for (int32_t c = 0; c < buffer->cellCount; ++c)
    {
        const OcclusionBlobBox& cell = view.cells[c].box;
        if (!OcclusionBoxesMeet(box, cell))
            continue;
        const OcclusionScreenRect& reached = buffer->cellRects[c];
        if (reached.minX <= reached.maxX)
        {
            // Projected on first need and reused, since the rectangle does not depend on the cell.
            if (!projected)
            {
                rect = ProjectOcclusionBox(buffer->worldToClip, box);
                projected = true;
            }
            if (OcclusionRectsMeet(rect, reached))
                return false;
        }
        bool contained = true;
        for (int axis = 0; axis < 3 && contained; ++axis)
            contained = box.min[axis] >= cell.min[axis] && box.max[axis] <= cell.max[axis];
        // The loop goes on after a containing cell is found, because a neighbour that the box
        // touches may still show it. A box from x = 4 to 6 across cells 0 to 5 and 5 to 10 is
        // contained in neither, so it stays visible even if both were unreached.
        inside = inside || contained;
    }
    // A box not wholly inside one cell may reach space the bake never saw: keep it.
    return inside;
}
