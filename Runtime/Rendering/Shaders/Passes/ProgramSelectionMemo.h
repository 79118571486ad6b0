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
