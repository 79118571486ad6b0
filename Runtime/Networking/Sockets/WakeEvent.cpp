#include "Runtime/Networking/Sockets/WakeEvent.h"

#include <cerrno>
#include <cstring>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Memory/Text/FormatString.h"

namespace
{
void ReportSemaphoreFailure(const char* action)
{
    const int error = errno;
    ReportLogEntry(FormatString("Failed to %s a semaphore (%s)\n", action, strerror(error)).c_str(), 0, "", 0, kLogModeError);
}
}

WakeEvent::WakeEvent()
{
    m_Open = sem_init(&m_Semaphore, 0, 0) == 0;
    if (!m_Open)
        ReportSemaphoreFailure("open");
}

WakeEvent::~WakeEvent()
{
    if (m_Open && sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("destroy");
}

void WakeEvent::Post()
{
    if (m_Open && sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to");
}

void WakeEvent::Wake()
{
    if (!m_NoWaiter.load())
        Post();
}

void WakeEvent::WakeAll()
{
    m_NoWaiter.store(true);
    Post();
}

void WakeEvent::Reset()
{
    // Posts left from earlier wake-ups are taken back, so that the sleep below waits for a new
    // one. Draining has the effect of making the semaphore afresh without destroying one that a
    // producer may be posting to at that moment.
    if (!m_Open)
        return;
    while (sem_trywait(&m_Semaphore) == 0)
    {
    }
}

void WakeEvent::Sleep()
{
    if (!m_Open)
        return;
    while (sem_wait(&m_Semaphore) != 0)
    {
        if (errno != EINTR)
        {
            ReportSemaphoreFailure("wait on");
            return;
        }
    }
}
