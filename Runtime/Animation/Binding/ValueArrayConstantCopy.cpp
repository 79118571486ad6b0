/*
 * Copies a leading run of value entries into a newly created layout.
 */
#include "Runtime/Animation/Binding/ValueArrayConstantCopy.h"

#include "Runtime/Animation/Values/ValueArray.h"

ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, uint32_t count, BlobAllocator& allocator)
{
    // Asking for 10 of 4 entries gives 4; unclamped, the loop would read past the source.
    if (count > source.m_ValueArray.size())
        count = source.m_ValueArray.size();
    ValueArrayConstant* copy = CreateValueArrayConstant(kValueTypeUnset, count, allocator);
    if (copy == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < count; ++i)
        copy->m_ValueArray[i] = source.m_ValueArray[i];
    return copy;
}
