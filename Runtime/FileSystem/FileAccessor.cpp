#include "Runtime/FileSystem/FileAccessor.h"

#include "Runtime/FileSystem/FileContentHandler.h"

FileAccessor::FileAccessor() : m_IsOpen(false)
{
}

FileAccessor::~FileAccessor()
{
    if (m_IsOpen && m_Entry.GetContentHandler() != nullptr)
        m_Entry.GetContentHandler()->Close(m_Entry);
}

bool FileAccessor::Open(const FileEntry& entry, int32_t accessMode, uint32_t options)
{
    // Reopening must not leak the stream or source of the file open before.
    if (m_IsOpen && m_Entry.GetContentHandler() != nullptr)
        m_Entry.GetContentHandler()->Close(m_Entry);
    m_Entry = entry;
    m_Entry.SetOpenFile(nullptr);
    m_IsOpen = true;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->Open(m_Entry, accessMode, options);
}

bool FileAccessor::OpenPath(const char* path, int32_t accessMode, uint32_t options)
{
    const FileEntry entry(path);
    return Open(entry, accessMode, options);
}

bool FileAccessor::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->Read(m_Entry, size, buffer, bytesRead);
}

bool FileAccessor::ReadAt(uint64_t offset, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->ReadAt(m_Entry, offset, size, buffer, bytesRead);
}

bool FileAccessor::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->Write(m_Entry, size, data, bytesWritten);
}

bool FileAccessor::WriteAt(uint64_t offset, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->WriteAt(m_Entry, offset, size, data, bytesWritten);
}

bool FileAccessor::Seek(int64_t offset, int32_t origin)
{
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->Seek(m_Entry, offset, origin);
}

uint64_t FileAccessor::Position()
{
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr ? content->Position(m_Entry) : 0;
}

bool FileAccessor::SetLength(uint64_t length)
{
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->SetLength(m_Entry, length);
}

uint64_t FileAccessor::Size()
{
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr ? content->Size(m_Entry) : 0;
}

bool FileAccessor::Close()
{
    if (!m_IsOpen)
        return true;
    FileContentHandler* content = m_Entry.GetContentHandler();
    return content != nullptr && content->Close(m_Entry);
}

void FileAccessor::TakeLockedEntry(const FileEntry& entry)
{
    m_Entry = entry;
    m_Entry.SetOpenFile(entry.GetOpenFile());
}
