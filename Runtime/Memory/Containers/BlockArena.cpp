#include "Runtime/Memory/Containers/BlockArena.h"

#include "Runtime/Memory/Allocation.h"

BlockArena::BlockArena(MemLabelIdentifier label, uint64_t blockSize)
    : m_CompletedBytes(0), m_BlockSize(blockSize), m_Blocks(label)
{
}

BlockArena::~BlockArena()
{
    for (const Block& block : m_Blocks)
        FreeMemory(block.m_Start, m_Blocks.GetMemoryLabel());
}

uint8_t* BlockArena::NewBlock(uint8_t*& end, bool needNew)
{
    Block* current = m_Blocks.empty() ? nullptr : &m_Blocks.back();
    if (current != nullptr && end != nullptr)
        current->m_Used = static_cast<uint64_t>(end - current->m_Start);

    const bool resume = current != nullptr
        && (!needNew || (current->m_Size != 0 && current->m_Used != current->m_Size));
    if (!resume)
    {
        // Room for the record first, so a refusal there leaves no orphaned block.
        if (m_Blocks.size() == m_Blocks.capacity())
        {
            m_Blocks.grow();
            if (m_Blocks.size() == m_Blocks.capacity())
                return nullptr;
        }
        uint8_t* start = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(m_BlockSize), 16,
            m_Blocks.GetMemoryLabel(), kAllocateOptionNone, __FILE__, __LINE__));
        if (start == nullptr)
            return nullptr;
        if (!m_Blocks.empty())
            m_CompletedBytes += m_Blocks.back().m_Used;
        m_Blocks.push_back(Block{start, 0, m_BlockSize});
        current = &m_Blocks.back();
    }
    end = current->m_Start + current->m_Size;
    return current->m_Start + current->m_Used;
}
