#pragma once
// The one block (label Shader) that a sub-program read from storage keeps its parameter tables,
// channels, keywords and constant-buffer values in: each of those lists views its run of the block
// instead of owning memory, so a read sub-program costs one allocation and one free where it cost
// one per list. The block moves with its sub-program; a copied sub-program copies its lists into
// memory of their own (dynamic_array copies a view so), so a copy of the block is empty, and an
// assignment releases what the target held. A list that grows past its run leaves the block for
// a block of its own. Owner's thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/Allocation.h"

class SubProgramTableBlock
{
public:
    SubProgramTableBlock() = default;
    SubProgramTableBlock(const SubProgramTableBlock&) {}
    SubProgramTableBlock(SubProgramTableBlock&& other) noexcept : m_Data(other.m_Data) { other.m_Data = nullptr; }
    SubProgramTableBlock& operator=(const SubProgramTableBlock& other)
    {
        if (&other != this)
            Release();
        return *this;
    }
    SubProgramTableBlock& operator=(SubProgramTableBlock&& other) noexcept
    {
        if (&other != this)
        {
            Release();
            m_Data = other.m_Data;
            other.m_Data = nullptr;
        }
        return *this;
    }
    ~SubProgramTableBlock() { Release(); }

    /// A new block of `size` bytes (16-aligned) in place of the held one; null, holding none, when
    /// the memory could not be had (reported by the memory manager). No list may view the held
    /// block any more.
    uint8_t* Allocate(size_t size)
    {
        Release();
        m_Data = static_cast<uint8_t*>(AllocateMemory(size, kDefaultMemoryAlignment, kMemShader, kAllocateOptionReturnNullIfOutOfMemory));
        return m_Data;
    }
    /// Frees the held block; no list may view it any more.
    void Release()
    {
        FreeMemory(m_Data, kMemShader);
        m_Data = nullptr;
    }
    bool IsEmpty() const { return m_Data == nullptr; }

private:
    uint8_t* m_Data = nullptr;
};
