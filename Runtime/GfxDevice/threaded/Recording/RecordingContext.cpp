/*
 * Returns a context to its defaults between blocks, but leaves a ring queue alone, since its bytes
 * may still await their reader.
 */
#include "Runtime/GfxDevice/threaded/Recording/RecordingContext.h"

#include <cstring>

#include "Runtime/Core/Threads/BlockingRingBuffer.h"

void RecordingContext::Reset()
{
    m_NotReplayable = false;
    m_ShadersSet = false;
    std::memset(m_StageActive, 0, sizeof(m_StageActive));
    m_StencilRefBits = 0;
    m_Patches.Clear();
    if (m_Queue != nullptr && m_Queue->GetMode() == BlockingRingBuffer::kModeGrowingBuffer)
        m_Queue->ResetGrowing();
}
