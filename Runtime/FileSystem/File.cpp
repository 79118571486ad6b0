#include "Runtime/FileSystem/File.h"

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileContentHandler.h"
#include "Runtime/FileSystem/FileOperations.h"
#include "Runtime/FileSystem/FileSystemObjects.h"
#include "Runtime/Memory/Containers/String.h"

namespace
{
constexpr int kFileOpenAttempts = 5;
constexpr double kFileOpenRetryDelaySeconds = 0.2;
}

File::File() : m_Entry(nullptr), m_Accessor(nullptr), m_Position(0)
{
}

File::~File()
{
    Close();
}

bool File::Open(const core::string& path, int32_t accessMode, uint32_t options)
{
    const FileEntry entry(PathToAbsolutePath(path).c_str());
    return Open(entry, accessMode, options);
}

bool File::Open(const FileEntry& entry, int32_t accessMode, uint32_t options)
{
    if (m_Entry != nullptr)
    {
        m_Entry->Release();
        DeleteFileSystemObject(m_Entry, kMemResource);
        m_Entry = nullptr;
    }
    if (m_Accessor != nullptr)
    {
        m_Accessor->Close();
        DeleteFileSystemObject(m_Accessor, kMemResource);
        m_Accessor = nullptr;
    }
    m_Position = 0;
    m_Entry = NewFileSystemObject<FileEntry>(kMemResource, entry);
    m_Accessor = NewFileSystemObject<FileAccessor>(kMemResource);
    if (m_Entry == nullptr || m_Accessor == nullptr)
    {
        Close();
        return false;
    }
    const int attempts = (options & kFileOpenRetry) != 0 ? kFileOpenAttempts : 1;
    bool opened = m_Accessor->Open(*m_Entry, accessMode, 0);
    for (int attempt = 1; !opened && attempt < attempts; ++attempt)
    {
        Thread::Sleep(kFileOpenRetryDelaySeconds);
        opened = m_Accessor->Open(*m_Entry, accessMode, 0);
    }
    if (!opened)
    {
        Close();
        return false;
    }
    return true;
}

uint64_t File::Read(uint64_t position, void* buffer, uint64_t size)
{
    uint64_t bytesRead = 0;
    m_Accessor->ReadAt(position, size, buffer, bytesRead);
    m_Position = position + bytesRead;
    return bytesRead;
}

uint64_t File::Read(void* buffer, uint64_t size)
{
    uint64_t bytesRead = 0;
    m_Accessor->Read(size, buffer, bytesRead);
    m_Position += bytesRead;
    return bytesRead;
}

bool File::Write(const void* data, uint64_t size)
{
    uint64_t bytesWritten = 0;
    const bool ok = m_Accessor->Write(size, data, bytesWritten);
    m_Position += bytesWritten;
    return ok && bytesWritten == size;
}

bool File::Write(uint64_t position, const void* data, uint64_t size)
{
    uint64_t bytesWritten = 0;
    const bool ok = m_Accessor->WriteAt(position, size, data, bytesWritten);
    m_Position = position + bytesWritten;
    return ok && bytesWritten == size;
}

bool File::Close()
{
    bool result = true;
    if (m_Accessor != nullptr)
    {
        result = m_Accessor->Close();
        if (!result)
        {
            const core::string message = core::string("Closing file ") + (m_Entry != nullptr ? m_Entry->GetPath() : "");
            ReportFixedPlace(message.c_str(), kLogModeError);
        }
    }
    if (m_Entry != nullptr)
    {
        // A lock taken through the entry keeps its own open file; it must not outlive the handle.
        if (m_Entry->GetOpenFile() != nullptr && m_Entry->GetContentHandler() != nullptr)
            m_Entry->GetContentHandler()->Close(*m_Entry);
        m_Entry->Release();
    }
    DeleteFileSystemObject(m_Entry, kMemResource);
    DeleteFileSystemObject(m_Accessor, kMemResource);
    m_Entry = nullptr;
    m_Accessor = nullptr;
    return result;
}

bool File::Lock(int32_t lockMode)
{
    return m_Entry->Lock(lockMode, nullptr);
}

uint64_t File::GetFileLength()
{
    return m_Entry->Size();
}

bool File::SetFileLength(uint64_t length)
{
    return m_Accessor->SetLength(length);
}

bool File::IsOpen() const
{
    return m_Entry != nullptr && m_Accessor != nullptr;
}
