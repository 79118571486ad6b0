/*
 * Moves a body from the transfer thread to a main-thread receiver through a fixed ring.
 * OnReceiveData copies bytes in and advances m_Write; PumpMainThread hands them out, advances
 * m_Read and wakes a producer that flagged itself as waiting. Unbinding, an abort or a refusal
 * sets m_Done, which ends both sides. A normal Complete sets only m_CompletionDelivered, which
 * makes the next pump report the handler as finished.
 */
#include "Runtime/Web/Handlers/DownloadHandlerScript.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"

DownloadHandlerScript* DownloadHandlerScript::Create()
{
    void* block = AllocateMemory(sizeof(DownloadHandlerScript), alignof(DownloadHandlerScript), kMemWebRequest,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return nullptr;
    DownloadHandlerScript* handler = new (block) DownloadHandlerScript();
    handler->m_Ring = static_cast<uint8_t*>(AllocateMemory(kRingCapacity, 16, kMemWebRequest, kAllocateOptionReturnNullIfOutOfMemory));
    if (handler->m_Ring == nullptr)
    {
        handler->Release();
        return nullptr;
    }
    return handler;
}

DownloadHandlerScript::~DownloadHandlerScript()
{
    if (m_Pumped)
        Unbind();
    FreeMemory(m_Ring, kMemWebRequest);
}

void DownloadHandlerScript::Bind(ScriptDownloadReceiver* receiver)
{
    if (receiver == nullptr)
    {
        ReportWarning("DownloadHandlerScript::OnBindScriptingObject - bound to NULL scripting object");
        Unbind();
        return;
    }
    // Only a different receiver is told it was let go; binding the same one again sends no
    // OnUnbound.
    if (m_Receiver != nullptr && m_Receiver != receiver)
        m_Receiver->OnUnbound();
    m_Receiver = receiver;
    if (!m_Pumped)
        GetWebRequestManager()->AddScriptHandler(this);
    m_Pumped = true;
}

void DownloadHandlerScript::Unbind()
{
    // The member is cleared before the callback, so code reached from OnUnbound already sees no
    // receiver, and a nested Unbind cannot notify it twice.
    ScriptDownloadReceiver* receiver = m_Receiver;
    m_Receiver = nullptr;
    if (receiver != nullptr)
        receiver->OnUnbound();
    StopDelivery();
    if (m_Pumped)
        GetWebRequestManager()->RemoveScriptHandler(this);
    m_Pumped = false;
}

void DownloadHandlerScript::StopDelivery()
{
    // Done is set before the signal: a producer woken first would find the ring still full and go
    // back to sleep.
    m_Done.store(true, std::memory_order_seq_cst);
    m_Space.Signal();
}

void DownloadHandlerScript::OnAbort()
{
    StopDelivery();
}

uint64_t DownloadHandlerScript::OnReceiveData(const void* data, uint64_t length)
{
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t copied = 0;
    // Nothing to copy would otherwise look like a full ring and spin.
    if (length == 0)
        return IsDone() ? 0 : length;
    while (!IsDone())
    {
        const uint32_t write = m_Write.load(std::memory_order_relaxed);
        // Unsigned subtraction stays right when the counters wrap: write 10 and read 4294967290
        // give 16 unread bytes.
        const uint32_t unread = write - m_Read.load(std::memory_order_acquire);
        const uint32_t position = write & (kRingCapacity - 1);
        uint64_t count = length - copied;
        if (count > kRingCapacity - unread)
            count = kRingCapacity - unread;
        // A copy also stops at the ring's end. With write 65000, read 10000 and 2000 bytes to
        // store, 10536 are free but only 536 lie before the end, so the next pass copies the other
        // 1464 from position 0.
        if (count > kRingCapacity - position)
            count = kRingCapacity - position;
        if (count != 0)
        {
            std::memcpy(m_Ring + position, bytes + copied, static_cast<size_t>(count));
            // The release store comes after the copy, so a consumer that sees the new count also
            // sees the bytes.
            m_Write.store(write + static_cast<uint32_t>(count), std::memory_order_release);
            copied += count;
            if (copied == length)
                return length;
            continue;
        }
        // Full: sleep until the main thread made room (or the handler is done). The flag is set
        // before the ring is looked at again, so a consumer that frees room after this look sees it.
        m_ProducerWaiting.store(true, std::memory_order_seq_cst);
        if (GetUnreadBytes() == kRingCapacity && !IsDone())
            m_Space.WaitForSignal();
        // A signal left over from an earlier round only ends one wait early; the loop then
        // measures the ring again.
        m_ProducerWaiting.store(false, std::memory_order_seq_cst);
    }
    // Reached once the handler is done, even if part of this piece was already copied.
    return 0;
}

void DownloadHandlerScript::OnReceiveContentLength(uint64_t length)
{
    m_PendingContentLength.exchange(static_cast<uint32_t>(length), std::memory_order_acq_rel);
}

void DownloadHandlerScript::Complete()
{
    if (!IsDone() && m_Receiver != nullptr)
        m_Receiver->CompleteContent();
    m_CompletionDelivered.store(true, std::memory_order_release);
}

float DownloadHandlerScript::GetProgress() const
{
    if (m_Receiver == nullptr)
        return 0.0f;
    const float progress = m_Receiver->GetProgress();
    // Written as a negated comparison so that NaN also yields 0.
    if (!(progress > 0.0f))
        return 0.0f;
    return progress > 1.0f ? 1.0f : progress;
}

bool DownloadHandlerScript::PumpMainThread()
{
    if (IsDone() || m_CompletionDelivered.load(std::memory_order_acquire))
        return true;
    const auto deliverPendingLength = [this] {
        // Swapping in 0 takes the length exactly once; 0 itself means that nothing is pending.
        const uint32_t length = m_PendingContentLength.exchange(0, std::memory_order_acq_rel);
        return length == 0 || m_Receiver == nullptr || m_Receiver->ReceiveContentLength(length);
    };
    if (!deliverPendingLength())
    {
        StopDelivery();
        return true;
    }
    const uint32_t limit = m_Receiver != nullptr ? m_Receiver->GetChunkLimit() : 0;
    while (GetUnreadBytes() != 0)
    {
        // The transfer thread announces the length before it writes the first bytes, so bytes seen
        // here follow a length the look above may have come too early for: it goes first.
        if (!deliverPendingLength())
        {
            StopDelivery();
            return true;
        }
        const uint32_t read = m_Read.load(std::memory_order_relaxed);
        const uint32_t position = read & (kRingCapacity - 1);
        // With 30000 unread bytes at position 60000 and a limit of 10000, the first piece is 5536
        // bytes, up to the ring's end, and the next is 10000 from position 0.
        uint32_t count = GetUnreadBytes();
        if (limit != 0 && count > limit)
            count = limit;
        if (count > kRingCapacity - position)
            count = kRingCapacity - position;
        // The receiver reads the bytes in place; the producer cannot overwrite them before the read
        // counter moves past them.
        const bool accepted = m_Receiver == nullptr || m_Receiver->ReceiveData(m_Ring + position, count);
        // The counter moves before the flag is read. In the other order the producer could raise
        // the flag and find the ring full in between, then sleep with no signal coming.
        m_Read.store(read + count, std::memory_order_seq_cst);
        if (m_ProducerWaiting.load(std::memory_order_seq_cst))
            m_Space.Signal();
        // A refused piece has left the ring but is not counted as received.
        if (!accepted)
        {
            StopDelivery();
            return true;
        }
        AddBytesReceived(count);
    }
    return false;
}
