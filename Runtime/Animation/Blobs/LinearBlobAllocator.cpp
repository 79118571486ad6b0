/*
 * Serves aligned pieces of one block by moving a cursor forward; nothing is given back.
 */
#include "Runtime/Animation/Blobs/LinearBlobAllocator.h"

LinearBlobAllocator::LinearBlobAllocator(void* base, size_t size)
    : m_Cursor(reinterpret_cast<uintptr_t>(base)), m_Base(reinterpret_cast<uintptr_t>(base)), m_Size(size)
{
}

void* LinearBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0 || (alignment & (alignment - 1)) != 0)
        return nullptr;
    // The outer mask turns a full step into 0: with alignment 16, cursor 36 needs 12 bytes and
    // cursor 32 none.
    const uintptr_t pad = (alignment - (m_Cursor & (alignment - 1))) & (alignment - 1);
    const uintptr_t end = m_Base + m_Size;
    // Compared as distances from the cursor, so that no sum can wrap.
    const size_t room = end - m_Cursor;
    if (pad > room || size > room - pad)
        return nullptr;
    const uintptr_t p = m_Cursor + pad;
    m_Cursor = p + size;
    return reinterpret_cast<void*>(p);
}

void LinearBlobAllocator::Deallocate(void*)
{
}
