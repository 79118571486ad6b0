/*
 * Writes the memo under a sequence number that is odd during a store, so that Find can detect a
 * torn read and answer a miss.
 */
#include "Runtime/Rendering/Shaders/Passes/ProgramSelectionMemo.h"

void ProgramSelectionMemo::Store(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram* const* programs)
{
    uint64_t sequence = m_Sequence.load(std::memory_order_relaxed);
    // The exchange claims the memo, for example 4 to 5, and the final store makes it 6. A thread
    // that loses simply skips caching.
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
