#include "Runtime/Web/Transport/CurlTransferScheduler.h"

#include <curl/curl.h>

#include "Runtime/Core/Jobs/BackgroundWorker.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Web/Requests/WebRequestError.h"
#include "Runtime/Web/Transport/CurlResult.h"
#include "Runtime/Web/Transport/CurlTransport.h"

namespace
{
LazyGlobalObjectSlot g_CurlTransferSchedulerSlot = {nullptr, kMemWebRequest, 16, "CurlTransferScheduler"};
RegisterLazyGlobalObject<CurlTransferScheduler> g_CurlTransferSchedulerRegistration(g_CurlTransferSchedulerSlot);

constexpr int kCurlMultiWaitMilliseconds = 10;

CurlTransport* TakeActiveTransport(dynamic_array<CurlTransport*>& active, CURL* easy)
{
    for (size_t i = 0; i < active.size(); ++i)
    {
        CurlTransport* transport = active[i];
        if (transport->GetEasyHandle() != easy)
            continue;
        active[i] = active.back();
        active.pop_back();
        return transport;
    }
    return nullptr;
}
} // namespace

CurlTransferScheduler* GetCurlTransferScheduler()
{
    return GetLazyGlobalObject<CurlTransferScheduler>(g_CurlTransferSchedulerSlot);
}

CurlTransferScheduler::CurlTransferScheduler() : m_Pending(kMemWebRequest) {}

CurlTransferScheduler::~CurlTransferScheduler() = default;

bool CurlTransferScheduler::Add(CurlTransport* transport)
{
    MutexAutoLock lock(m_Mutex);
    if (!m_Pending.push_back(transport))
        return false;
    if (m_Multi != nullptr || StartJobLocked())
        return true;
    m_Pending.pop_back();
    return false;
}

bool CurlTransferScheduler::IsRunning()
{
    MutexAutoLock lock(m_Mutex);
    return m_Multi != nullptr;
}

bool CurlTransferScheduler::StartJobLocked()
{
    m_Multi = curl_multi_init();
    if (m_Multi == nullptr)
        return false;
    m_JobsStarted.fetch_add(1, std::memory_order_acq_rel);
    GetBackgroundWorker()->ScheduleJobDepends(&RunCurlTransfers, this, JobFence());
    return true;
}

bool CurlTransferScheduler::HandleMultiError(int result, dynamic_array<CurlTransport*>& active)
{
    int32_t error = kWebErrorUnknown;
    bool cleanUp = true;
    switch (result)
    {
        case CURLM_BAD_HANDLE:
            ReportError("Downloads failed. Please report a bug to Quelt.");
            cleanUp = false;
            break;
        case CURLM_BAD_EASY_HANDLE:
            ReportError("Download failed (bad easy handle). Please report a bug to Quelt.");
            return false;
        case CURLM_OUT_OF_MEMORY:
            error = kWebErrorOutOfMemory;
            break;
        case CURLM_INTERNAL_ERROR:
            ReportError("Downloads failed. Internal libcurl error.");
            break;
        default:
            if (result >= 5 && result <= 7)
                ReportError("Downloads failed. Please report a bug to Quelt.");
            else
                ReportError(FormatString("Downloads failed. Unknown CURLMcode: %d.\n", result).c_str());
            break;
    }
    dynamic_array<CurlTransport*> failed(active, kMemWebRequest);
    active.clear();
    for (CurlTransport* transport : failed)
    {
        if (cleanUp)
            curl_multi_remove_handle(m_Multi, transport->GetEasyHandle());
        transport->OnTransferDone(error);
    }
    // Transfers handed over meanwhile go on in a new job; when none can be had they fail, outside
    // the lock, since their completion takes their request's step lock.
    dynamic_array<CurlTransport*> unstarted(kMemWebRequest);
    {
        MutexAutoLock lock(m_Mutex);
        if (cleanUp)
            curl_multi_cleanup(m_Multi);
        m_Multi = nullptr;
        if (!m_Pending.empty() && !StartJobLocked())
            unstarted.swap(m_Pending);
    }
    for (CurlTransport* transport : unstarted)
        transport->OnTransferDone(kWebErrorOutOfMemory);
    return true;
}

void CurlTransferScheduler::RunCurlTransfers(void* userData)
{
    CurlTransferScheduler& scheduler = *static_cast<CurlTransferScheduler*>(userData);
    CURLM* multi = nullptr;
    {
        MutexAutoLock lock(scheduler.m_Mutex);
        multi = scheduler.m_Multi;
    }
    for (;;)
    {
        dynamic_array<CurlTransport*> active(kMemWebRequest);
        int running = 0;
        for (;;)
        {
            {
                MutexAutoLock lock(scheduler.m_Mutex);
                for (CurlTransport* transport : scheduler.m_Pending)
                {
                    active.push_back(transport);
                    curl_multi_add_handle(multi, transport->GetEasyHandle());
                }
                dynamic_array<CurlTransport*> emptied(kMemWebRequest);
                scheduler.m_Pending.swap(emptied);
            }
            const CURLMcode result = curl_multi_perform(multi, &running);
            if (result != CURLM_OK && result != CURLM_CALL_MULTI_PERFORM)
            {
                if (scheduler.HandleMultiError(result, active))
                    return;
            }
            if (static_cast<size_t>(running) < active.size())
            {
                int left = 0;
                while (CURLMsg* message = curl_multi_info_read(multi, &left))
                {
                    if (message->msg != CURLMSG_DONE)
                        continue;
                    CURL* easy = message->easy_handle;
                    const int32_t error = MapCurlResult(static_cast<int32_t>(message->data.result));
                    curl_multi_remove_handle(multi, easy);
                    if (CurlTransport* transport = TakeActiveTransport(active, easy))
                        transport->OnTransferDone(error);
                }
            }
            if (result == CURLM_CALL_MULTI_PERFORM)
            {
                if (running > 0)
                    continue;
            }
            else if (running > 0)
            {
                curl_multi_wait(multi, nullptr, 0, kCurlMultiWaitMilliseconds, nullptr);
                continue;
            }
            // Nothing runs: new transfers may have been handed over since the last look.
            MutexAutoLock lock(scheduler.m_Mutex);
            if (!scheduler.m_Pending.empty())
                continue;
            break;
        }
        MutexAutoLock lock(scheduler.m_Mutex);
        if (scheduler.m_Pending.empty())
        {
            curl_multi_cleanup(multi);
            scheduler.m_Multi = nullptr;
            return;
        }
    }
}
