#pragma once
// The last program choice of a pass state: the keyword set it was made for, the variant-selection
// epoch it was made in (ShaderProgramSet advances the epoch whenever an answer of any stage set
// may change) and the variant chosen per stage slot. A pass is applied again and again with the
// same keywords, and choosing afresh hashes the set and searches each stage set's cache under its
// lock.
//
// Any rendering thread reads and writes it. The fields are atomics under a sequence number: a
// reader that meets a write in progress, or a number that moved while it read, answers a miss,
// and a writer that finds another one writing leaves the memo to it.
#include <atomic>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"

class ShaderProgram;

class ProgramSelectionMemo
{
public:
    /// Stage slots a choice holds (kShaderStateStageCount).
    static constexpr int32_t kSlotCount = 6;

    /// True, with the choice copied into `outPrograms` (kSlotCount), when the memo holds one made
    /// for `keywords` in `epoch`; `outPrograms` is left alone otherwise.
    bool Find(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram** outPrograms) const;
    /// Keeps the choice `programs` (kSlotCount) made for `keywords` in `epoch` (not 0); nothing
    /// when another thread is storing at the time.
    void Store(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram* const* programs);

private:
    std::atomic<uint64_t> m_Sequence {0};
    /// 0 while the memo holds no choice.
    std::atomic<uint64_t> m_Epoch {0};
    std::atomic<uint64_t> m_Keywords[4] = {};
    std::atomic<ShaderProgram*> m_Programs[kSlotCount] = {};
};

// Inline: every pass applied asks first.
inline bool ProgramSelectionMemo::Find(const ShaderKeywordBits& keywords, uint64_t epoch, ShaderProgram** outPrograms) const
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
