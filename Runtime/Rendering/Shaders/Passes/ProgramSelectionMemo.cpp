#include "Runtime/Rendering/Shaders/Passes/ProgramSelectionMemo.h"

bool ProgramSelectionMemo::Find(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram** outPrograms) const
{
    const uint64_t before = m_Sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0 || m_Epoch.load(std::memory_order_relaxed) != epoch)
        return false;
    for (int32_t i = 0; i < 4; ++i)
    {
        if (m_Keywords[i].load(std::memory_order_relaxed) != keywords.words[i])
            return false;
    }
    // Both loops unrolled keep the choice in registers. As a loop, the copy out read the stack
    // array in 16-byte loads over the 8-byte stores just made, a failed store forward that was
    // half of this function's time on every pass applied.
    ShaderProgram* programs[kSlotCount];
#pragma GCC unroll 6
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        programs[slot] = m_Programs[slot].load(std::memory_order_relaxed);
    // The reads above complete before the number is read again: a store that began meanwhile
    // shows as a changed number.
    std::atomic_thread_fence(std::memory_order_acquire);
    if (m_Sequence.load(std::memory_order_relaxed) != before)
        return false;
#pragma GCC unroll 6
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        outPrograms[slot] = programs[slot];
    return true;
}

void ProgramSelectionMemo::Store(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram* const* programs)
{
    uint64_t sequence = m_Sequence.load(std::memory_order_relaxed);
    if ((sequence & 1u) != 0 ||
        !m_Sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    // The odd number is visible before any field changes.
    std::atomic_thread_fence(std::memory_order_release);
    m_Epoch.store(epoch, std::memory_order_relaxed);
    for (int32_t i = 0; i < 4; ++i)
        m_Keywords[i].store(keywords.words[i], std::memory_order_relaxed);
    for (int32_t slot = 0; slot < kSlotCount; ++slot)
        m_Programs[slot].store(programs[slot], std::memory_order_relaxed);
    m_Sequence.store(sequence + 2, std::memory_order_release);
}
