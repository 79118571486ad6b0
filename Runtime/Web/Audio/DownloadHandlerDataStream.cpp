/*
 * Forwards the audio module's stream calls to a download handler. The constructor takes a handler
 * reference and the last Release gives it back, so a forwarded call has a live handler behind it.
 */
#include "Runtime/Web/Audio/DownloadHandlerDataStream.h"

#include <new>

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Web/Handlers/DownloadHandler.h"

namespace
{
// Caps instead of dropping the high bits: 2^32 + 5 gives 4294967295, where a plain cast would give
// 5.
uint32_t ClampTo32Bits(uint64_t value)
{
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}
} // namespace

DownloadHandlerDataStream* DownloadHandlerDataStream::Create(DownloadHandler& handler)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerDataStream), alignof(DownloadHandlerDataStream), kMemAudio);
    return block != nullptr ? new (block) DownloadHandlerDataStream(handler) : nullptr;
}

DownloadHandlerDataStream::DownloadHandlerDataStream(DownloadHandler& handler) : m_Handler(&handler)
{
    m_Handler->AddRef();
}

DownloadHandlerDataStream::~DownloadHandlerDataStream()
{
    m_Handler->Release();
}

void DownloadHandlerDataStream::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Placement new in Create calls for a destructor run by hand, and the block goes back under
    // the label it was allocated with.
    this->~DownloadHandlerDataStream();
    FreeMemory(this, kMemAudio);
}

bool DownloadHandlerDataStream::IsDone() const
{
    return m_Handler->IsDone();
}

void DownloadHandlerDataStream::Lock()
{
    m_Handler->LockData();
}

void DownloadHandlerDataStream::Unlock()
{
    m_Handler->UnlockData();
}

uint32_t DownloadHandlerDataStream::GetTotalSize() const
{
    return ClampTo32Bits(m_Handler->IsDone() ? m_Handler->GetDataLength() : m_Handler->GetCapacity());
}

const uint8_t* DownloadHandlerDataStream::GetData() const
{
    return m_Handler->GetData();
}

uint32_t DownloadHandlerDataStream::GetSize() const
{
    return ClampTo32Bits(m_Handler->GetDataLength());
}

float DownloadHandlerDataStream::GetProgress() const
{
    return m_Handler->GetProgress();
}

double DownloadHandlerDataStream::GetETA() const
{
    return m_Handler->GetRemainingTime();
}
