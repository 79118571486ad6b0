#pragma once
// Drives every libcurl transfer of the process through one multi handle in one background-worker
// job. The job exists only while transfers do: it ends, and the multi handle goes, as soon as
// nothing is running or pending; a transfer handed over while it ends starts a new one.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class CurlTransport;
typedef void CURLM;

class CurlTransferScheduler
{
public:
    CurlTransferScheduler();
    ~CurlTransferScheduler();
    CurlTransferScheduler(const CurlTransferScheduler&) = delete;
    CurlTransferScheduler& operator=(const CurlTransferScheduler&) = delete;

    /// Queues a transport whose easy handle is set up; starts the job when none runs. False when
    /// neither could be had (out of memory). Any thread.
    bool Add(CurlTransport* transport);

    /// Jobs started since creation, and whether one runs now (for tests and diagnostics). Any thread.
    uint32_t GetJobsStarted() const { return m_JobsStarted.load(std::memory_order_acquire); }
    bool IsRunning();

private:
    static void RunCurlTransfers(void* userData);
    /// Under the mutex: a new multi handle and job; false when libcurl gave no multi handle.
    bool StartJobLocked();
    /// Handles a failing result of curl_multi_perform; true when the job must end.
    bool HandleMultiError(int result, dynamic_array<CurlTransport*>& active);

    Mutex m_Mutex;
    CURLM* m_Multi = nullptr;
    dynamic_array<CurlTransport*> m_Pending;
    std::atomic<uint32_t> m_JobsStarted{0};
};

/// The process's scheduler; null before runtime initialisation and after clean-up. Any thread.
CurlTransferScheduler* GetCurlTransferScheduler();
