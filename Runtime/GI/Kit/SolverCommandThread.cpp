#include "Runtime/GI/Kit/SolverCommandThread.h"

#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"

namespace Enlighten
{
namespace
{
constexpr uint32_t kCommandAlignment = 16;

// A command's header in the ring; its payload follows as an item of its own. A null function is
// the thread's quit record.
struct alignas(16) CommandRecord
{
    SolverCommandThread::CommandFunction m_Function;
    uint32_t m_Size;
};

void SignalFlushDone(void*, const void* payload, uint32_t)
{
    Semaphore* done = nullptr;
    std::memcpy(&done, payload, sizeof(done));
    done->Signal();
}
} // namespace

SolverCommandThread::SolverCommandThread(void* context)
    : m_Context(context), m_Ring(BlockingRingBuffer::kModeBlockingRing, 0, kMemGI)
{
    m_Thread.SetName("EnlightenWorker");
}

SolverCommandThread::~SolverCommandThread()
{
    Stop();
}

bool SolverCommandThread::Start()
{
    if (m_Threaded)
        return true;
    // Without the ring's memory the commands keep running at once.
    m_Ring.Create(BlockingRingBuffer::kModeBlockingRing, kRingBytes);
    if (m_Ring.GetHalfCapacity() < kRingBytes / 2)
        return false;
    m_Threaded = m_Thread.Run(&SolverCommandThread::ThreadEntry, this);
    return m_Threaded;
}

void SolverCommandThread::Stop()
{
    if (!m_Threaded)
        return;
    EnqueueRecord(nullptr, nullptr, 0);
    m_Thread.WaitForExit(false);
    m_Threaded = false;
}

bool SolverCommandThread::Enqueue(CommandFunction function, const void* payload, uint32_t size)
{
    if (function == nullptr || (size > 0 && payload == nullptr))
        return false;
    if (size > kMaxPayloadBytes)
    {
        ReportError("SolverCommandThread::Enqueue: a command's payload is larger than the command ring allows.");
        return false;
    }
    if (!m_Threaded)
    {
        function(m_Context, payload, size);
        return true;
    }
    EnqueueRecord(function, payload, size);
    return true;
}

void SolverCommandThread::Flush()
{
    if (!m_Threaded)
        return;
    Semaphore* done = &m_FlushDone;
    EnqueueRecord(&SignalFlushDone, &done, sizeof(done));
    m_FlushDone.WaitForSignal();
}

void* SolverCommandThread::ReserveCommand(CommandFunction function, uint32_t size)
{
    CommandRecord* record = static_cast<CommandRecord*>(m_Ring.GetWriteDataPointer(sizeof(CommandRecord), kCommandAlignment));
    record->m_Function = function;
    record->m_Size = size;
    return m_Ring.GetWriteDataPointer(size, kCommandAlignment);
}

void SolverCommandThread::CommitCommand()
{
    m_Ring.SubmitData();
}

void SolverCommandThread::EnqueueRecord(CommandFunction function, const void* payload, uint32_t size)
{
    CommandRecord* record = static_cast<CommandRecord*>(m_Ring.GetWriteDataPointer(sizeof(CommandRecord), kCommandAlignment));
    record->m_Function = function;
    record->m_Size = size;
    if (size > 0)
        std::memcpy(m_Ring.GetWriteDataPointer(size, kCommandAlignment), payload, size);
    m_Ring.SubmitData();
}

void* SolverCommandThread::ThreadEntry(void* self)
{
    static_cast<SolverCommandThread*>(self)->RunCommands();
    return nullptr;
}

void SolverCommandThread::RunCommands()
{
    for (;;)
    {
        const CommandRecord* record =
            static_cast<const CommandRecord*>(m_Ring.GetReadDataPointer(sizeof(CommandRecord), kCommandAlignment));
        const CommandFunction function = record->m_Function;
        const uint32_t size = record->m_Size;
        if (function == nullptr)
        {
            m_Ring.ReleaseReadData();
            return;
        }
        const void* payload = size > 0 ? m_Ring.GetReadDataPointer(size, kCommandAlignment) : nullptr;
        function(m_Context, payload, size);
        m_Ring.ReleaseReadData();
    }
}
} // namespace Enlighten
