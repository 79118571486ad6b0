/*
 * Passes the web layer's callbacks on to a borrowed sink, while keeping its own byte count and
 * announced length for the progress. Each callback checks the detached flag first, and the two
 * ways to end compete for one atomic flag, so the sink hears of completion or of failure, not
 * both. With a null sink the bytes are still counted.
 */
#include "Runtime/Cloud/Transport/DownloadHandlerSink.h"

#include <new>

#include "Runtime/Cloud/Transport/CloudDownloadSink.h"
#include "Runtime/Memory/Allocation.h"

DownloadHandlerSink* DownloadHandlerSink::Create(CloudDownloadSink* sink)
{
    void* block =
        AllocateMemory(sizeof(DownloadHandlerSink), alignof(DownloadHandlerSink), kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory);
    return block != nullptr ? new (block) DownloadHandlerSink(sink) : nullptr;
}

uint64_t DownloadHandlerSink::OnReceiveData(const void* data, uint64_t length)
{
    if (IsDetached())
        return 0;
    AddBytesReceived(length);
    if (m_Sink != nullptr)
        m_Sink->Write(data, length);
    return length;
}

void DownloadHandlerSink::OnReceiveContentLength(uint64_t length)
{
    if (IsDetached())
        return;
    m_ContentLength.store(length, std::memory_order_relaxed);
    if (m_Sink != nullptr)
        m_Sink->SetContentLength(length);
}

bool DownloadHandlerSink::ClaimEnd()
{
    if (IsDetached())
        return false;
    bool expected = false;
    // Only the caller that turns false into true wins, so a Complete and an OnAbort on two threads
    // cannot both pass.
    return m_Ended.compare_exchange_strong(expected, true, std::memory_order_acq_rel);
}

void DownloadHandlerSink::Complete()
{
    if (!ClaimEnd())
        return;
    SetDone();
    if (m_Sink != nullptr)
        m_Sink->OnComplete();
}

void DownloadHandlerSink::OnAbort()
{
    if (!ClaimEnd())
        return;
    if (m_Sink != nullptr)
        m_Sink->OnFailed();
}

float DownloadHandlerSink::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    const uint64_t expected = m_ContentLength.load(std::memory_order_relaxed);
    // Zero stands for no announced length and must not become the divisor. With 8 announced and 4
    // received the result below is 4 / 8 = 0.5.
    if (expected == 0)
        return 0.5f;
    return static_cast<float>(GetBytesReceived()) / static_cast<float>(expected);
}
