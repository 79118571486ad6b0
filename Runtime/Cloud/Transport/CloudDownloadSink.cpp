#include "Runtime/Cloud/Transport/CloudDownloadSink.h"

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Memory/Paths/PathNames.h"

uint64_t CloudDownloadSink::Write(const void* /*data*/, uint64_t size)
{
    return size;
}

void CloudDownloadSink::Reset()
{
    m_Failed.store(false, std::memory_order_release);
    m_Done.store(false, std::memory_order_release);
}

void CloudDownloadSink::Finish(bool failed)
{
    // Failed first: a poller that sees done sees the outcome with it.
    m_Failed.store(failed, std::memory_order_release);
    m_Done.store(true, std::memory_order_release);
    if (m_Owner != nullptr)
        m_Owner->OnSinkFinished(*this);
}

CloudFileSink::~CloudFileSink()
{
    CloseFile();
}

void CloudFileSink::CloseFile()
{
    if (m_Prepared && m_File.IsOpen())
        m_File.Close();
}

bool CloudFileSink::Prepare(const core::string& path)
{
    CloseFile();
    m_Open = false;
    m_OpenFailed = false;
    m_BytesWritten = 0;
    m_Path = path;
    const core::string folder = DeleteLastPathNameComponent(path);
    if (!folder.empty() && !GetFileSystem()->CreateDirectoryRecursive(folder.c_str()))
        return false;
    if (!GetFileSystem()->EnsureFileExists(path.c_str()))
        return false;
    m_Prepared = true;
    return true;
}

uint64_t CloudFileSink::Write(const void* data, uint64_t size)
{
    if (m_OpenFailed)
        return 0;
    if (!m_Open)
    {
        m_Entry.SetPath(m_Path.c_str());
        m_Entry.SetFileFlags(10, 10);
        m_Open = m_File.Open(m_Entry, kFileAccessWrite, 1);
        if (!m_Open)
        {
            m_OpenFailed = true;
            return 0;
        }
    }
    uint64_t written = 0;
    m_File.Write(size, data, written);
    m_BytesWritten += written;
    return written;
}

void CloudFileSink::OnComplete()
{
    CloseFile();
    CloudDownloadSink::OnComplete();
}

void CloudFileSink::OnFailed()
{
    CloseFile();
    CloudDownloadSink::OnFailed();
}
