/*
 * Refills one buffer chunk by chunk and keeps the file offset of the current chunk beside it, so
 * that Tell can add the two. The constructor loads the first chunk through Advance, and after that
 * Advance reads again only when the position is on the chunk's last byte.
 */
#include "Runtime/Json/Streams/JsonFileReadStream.h"

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/Memory/Allocation.h"

JsonFileReadStream::JsonFileReadStream(const char* path, MemLabelIdentifier bufferLabel) : m_BufferLabel(bufferLabel)
{
    m_Buffer = static_cast<char*>(
        AllocateMemory(kBufferSize, 16, m_BufferLabel, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Buffer == nullptr || path == nullptr)
        return;
    m_Open = m_File.OpenPath(path, kFileAccessRead, 0);
    if (m_Open)
    {
        m_Last = m_Buffer;
        m_Current = m_Buffer;
        Advance();
    }
}

JsonFileReadStream::~JsonFileReadStream()
{
    if (m_Open)
        m_File.Close();
    FreeMemory(m_Buffer, m_BufferLabel);
}

char JsonFileReadStream::TakeAtChunkEnd()
{
    if (m_Current == nullptr)
        return '\0';
    const char c = *m_Current;
    Advance();
    return c;
}

size_t JsonFileReadStream::Tell() const
{
    if (m_Current == nullptr)
        return 0;
    return static_cast<size_t>(m_FileOffset) + static_cast<size_t>(m_Current - m_Buffer);
}

void JsonFileReadStream::Advance()
{
    if (m_Current < m_Last)
    {
        ++m_Current;
        return;
    }
    // The position is now on the 0 byte itself and stays there, however often it is taken.
    if (m_End)
        return;
    // Moves by the size of the chunk just used up: 0 on the first call, then 65536, since a
    // shorter chunk sets m_End.
    m_FileOffset += m_ChunkSize;
    uint64_t bytesRead = 0;
    if (!m_File.ReadAt(m_FileOffset, kBufferSize, m_Buffer, bytesRead) || bytesRead > kBufferSize)
        bytesRead = 0;  // a failed read ends the text where it is
    m_ChunkSize = static_cast<size_t>(bytesRead);
    m_Current = m_Buffer;
    m_Last = m_Buffer + (m_ChunkSize > 0 ? m_ChunkSize - 1 : 0);
    if (m_ChunkSize < kBufferSize)
    {
        m_Buffer[m_ChunkSize] = '\0';
        m_Last = m_Buffer + m_ChunkSize;
        m_End = true;
    }
}
