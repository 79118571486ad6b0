/*
 * Drops references to the two kinds of counted record and frees each block under its own memory
 * label with the last one.
 */
#include "Runtime/GfxDevice/Interface/SharedDeviceData.h"

SharedTextureData* SharedTextureData::Create(MemLabelIdentifier label)
{
    void* block = AllocateMemory(sizeof(SharedTextureData), alignof(SharedTextureData), label);
    return block != nullptr ? new (block) SharedTextureData(label) : nullptr;
}

bool SharedTextureData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    // The label lives in the record, so it is copied out before the destructor ends the record.
    const MemLabelIdentifier label = m_Label;
    this->~SharedTextureData();
    FreeMemory(this, label);
    return true;
}

bool AsyncCommandHeader::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return false;
    const MemLabelIdentifier label = m_Label;
    this->~AsyncCommandHeader();
    FreeMemory(this, label);
    return true;
}
