/*
 * Collects bytes in one buffer and writes them out at a running file offset: Put calls Flush when
 * the buffer is full, and Finish calls it for the rest before closing the file. A short write or a
 * failed close goes through Fail, which sets a flag that is not cleared again, so Finish answers
 * for the whole text and not just for the last write.
 */
#include "Runtime/Json/Streams/JsonFileWriteStream.h"

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"

JsonFileWriteStream::JsonFileWriteStream(const char* path, MemLabelIdentifier bufferLabel)
    : m_BufferLabel(bufferLabel), m_Path(path != nullptr ? path : "")
{
    m_Buffer = static_cast<char*>(
        AllocateMemory(kBufferSize, 16, m_BufferLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Buffer == nullptr || path == nullptr)
        return;
    m_Current = m_Buffer;
    m_End = m_Buffer + kBufferSize;
    m_Open = m_File.OpenPath(path, kFileAccessWrite, 0);
}

JsonFileWriteStream::~JsonFileWriteStream()
{
    if (m_Open && !m_Finished)
        Finish();
    FreeMemory(m_Buffer, m_BufferLabel);
}

void JsonFileWriteStream::Flush()
{
    if (!m_Open || m_Current == m_Buffer)
        return;
    const uint64_t size = static_cast<uint64_t>(m_Current - m_Buffer);
    uint64_t written = 0;
    if (!m_File.WriteAt(m_FileOffset, size, m_Buffer, written) || written != size)
        Fail();
    // Moves on after a failed write too: the buffer must be empty on return, or the Put that
    // called would store past m_End.
    m_FileOffset += size;
    m_Current = m_Buffer;
}

bool JsonFileWriteStream::Finish()
{
    if (m_Finished)
        return !m_Failed;
    if (!m_Open)
        return false;
    Flush();
    m_Finished = true;
    // Bytes the file system buffered and then refuses show only when the file is closed.
    if (!m_File.Close())
        Fail();
    m_Open = false;
    return !m_Failed;
}

void JsonFileWriteStream::Fail()
{
    if (!m_Failed)
    {
        core::string message("Could not write the JSON text to '");
        message += m_Path;
        message += "': the file system took fewer bytes than were written (is the disk full?).";
        ReportError(message.c_str());
    }
    m_Failed = true;
}
