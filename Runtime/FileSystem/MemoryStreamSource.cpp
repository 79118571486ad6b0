/*
 * Serves stream calls from a shared in-memory buffer while keeping a position of its own. The
 * calls that take a position do the transfer and move m_Position to its end; the sequential forms
 * pass m_Position in, so the two kinds affect each other. A null m_Buffer means closed, and the
 * calls that use the buffer test for it first.
 */
#include "Runtime/FileSystem/MemoryStreamSource.h"

#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/PagedStreamBuffer.h"

namespace
{
constexpr uint64_t kMemoryFilePageSize = 8192;
}

MemoryStreamSource::MemoryStreamSource(MemLabelIdentifier label, StreamBuffer* buffer, int32_t accessMode)
    : m_Buffer(buffer), m_AccessMode(accessMode), m_Label(label), m_Position(0)
{
    // A passed buffer gets its own reference here, to match the single Release in Close.
    if (m_Buffer != nullptr)
        m_Buffer->Retain();
    else
        m_Buffer = CreateRefCounted<PagedStreamBuffer>(label, kMemoryFilePageSize);
}

MemoryStreamSource::~MemoryStreamSource()
{
    Close();
}

bool MemoryStreamSource::IsOpen()
{
    return m_Buffer != nullptr;
}

bool MemoryStreamSource::Close()
{
    if (m_Buffer != nullptr)
        m_Buffer->Release();
    // Cleared so that the destructor's Close, after an explicit one, does not release twice.
    m_Buffer = nullptr;
    return true;
}

bool MemoryStreamSource::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    if (m_Buffer == nullptr || (m_AccessMode != kFileAccessRead && m_AccessMode != kFileAccessReadWrite))
        return false;
    bytesRead = 0;
    if (position >= m_Buffer->GetSize())
        return true;
    // The count can fall short: with 10 bytes stored, a read of 4 at 8 yields 2 and leaves the
    // position at 10.
    const uint64_t count = m_Buffer->ReadAt(position, size, buffer);
    m_Position = position + count;
    bytesRead = count;
    return true;
}

bool MemoryStreamSource::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool MemoryStreamSource::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t& bytesWritten)
{
    if (m_Buffer == nullptr || m_AccessMode == kFileAccessRead)
        return false;
    const uint64_t count = m_Buffer->WriteAt(position, size, data);
    // Advances by what was stored, not by what was asked for.
    m_Position = position + count;
    bytesWritten = count;
    return true;
}

bool MemoryStreamSource::Write(uint64_t size, const void* data, uint64_t& bytesWritten)
{
    return WriteAt(m_Position, size, data, bytesWritten);
}

bool MemoryStreamSource::Seek(int64_t offset, int32_t origin)
{
    if (m_Buffer == nullptr)
        return false;
    // Origins outside the three count from the beginning, as on every other source.
    const int32_t known = origin == kFileSeekCurrent || origin == kFileSeekEnd ? origin : kFileSeekBegin;
    uint64_t target = 0;
    if (!ComputeStreamSeekTarget(m_Buffer->GetSize(), m_Position, offset, known, target))
        return false;
    m_Position = target;
    return true;
}

uint64_t MemoryStreamSource::Position()
{
    return m_Position;
}

bool MemoryStreamSource::SetLength(uint64_t length)
{
    if (m_Buffer == nullptr || m_AccessMode == kFileAccessRead)
        return false;
    // The position stays put, so after a cut it can lie past the end; reads there yield nothing,
    // and a write there leaves a gap of zeros.
    m_Buffer->SetSize(length);
    return true;
}

uint64_t MemoryStreamSource::Size()
{
    return m_Buffer != nullptr ? m_Buffer->GetSize() : 0;
}

bool MemoryStreamSource::IsNativeSource()
{
    return true;
}
