#include "Runtime/Memory/Pools/RefCountedObject.h"

void RefCountedObject::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_seq_cst) != 1)
        return;
    // The block starts at the most derived object, which need not be this base's address.
    void* block = dynamic_cast<void*>(this);
    const MemLabelIdentifier label = m_Label;
    this->~RefCountedObject();
    FreeMemory(block, label);
}
