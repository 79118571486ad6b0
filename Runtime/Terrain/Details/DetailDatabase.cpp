/*
 * Stores how many detail objects stand in each cell of a terrain, as a square grid of patches that
 * hold counts just for the layers present in them. The rectangle methods share one path: check
 * that a grid exists, turn the cell rectangle into a range of patches, cut it to each patch, then
 * go through that patch's layer slots. In a patch, slot i of layerIndices owns the i-th block of
 * samples x samples bytes in numberOfObjects, so both arrays have to grow and shrink together.
 * Writes mark patches dirty, notify the owner's users, then clear the marks. ValidatePatches
 * restores these rules for data that breaks them.
 */
#include "Runtime/Terrain/Details/DetailDatabase.h"

#include <algorithm>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Terrain/TerrainData/TerrainChangedFlags.h"
#include "Runtime/Terrain/TerrainData/TerrainData.h"

namespace
{
void ReportDetailError(const char* message, int32_t context = 0)
{
    // The file and line macros expand here, so log entries point at this helper; the message text
    // is what tells callers apart.
    ReportLogEntry(message, 0, __FILE__, __LINE__, kLogModeError, context);
}

/// The patches a rectangle of cells touches and, per patch, the cells of it inside the patch.
struct DetailPatchRange
{
    // The last indices are inclusive, so these defaults describe a range that a loop visits zero
    // times.
    int32_t firstX = 0, lastX = -1, firstY = 0, lastY = -1;
};

struct DetailLocalRect
{
    // Patch-local cells from 0 to samples; x1 and y1 are exclusive, unlike the last indices of
    // DetailPatchRange.
    int32_t x0, x1, y0, y1;
    bool IsEmpty() const { return x0 >= x1 || y0 >= y1; }
};

// Needs at least one patch and a nonzero sample count, which HasDetailGrid guarantees to the
// callers. The 64-bit parameters keep base plus size from overflowing. The exclusive end is
// divided like the start, so a rectangle ending on a patch border also names the next patch: with
// 16 samples, cells 10 to 32 give patches 0 to 2. LocalRectOf comes out empty for that extra patch
// and the callers skip it.
DetailPatchRange PatchRangeOf(int64_t xBase, int64_t yBase, int64_t width, int64_t height, int32_t patches,
    int32_t samples)
{
    auto patchOf = [&](int64_t cell) { return int32_t(std::clamp<int64_t>(cell / samples, 0, patches - 1)); };
    return {patchOf(xBase), patchOf(xBase + width), patchOf(yBase), patchOf(yBase + height)};
}

DetailLocalRect LocalRectOf(int64_t xBase, int64_t yBase, int64_t width, int64_t height, int32_t px, int32_t py,
    int32_t samples)
{
    // Clamping to the patch does the cutting. With 16 samples, cells 10 to 32 become 10 to 16 in
    // patch 0, 0 to 16 in patch 1, and the empty 0 to 0 in patch 2. A rectangle wholly outside the
    // grid is empty too.
    auto local = [&](int64_t cell, int32_t patch) {
        return int32_t(std::clamp<int64_t>(cell - int64_t(patch) * samples, 0, samples));
    };
    return {local(xBase, px), local(xBase + width, px), local(yBase, py), local(yBase + height, py)};
}

// Slots are in order of insertion, not sorted by layer, hence the linear search; -1 means the
// patch has no counts for the layer.
int32_t FindSlot(const DetailPatch& patch, int32_t layer)
{
    for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
        if (patch.layerIndices[slot] == layer)
            return int32_t(slot);
    return -1;
}
} // namespace

bool DetailDatabase::HasDetailGrid() const
{
    // The stored size is compared as well as the two numbers, so patch indices below m_PatchCount
    // stay inside m_Patches. The product is taken in 64 bits so that it cannot wrap.
    return m_PatchCount > 0 && m_PatchSamples > 0 &&
        uint64_t(m_Patches.size()) == uint64_t(m_PatchCount) * uint64_t(m_PatchCount);
}

int32_t DetailDatabase::GetOwnerInstanceID() const
{
    return m_Owner != nullptr ? m_Owner->GetInstanceID() : 0;
}

// Closes the gap in both arrays and keeps the order of the other slots. With 16 samples a block is
// 256 bytes: removing slot 1 of 3 moves bytes 512 to 767 down to 256 and shrinks the array to 512.
// Pointers into the later blocks then refer to other counts, and the dirty flag is left as it was.
void DetailDatabase::RemoveSlot(DetailPatch& patch, size_t slot) const
{
    const size_t cells = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    std::move(patch.layerIndices.begin() + slot + 1, patch.layerIndices.end(), patch.layerIndices.begin() + slot);
    patch.layerIndices.pop_back();
    std::move(patch.numberOfObjects.begin() + (slot + 1) * cells, patch.numberOfObjects.end(),
        patch.numberOfObjects.begin() + slot * cells);
    patch.numberOfObjects.resize_uninitialized(patch.numberOfObjects.size() - cells);
}

// The values are row by row, width to a row, and cover the whole rectangle, including cells
// outside the grid, which are skipped.
void DetailDatabase::SetLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer,
    const int32_t* values)
{
    if (layer < 0 || layer >= int32_t(m_DetailPrototypes.size()))
    {
        ReportDetailError("Detail index out of bounds in DetailDatabase.SetLayers");
        return;
    }
    if (!HasDetailGrid())
    {
        ReportDetailError("Terrain has zero detail resolution");
        return;
    }
    if (values == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t samples = m_PatchSamples;
    const size_t cells = size_t(samples) * size_t(samples);
    const DetailPatchRange range = PatchRangeOf(xBase, yBase, width, height, m_PatchCount, samples);
    for (int32_t py = range.firstY; py <= range.lastY; ++py)
    {
        for (int32_t px = range.firstX; px <= range.lastX; ++px)
        {
            const DetailLocalRect rect = LocalRectOf(xBase, yBase, width, height, px, py, samples);
            if (rect.IsEmpty())
                continue;
            DetailPatch& patch = m_Patches[size_t(px) + size_t(py) * size_t(m_PatchCount)];
            int32_t slot = FindSlot(patch, layer);
            if (slot < 0)
            {
                slot = int32_t(patch.layerIndices.size());
                patch.layerIndices.push_back(uint8_t(layer));
                // The new block starts at zero, so cells of the patch outside the rectangle hold
                // no objects. Growing may move the array, so the counts pointer is taken
                // afterwards.
                patch.numberOfObjects.resize_initialized(patch.numberOfObjects.size() + cells, uint8_t(0));
            }
            uint8_t* counts = patch.numberOfObjects.data() + size_t(slot) * cells;
            for (int32_t y = rect.y0; y < rect.y1; ++y)
            {
                // Goes back from a patch cell to its place in the caller's rectangle: with 16
                // samples, patch 1, y 0 and yBase 10, the row is 16 + 0 - 10 = 6.
                const int64_t row = int64_t(py) * samples + y - yBase;
                for (int32_t x = rect.x0; x < rect.x1; ++x)
                {
                    const int64_t column = int64_t(px) * samples + x - xBase;
                    // Clamped before narrowing to a byte: 300 is stored as 255 and -4 as 0, where
                    // a plain cast would wrap.
                    const uint8_t count = uint8_t(std::clamp(values[row * width + column], 0, 255));
                    uint8_t& stored = counts[size_t(y) * size_t(samples) + size_t(x)];
                    if (stored != count)
                    {
                        stored = count;
                        patch.dirty = true;
                    }
                }
            }
            // The whole block is tested, not just the written cells, since the rest of the patch
            // may still hold objects. This also drops a slot added above for nothing but zeros,
            // and lets IsPatchEmpty go by the array size alone.
            if (std::all_of(counts, counts + cells, [](uint8_t count) { return count == 0; }))
                RemoveSlot(patch, size_t(slot));
        }
    }
    // Users must be notified before the reset below, because the dirty flags tell them which
    // patches changed.
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainDetailLayersChanged);
    ResetDirtyDetails();
}

// Writes just the cells whose patch has a slot for the layer. Other entries of the buffer,
// including those outside the grid, keep their contents, so the caller has to fill it beforehand.
// An unknown layer matches no slot and raises no error.
void DetailDatabase::GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer,
    int32_t* values) const
{
    if (!HasDetailGrid())
    {
        ReportDetailError("Terrain has zero detail resolution");
        return;
    }
    if (values == nullptr || width <= 0 || height <= 0)
        return;
    const int32_t samples = m_PatchSamples;
    const size_t cells = size_t(samples) * size_t(samples);
    const DetailPatchRange range = PatchRangeOf(xBase, yBase, width, height, m_PatchCount, samples);
    for (int32_t py = range.firstY; py <= range.lastY; ++py)
    {
        for (int32_t px = range.firstX; px <= range.lastX; ++px)
        {
            const DetailLocalRect rect = LocalRectOf(xBase, yBase, width, height, px, py, samples);
            if (rect.IsEmpty())
                continue;
            const DetailPatch& patch = PatchAt(px, py);
            for (size_t slot = 0; slot < patch.layerIndices.size(); ++slot)
            {
                if (patch.layerIndices[slot] != layer)
                    continue;
                const uint8_t* counts = patch.numberOfObjects.data() + slot * cells;
                for (int32_t y = rect.y0; y < rect.y1; ++y)
                {
                    const int64_t row = int64_t(py) * samples + y - yBase;
                    for (int32_t x = rect.x0; x < rect.x1; ++x)
                        values[row * width + int64_t(px) * samples + x - xBase] = counts[size_t(y) * size_t(samples) + size_t(x)];
                }
            }
        }
    }
}

// Works by whole patches: a layer counts as soon as a touched patch has a slot for it, even if its
// cells inside the rectangle are all zero. Indices are appended in ascending order without
// clearing the list; a null list just gets the count.
int32_t DetailDatabase::GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height,
    dynamic_array<int32_t>* layers) const
{
    if (!HasDetailGrid())
    {
        ReportDetailError("Terrain has zero detail resolution");
        return 0;
    }
    const size_t prototypes = m_DetailPrototypes.size();
    dynamic_array<uint8_t> used(kMemTempAlloc);
    used.resize_initialized(prototypes, uint8_t(0));
    const DetailPatchRange range = PatchRangeOf(xBase, yBase, width, height, m_PatchCount, m_PatchSamples);
    for (int32_t py = range.firstY; py <= range.lastY; ++py)
    {
        for (int32_t px = range.firstX; px <= range.lastX; ++px)
        {
            if (LocalRectOf(xBase, yBase, width, height, px, py, m_PatchSamples).IsEmpty())
                continue;
            for (uint8_t layer : PatchAt(px, py).layerIndices)
                if (layer < prototypes)
                    used[layer] = 1;
        }
    }
    int32_t count = 0;
    for (size_t layer = 0; layer < prototypes; ++layer)
    {
        if (used[layer] == 0)
            continue;
        ++count;
        if (layers != nullptr)
            layers->push_back(int32_t(layer));
    }
    return count;
}

// Discards all existing details, even when the resolution stays the same, and does not notify
// users itself.
void DetailDatabase::SetDetailResolution(int32_t patchCount, int32_t patchSamples)
{
    const int32_t patches = std::clamp(patchCount, 0, kMaxDetailPatchCount);
    const int32_t samples = std::clamp(patchSamples, kMinDetailPatchSamples, kMaxDetailPatchSamples);
    m_Patches.clear();
    // Gives the old memory back before the new grid is reserved, so the two need not fit side by
    // side.
    m_Patches.shrink_to_fit();
    m_PatchSamples = samples;
    const size_t total = size_t(patches) * size_t(patches);
    if (!m_Patches.reserve(total, kAllocateOptionReturnNullIfOutOfMemory))
    {
        const core::string message = FormatString(
            "Insufficient memory for %d x %d detail patches; the terrain keeps no details.", patches, patches);
        ReportDetailError(message.c_str(), GetOwnerInstanceID());
        // With a count of zero HasDetailGrid is false, so later reads and writes report an error
        // instead of touching patches.
        m_PatchCount = 0;
        return;
    }
    m_Patches.resize_initialized(total);
    m_PatchCount = patches;
}

void DetailDatabase::SetDetailPrototypes(const DetailPrototype* prototypes, size_t count)
{
    // The new list may be read from the current one.
    dynamic_array<DetailPrototype> replaced(kMemTerrain);
    replaced.reserve(count);
    for (size_t i = 0; i < count; ++i)
        replaced.push_back(prototypes[i]);
    // The old list is released when the local goes out of scope, after the users have been
    // notified.
    m_DetailPrototypes.swap(replaced);
    RefreshPrototypes();
    if (m_Owner != nullptr)
        m_Owner->NotifyUsers(kTerrainEverythingChanged);
}

void DetailDatabase::ResetDirtyDetails()
{
    for (DetailPatch& patch : m_Patches)
        patch.dirty = false;
}

void DetailDatabase::RemoveDetailPrototype(int32_t index)
{
    (void)index;
    ReportDetailError("only implemented in editor");
}

bool DetailDatabase::IsPatchEmpty(int32_t x, int32_t y) const
{
    // A patch outside the grid is reported as not empty, so false does not prove that a patch
    // exists.
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return false;
    return PatchAt(x, y).numberOfObjects.empty();
}

// SetLayers clears the flags before returning, so the marks it sets can be seen during its
// notification but not after it.
bool DetailDatabase::IsPatchDirty(int32_t x, int32_t y) const
{
    if (x < 0 || y < 0 || x >= m_PatchCount || y >= m_PatchCount)
        return false;
    return PatchAt(x, y).dirty;
}

// The order of the checks matters: the grid first, then the size of each patch's counts, then the
// layer numbers, because RemoveSlot relies on a full block of counts for each slot.
void DetailDatabase::ValidatePatches()
{
    const int32_t context = GetOwnerInstanceID();
    const char* name = m_Owner != nullptr ? m_Owner->GetName() : "";
    // The grid: P x P patches of R x R cells within the limits, or nothing.
    const bool gridInLimits = m_PatchCount >= 0 && m_PatchCount <= kMaxDetailPatchCount &&
        m_PatchSamples >= 1 && m_PatchSamples <= kMaxDetailPatchSamples;
    const uint64_t expected = gridInLimits ? uint64_t(m_PatchCount) * uint64_t(m_PatchCount) : 0;
    if (!gridInLimits || m_Patches.size() != expected)
    {
        const core::string message = FormatString("Terrain data '%s' holds %u detail patches for a grid of %d x %d "
                                                  "patches of %d samples: its details are removed.",
            name, unsigned(m_Patches.size()), m_PatchCount, m_PatchCount, m_PatchSamples);
        ReportDetailError(message.c_str(), context);
        // No grid rather than an empty one: a hostile count would have it allocate gigabytes.
        SetDetailResolution(0, m_PatchSamples);
        return;
    }
    const size_t cells = size_t(m_PatchSamples) * size_t(m_PatchSamples);
    bool countsCleared = false;
    for (DetailPatch& patch : m_Patches)
    {
        // With 16 samples and two layers a patch must hold 2 x 256 = 512 counts. On a mismatch the
        // blocks cannot be matched to layers, so the whole patch is emptied while the others stay.
        if (patch.numberOfObjects.size() == patch.layerIndices.size() * cells)
            continue;
        patch.layerIndices.clear();
        patch.numberOfObjects.clear();
        countsCleared = true;
    }
    if (countsCleared)
    {
        const core::string message =
            FormatString("Terrain data '%s' holds detail patches whose counts do not fit their layers: those patches "
                         "are cleared.",
                name);
        ReportDetailError(message.c_str(), context);
    }

    const size_t prototypes = m_DetailPrototypes.size();
    dynamic_array<uint8_t> removed(kMemTempAlloc);
    // One entry for each value a byte-sized layer index can take, so any stored index fits.
    removed.resize_initialized(256, uint8_t(0));
    for (DetailPatch& patch : m_Patches)
    {
        // Runs backwards so that a removal shifts just slots already checked; the decrement inside
        // the test lets the unsigned index stop at zero.
        for (size_t slot = patch.layerIndices.size(); slot-- > 0;)
        {
            if (patch.layerIndices[slot] < prototypes)
                continue;
            // Must be noted before RemoveSlot, which overwrites or drops this entry.
            removed[patch.layerIndices[slot]] = 1;
            RemoveSlot(patch, slot);
        }
    }
    // Reports each invalid layer once, however many patches held it.
    for (int32_t layer = 0; layer < 256; ++layer)
    {
        if (removed[size_t(layer)] == 0)
            continue;
        const core::string message = FormatString("Detail removed: invalid detail layer %d", layer);
        ReportDetailError(message.c_str(), context);
    }
}
