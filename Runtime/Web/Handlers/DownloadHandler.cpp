/*
 * Carries the state download handlers share: the reference count that ends their life, the start
 * time, and the byte count behind progress and remaining time. OnStart must run before
 * GetRemainingTime, which measures its rate from the stored time.
 */
#include "Runtime/Web/Handlers/DownloadHandler.h"

#include <limits>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Memory/Allocation.h"

DownloadHandler::DownloadHandler() : m_ContentType(kMemWebRequest) {}

DownloadHandler::~DownloadHandler()
{
    if (m_ScriptingHandle.HasHandle())
        ReleaseScriptingGCHandle(m_ScriptingHandle);
}

void DownloadHandler::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Handlers are built by placement new in a kMemWebRequest block, so the virtual destructor is
    // run by hand and the block freed under the same label.
    this->~DownloadHandler();
    FreeMemory(this, kMemWebRequest);
}

int32_t DownloadHandler::OnStart()
{
    m_StartTime = GetTimeSinceStartup();
    return 0;
}

double DownloadHandler::GetRemainingTime() const
{
    const uint64_t received = GetBytesReceived();
    const int64_t remaining = static_cast<int64_t>(GetDataLength()) - static_cast<int64_t>(received & 0xFFFFFFFFu);
    if (remaining <= 0)
        return 0.0;
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    double elapsed = GetTimeSinceStartup() - m_StartTime;
    // The floor tames early rates: 1000 bytes after 0.02 s count as 10000 per second, not 50000.
    if (elapsed < 0.1)
        elapsed = 0.1;
    const double rate = static_cast<double>(received) / elapsed;
    return static_cast<double>(remaining) / rate;
}

float DownloadHandler::ProgressOf(uint64_t expected) const
{
    if (m_Done.load(std::memory_order_acquire))
        return 1.0f;
    if (expected == 0)
        return 0.0f;
    const double ratio = static_cast<double>(GetBytesReceived()) / static_cast<double>(expected);
    return ratio >= 1.0 ? 1.0f : static_cast<float>(ratio);
}
