#include "Runtime/Cloud/Archive/ArchivedSession.h"

#include <atomic>

#include "Runtime/Cloud/Scheduling/CloudWallClock.h"
#include "Runtime/Memory/Text/NumberParsing.h"

namespace
{
constexpr uint64_t kIdSecondsFactor = 100000;
std::atomic<uint16_t> s_IdCounter{0};
}

uint64_t ComposeArchivedSessionId(uint32_t seconds, uint16_t counter)
{
    return static_cast<uint64_t>(seconds) * kIdSecondsFactor + counter;
}

void SplitArchivedSessionId(uint64_t id, uint32_t& seconds, uint16_t& counter)
{
    seconds = static_cast<uint32_t>(id / kIdSecondsFactor);
    counter = static_cast<uint16_t>(id % kIdSecondsFactor);
}

void ParseArchivedSessionId(const char* text, uint32_t& seconds, uint16_t& counter)
{
    SplitArchivedSessionId(StringToUInt64(text), seconds, counter);
}

void ArchivedSession::Reset()
{
    m_FolderName = core::string();
    m_HeaderText.resize(0);
    m_ProtocolSelector.resize(0);
    m_Events.Clear();
    m_InUse = 0;
    m_EventsDirty = 0;
    m_HeaderDirty = 0;
    m_HeldByDispatcher = 0;
    m_DispatchScheduled = 0;
    m_ScheduleElapsed = 0;
    m_Id = 0;
    m_CreatedSeconds = 0;
    m_Counter = 0;
}

bool ArchivedSession::AddEvent(EventLine& line)
{
    m_Events.AppendShared(line);
    if (m_Id == 0)
        AssignId();
    m_EventsDirty = 1;
    return true;
}

void ArchivedSession::RemoveFirstEvents(size_t count)
{
    if (m_Events.empty())
        return;
    m_Events.RemoveFirst(count);
    m_EventsDirty = 1;
}

void ArchivedSession::AssignId()
{
    m_CreatedSeconds = static_cast<uint32_t>(GetCloudWallClockMilliseconds() / 1000);
    m_Counter = s_IdCounter.fetch_add(1, std::memory_order_relaxed);
    m_Id = ComposeArchivedSessionId(m_CreatedSeconds, m_Counter);
}
