#pragma once
// A share of the block (label Shader) that sub-programs read from storage keep their parameter
// tables, channels, keywords and constant-buffer values in: each of those lists views its run of
// the block instead of owning memory. The sub-programs of one stored program are read into a few
// blocks that they share, so a read costs a few allocations per program, not one per list; the
// block is freed with its last share. A share moves with its sub-program; a copied sub-program
// copies its lists into memory of their own (dynamic_array copies a view so), so a copy of a
// share is empty, and an assignment lets go of what the target held. A list that grows past its
// run leaves the block for memory of its own. Shares of one block may be let go on any threads.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>  // the header placed before the bytes

#include "Runtime/Memory/Allocation.h"

class SubProgramTableBlock
{
public:
    SubProgramTableBlock() = default;
    SubProgramTableBlock(const SubProgramTableBlock&) {}
    SubProgramTableBlock(SubProgramTableBlock&& other) noexcept : m_Header(other.m_Header) { other.m_Header = nullptr; }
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
            m_Header = other.m_Header;
            other.m_Header = nullptr;
        }
        return *this;
    }
    ~SubProgramTableBlock() { Release(); }

    /// A new block of `size` bytes (16-aligned) held by this share alone, in place of the one held
    /// before; null, holding none, when the memory could not be had (reported by the memory
    /// manager).
    uint8_t* Allocate(size_t size)
    {
        Release();
        void* memory = AllocateMemory(sizeof(Header) + size, kDefaultMemoryAlignment, kMemShader);
        if (memory == nullptr)
            return nullptr;
        m_Header = ::new (memory) Header {{1u}, size};
        return Data();
    }
    /// Takes a share of `other`'s block (empty when it holds none) in place of the one held before.
    void Share(const SubProgramTableBlock& other)
    {
        if (other.m_Header == m_Header)
            return;
        Release();
        m_Header = other.m_Header;
        if (m_Header != nullptr)
            m_Header->shares.fetch_add(1, std::memory_order_relaxed);
    }
    /// Lets go of the share; the last one frees the block. No list of this holder may view it then.
    void Release()
    {
        if (m_Header != nullptr && m_Header->shares.fetch_sub(1, std::memory_order_acq_rel) == 1)
        {
            m_Header->~Header();
            FreeMemory(m_Header, kMemShader);
        }
        m_Header = nullptr;
    }
    bool IsEmpty() const { return m_Header == nullptr; }
    /// The block's bytes (null when empty) and their count.
    uint8_t* Data() const { return m_Header != nullptr ? reinterpret_cast<uint8_t*>(m_Header) + sizeof(Header) : nullptr; }
    size_t Size() const { return m_Header != nullptr ? m_Header->size : 0; }

private:
    // Placed before the bytes; its size keeps them 16-aligned.
    struct alignas(16) Header
    {
        std::atomic<uint32_t> shares;
        size_t size;
    };

    Header* m_Header = nullptr;
};
