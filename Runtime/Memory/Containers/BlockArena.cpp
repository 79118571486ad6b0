/*
 * Formats numbers as text and copies text into a chain of fixed-size blocks. Each append asks
 * NewBlock for the write position, fills the window up to the block's end, takes further blocks
 * while text remains, and finally reports how far it got. That last report matters because the
 * next append resumes from the used count stored in the last block.
 */
#include "Runtime/Memory/Containers/BlockArena.h"

#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// The text of one number goes through a buffer of 255 bytes: a longer text (a "%f" of a double
// of magnitude about 1e246 and above) keeps its first 254 characters.
template<typename T>
BlockArena& AppendFormatted(BlockArena& arena, const char* format, T value)
{
    char text[255];
    const int written = std::snprintf(text, sizeof(text), format, value);
    // snprintf returns the length the full text would have had, so it is capped at what the buffer
    // holds: 1e300 with "%f" reports 308 characters, and 254 are copied. A negative result, an
    // error, appends nothing.
    const size_t length = written < 0 ? 0 : std::min<size_t>(size_t(written), sizeof(text) - 1);
    return BlockArena::AppendText(arena, text, length);
}
} // namespace

BlockArena::BlockArena(MemLabelIdentifier label, uint64_t blockSize)
    : m_CompletedBytes(0), m_BlockSize(blockSize), m_Blocks(label)
{
}

BlockArena::~BlockArena()
{
    // The label given to the constructor is kept only in m_Blocks, so blocks are allocated and
    // freed under the same one.
    for (const Block& block : m_Blocks)
        FreeMemory(block.m_Start, m_Blocks.GetMemoryLabel());
}

uint8_t* BlockArena::NewBlock(uint8_t*& end, bool needNew)
{
    Block* current = m_Blocks.empty() ? nullptr : &m_Blocks.back();
    if (current != nullptr && end != nullptr)
        current->m_Used = static_cast<uint64_t>(end - current->m_Start);

    // With needNew false even a full block is resumed, so a caller can record its position without
    // taking memory.
    const bool resume = current != nullptr
        && (!needNew || (current->m_Size != 0 && current->m_Used != current->m_Size));
    if (!resume)
    {
        // Room for the record first, so a refusal there leaves no orphaned block.
        if (m_Blocks.size() == m_Blocks.capacity())
        {
            // A failed growth shows only as an unchanged capacity.
            m_Blocks.grow();
            if (m_Blocks.size() == m_Blocks.capacity())
                return nullptr;
        }
        uint8_t* start = static_cast<uint8_t*>(AllocateMemory(static_cast<size_t>(m_BlockSize), 16,
            m_Blocks.GetMemoryLabel(), kAllocateOptionNone, __FILE__, __LINE__));
        if (start == nullptr)
            return nullptr;
        // This must precede the push, while back() is still the block being left.
        if (!m_Blocks.empty())
            m_CompletedBytes += m_Blocks.back().m_Used;
        m_Blocks.push_back(Block{start, 0, m_BlockSize});
        current = &m_Blocks.back();
    }
    end = current->m_Start + current->m_Size;
    return current->m_Start + current->m_Used;
}

BlockArena& BlockArena::AppendText(BlockArena& arena, const char* text, size_t length)
{
    // A null end keeps the used count left by the previous append.
    uint8_t* end = nullptr;
    uint8_t* position = arena.NewBlock(end, true);
    while (position != nullptr)
    {
        // With 16-byte blocks and 10 bytes used, a 10-byte text puts 6 bytes here and 4 in the
        // next block.
        const size_t room = static_cast<size_t>(end - position);
        const size_t count = std::min(room, length);
        std::memcpy(position, text, count);
        position += count;
        text += count;
        length -= count;
        if (length == 0)
            break;
        // The window is full: record it and go on in a new block.
        end = position;
        position = arena.NewBlock(end, true);
    }
    // If a block was refused midway, the bytes already copied stay recorded in the chain.
    if (position != nullptr)
    {
        uint8_t* reached = position;
        arena.NewBlock(reached, false); // records how far the last block was written
    }
    return arena;
}

BlockArena& BlockArena::AppendDecimal(BlockArena& arena, int8_t value) { return AppendFormatted(arena, "%i", int32_t(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, int16_t value) { return AppendFormatted(arena, "%i", int32_t(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, int32_t value) { return AppendFormatted(arena, "%i", value); }
// int64_t may be long on some platforms, while "%lli" requires long long.
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, int64_t value) { return AppendFormatted(arena, "%lli", static_cast<long long>(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, uint8_t value) { return AppendFormatted(arena, "%u", uint32_t(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, uint16_t value) { return AppendFormatted(arena, "%u", uint32_t(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, uint32_t value) { return AppendFormatted(arena, "%u", value); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, uint64_t value) { return AppendFormatted(arena, "%llu", static_cast<unsigned long long>(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, float value) { return AppendFormatted(arena, "%f", double(value)); }
BlockArena& BlockArena::AppendDecimal(BlockArena& arena, double value) { return AppendFormatted(arena, "%f", value); }
