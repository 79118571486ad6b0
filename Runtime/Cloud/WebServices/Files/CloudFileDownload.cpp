#include "Runtime/Cloud/WebServices/Files/CloudFileDownload.h"

#include <cstdio>
#include <new>

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Allocation.h"

CloudFileDownload* CloudFileDownload::Create(const core::string& fileName, const core::string& path, const core::string& url)
{
    void* block = AllocateMemory(sizeof(CloudFileDownload), alignof(CloudFileDownload), kMemCloudService);
    CloudFileDownload* download = new (block) CloudFileDownload();
    download->m_Request.SetUrl(url);
    download->m_Request.SetDownloadSink(download);
    download->m_FileName = fileName;
    download->m_FinalPath = path;
    core::string temporary(path);
    temporary += ".tmp";
    if (!download->Prepare(temporary))
    {
        Destroy(download);
        return nullptr;
    }
    return download;
}

void CloudFileDownload::Destroy(CloudFileDownload* download)
{
    if (download == nullptr)
        return;
    download->m_Request.Release();
    download->~CloudFileDownload();
    FreeMemory(download, kMemCloudService);
}

uint64_t CloudFileDownload::Write(const void* data, uint64_t size)
{
    if (m_Oversized || GetBytesWritten() + size > kMaxBytes)
    {
        m_Oversized = true;
        return 0;
    }
    return CloudFileSink::Write(data, size);
}

void CloudFileDownload::Start()
{
    bool notStarted;
    if (!m_Body.empty())
    {
        m_Request.SetUploadData(m_Body.c_str(), m_Body.size());
        notStarted = m_Request.SendPost();
    }
    else
        notStarted = m_Request.SendGet();
    // Nothing would ever report it done, and every later download would wait behind it.
    if (notStarted)
        OnFailed();
}

bool CloudFileDownload::Conclude()
{
    m_Changed = true;
    if (const core::string* tag = m_Request.GetResponseHeader("ETag"))
    {
        m_EntityTag = *tag;
        if (const core::string* sent = m_Request.GetRequestHeader("If-None-Match"))
            m_Changed = *sent != *tag;
    }
    const uint32_t code = m_Request.GetResponseCode();
    const uint64_t announced = GetContentLength();
    const bool complete = !HasFailed() && !m_Oversized && code >= 200 && code <= 299 &&
        (announced == 0 || announced == GetBytesWritten());
    const core::string temporary = GetPath();
    if (complete && std::rename(temporary.c_str(), m_FinalPath.c_str()) == 0)
        return true;
    GetFileSystem()->DeletePathIfExists(temporary.c_str(), false);
    return false;
}
