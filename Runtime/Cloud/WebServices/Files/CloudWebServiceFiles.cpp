// A cloud service's files: whole-file reads and writes in its data folder, reads on its scheduler,
// and the queue of downloads with entity tags, one in flight at a time.
#include "Runtime/Cloud/WebServices/CloudWebService.h"

#include <atomic>
#include <new>

#include "Runtime/Cloud/WebServices/Files/CloudFileDownload.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Paths/PathNames.h"

namespace
{
struct CloudReadFileJob
{
    core::string fileName;
    CloudWebService* service;
    std::atomic<int32_t> referenceCount{1};
};
} // namespace

bool CloudWebService::ReadFile(const core::string& fileName, core::string& text)
{
    if (!IsInitialized())
        return false;
    const core::string path = AppendPathName(m_DataFolder, fileName);
    FileEntry entry(path.c_str());
    FileAccessor file;
    if (!file.Open(entry, kFileAccessRead, 0))
        return false;
    const uint64_t size = file.Size();
    bool read = false;
    if (size > kMaxFileBytes)
    {
        // The files are the service's own, but a disk can hold anything: a bounded read only.
        if (!m_OversizedFileLogged)
        {
            m_OversizedFileLogged = true;
            core::string message("Cloud file '");
            message += path;
            message += "' is larger than 1 MiB and is not read.";
            ReportWarning(message.c_str());
        }
    }
    else if (size != 0)
    {
        text.resize(static_cast<size_t>(size));
        uint64_t bytesRead = 0;
        read = file.Read(size, text.data(), bytesRead) && bytesRead == size;
        if (!read)
            text.resize(static_cast<size_t>(bytesRead));
    }
    file.Close();
    return read;
}

void CloudWebService::ReadFileJob(void* userData)
{
    CloudReadFileJob* job = static_cast<CloudReadFileJob*>(userData);
    CloudWebService& service = *job->service;
    core::string text;
    if (service.IsInitialized())
    {
        const bool success = service.ReadFile(job->fileName, text);
        MutexAutoLock lock(service.m_ListenerMutex);
        if (service.m_Listener != nullptr)
            service.m_Listener->OnFileRead(job->fileName, text, success);
    }
    if (job->referenceCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        job->~CloudReadFileJob();
        FreeMemory(job, kMemCloudService);
    }
}

bool CloudWebService::ReadFileAsync(const core::string& fileName)
{
    if (!IsInitialized())
        return false;
    void* block = AllocateMemory(sizeof(CloudReadFileJob), alignof(CloudReadFileJob), kMemCloudService);
    CloudReadFileJob* job = new (block) CloudReadFileJob();
    job->fileName = fileName;
    job->service = this;
    if (!m_Scheduler.ScheduleJob(&ReadFileJob, job))
    {
        job->~CloudReadFileJob();
        FreeMemory(job, kMemCloudService);
        return false;
    }
    return true;
}

bool CloudWebService::WriteFile(const core::string& fileName, const void* data, uint64_t length)
{
    if (!IsInitialized())
        return false;
    CloudFileSink sink(nullptr);
    if (!sink.Prepare(AppendPathName(m_DataFolder, fileName)))
        return false;
    return sink.Write(data, length) == length;
}

bool CloudWebService::DownloadFile(const core::string& fileName, const core::string& url, const CloudRequestHeaderList& headers,
    const core::string& body)
{
    if (!IsInitialized())
        return false;
    CloudFileDownload* download = CloudFileDownload::Create(fileName, AppendPathName(m_DataFolder, fileName), url);
    if (download == nullptr)
        return false;
    for (const WebRequestHeader& header : headers)
        download->GetRequest().SetRequestHeader(header.m_Name.c_str(), header.m_Value.c_str());
    download->SetBody(body);
    MutexAutoLock lock(m_DownloadMutex);
    m_PendingDownloads.push_back(download);
    if (m_PendingDownloads.size() == 1)
        download->Start();
    return true;
}

void CloudWebService::ProcessDownloads()
{
    CloudFileDownload* finished = nullptr;
    {
        MutexAutoLock lock(m_DownloadMutex);
        if (m_PendingDownloads.empty() || !m_PendingDownloads[0]->IsDone())
            return;
        finished = m_PendingDownloads[0];
    }
    // Still the front while the listener hears of it: a download it queues waits its turn.
    finished->Conclude();
    {
        MutexAutoLock lock(m_ListenerMutex);
        if (m_Listener != nullptr)
            m_Listener->OnDownloadComplete(finished->GetFileName(), finished->GetEntityTag(), finished->HasChanged(),
                finished->GetRequest().GetResponseCode());
    }
    MutexAutoLock lock(m_DownloadMutex);
    for (size_t i = 1; i < m_PendingDownloads.size(); ++i)
        m_PendingDownloads[i - 1] = m_PendingDownloads[i];
    m_PendingDownloads.pop_back();
    CloudFileDownload::Destroy(finished);
    if (!m_PendingDownloads.empty())
        m_PendingDownloads[0]->Start();
}

size_t CloudWebService::GetPendingDownloadCount()
{
    MutexAutoLock lock(m_DownloadMutex);
    return m_PendingDownloads.size();
}
