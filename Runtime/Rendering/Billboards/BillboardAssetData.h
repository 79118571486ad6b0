#pragma once
// The shape and size of a billboard asset in a counted block, copied on write: the asset holds one
// reference, each render node and geometry job that draws it another, so a worker keeps reading
// the block it was given while the main thread gives the asset a private copy to change. The count
// changes atomically (a worker may drop the last reference); the fields change only on the main
// thread, and only while the asset is the one holder.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryLabels.h"

struct BillboardAssetData
{
    /// An empty block (sizes 0, no arrays) with one reference, under `label` (its arrays too).
    static BillboardAssetData* Create(MemLabelIdentifier label);
    /// One more holder (a node or job being made). Any thread.
    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    /// Drops one reference; the one that reaches 0 frees the arrays and the block. Any thread.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    /// The billboard spans half the width on each side of its pivot.
    float width = 0.0f;
    float height = 0.0f;
    /// Height of the lower edge above the pivot.
    float bottom = 0.0f;
    /// One rectangle per image; negative z and w: the image is stored rotated.
    dynamic_array<Vector4f> imageTexCoords;
    /// Corners of the cut-out shape in the billboard's plane.
    dynamic_array<Vector2f> vertices;
    /// A triangle list over the vertices, unchecked: the draws check it.
    dynamic_array<uint16_t> indices;

private:
    explicit BillboardAssetData(MemLabelIdentifier label)
        : m_MemLabel(label), imageTexCoords(label), vertices(label), indices(label) {}
    ~BillboardAssetData() = default;
};

/// Makes the block in `slot` private to its holder: a block held elsewhere too is replaced by a
/// copy of it (arrays exactly as large as their contents, under the block's label) and the
/// holder's reference to the shared one dropped. Main thread.
BillboardAssetData& MakeBillboardAssetDataUnique(BillboardAssetData*& slot);
