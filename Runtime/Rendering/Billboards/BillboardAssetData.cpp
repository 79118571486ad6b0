/*
 * Allocates, frees and duplicates the counted block that holds a billboard's shape and size.
 * Release destroys the block with its last reference, and MakeBillboardAssetDataUnique gives a
 * holder a private copy before it writes. The label stored in the block serves both its allocation
 * and its freeing.
 */
#include "Runtime/Rendering/Billboards/BillboardAssetData.h"

#include <cstring>
#include <new>

#include "Runtime/Memory/Allocation.h"

namespace
{
constexpr size_t kBillboardDataAlignment = 16;

template<class T>
void CopyBillboardArray(dynamic_array<T>& to, const dynamic_array<T>& from)
{
    // Exactly the elements: resizing takes no more than is asked.
    to.resize_uninitialized(from.size());
    if (!from.empty())
        std::memcpy(to.data(), from.data(), sizeof(T) * from.size());
}
} // namespace

BillboardAssetData* BillboardAssetData::Create(MemLabelIdentifier label)
{
    void* memory = AllocateMemory(sizeof(BillboardAssetData), kBillboardDataAlignment, label);
    return new (memory) BillboardAssetData(label);
}

void BillboardAssetData::Release()
{
    // The release orders this holder's reads before the destroyer's frees.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first, because the destructor ends the block's life and FreeMemory still needs
    // the label.
    const MemLabelIdentifier label = m_MemLabel;
    this->~BillboardAssetData();
    FreeMemory(this, label);
}

BillboardAssetData& MakeBillboardAssetDataUnique(BillboardAssetData*& slot)
{
    BillboardAssetData* shared = slot;
    // A count of 1 is the caller's own reference, so nobody else can be reading the block.
    if (shared->GetRefCount() == 1)
        return *shared;
    BillboardAssetData* copy = BillboardAssetData::Create(shared->m_MemLabel);
    copy->width = shared->width;
    copy->height = shared->height;
    copy->bottom = shared->bottom;
    CopyBillboardArray(copy->imageTexCoords, shared->imageTexCoords);
    CopyBillboardArray(copy->vertices, shared->vertices);
    CopyBillboardArray(copy->indices, shared->indices);
    slot = copy;
    // Dropped only after the copying: other holders may have let go meanwhile, making this the
    // last reference.
    shared->Release();
    return *copy;
}
