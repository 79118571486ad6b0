/*
 * Turns reads at positions within one node into payload reads of the shared ArchiveReader, which
 * finds and decodes the blocks. Open binds reader and node, ReadAt clips to the node and moves the
 * position, and Read is ReadAt at that position. The node pointer is borrowed, so the reader
 * reference must outlive its use.
 */
#include "Runtime/FileSystem/Archive/ArchiveNodeSource.h"

#include <algorithm>

#include "Runtime/FileSystem/Archive/ArchiveNode.h"
#include "Runtime/FileSystem/Archive/ArchiveReader.h"
#include "Runtime/FileSystem/FileModes.h"

ArchiveNodeSource::ArchiveNodeSource() : m_Reader(nullptr), m_Node(nullptr), m_Position(0)
{
}

ArchiveNodeSource::~ArchiveNodeSource()
{
    Close();
}

bool ArchiveNodeSource::Open(ArchiveReader* reader, const ArchiveNode* node)
{
    Close();
    if (reader == nullptr || node == nullptr)
        return false;
    m_Reader = reader;
    m_Node = node;
    m_Position = 0;
    reader->Retain();
    // OpenFile counts a use even when it fails, so the binding is kept and Close gives back both
    // the use and the reference.
    return reader->OpenFile();
}

bool ArchiveNodeSource::IsOpen()
{
    return m_Reader != nullptr;
}

bool ArchiveNodeSource::Close()
{
    if (m_Reader != nullptr)
    {
        // CloseFile comes first, as Release may delete the reader.
        m_Reader->CloseFile();
        m_Reader->Release();
        m_Reader = nullptr;
        m_Node = nullptr;
    }
    return true;
}

bool ArchiveNodeSource::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t& bytesRead)
{
    bytesRead = 0;
    // Refusing positions past the end also keeps the subtraction below from wrapping. In a node of
    // 100 bytes, 50 bytes asked at 90 become 10.
    if (m_Reader == nullptr || position > m_Node->size)
        return false;
    const uint64_t count = std::min(size, m_Node->size - position);
    // A read at the end succeeds with 0 bytes. It must not reach the reader, which fails for a
    // position at the end of the payload.
    if (count == 0)
    {
        m_Position = position;
        return true;
    }
    const bool ok = m_Reader->Read(m_Node->offset + position, count, buffer, bytesRead);
    // A failed read leaves the position at the place asked for, not where it was before.
    m_Position = ok ? position + bytesRead : position;
    return ok;
}

bool ArchiveNodeSource::Read(uint64_t size, void* buffer, uint64_t& bytesRead)
{
    return ReadAt(m_Position, size, buffer, bytesRead);
}

bool ArchiveNodeSource::WriteAt(uint64_t, uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveNodeSource::Write(uint64_t, const void*, uint64_t& bytesWritten)
{
    bytesWritten = 0;
    return false;
}

bool ArchiveNodeSource::SetLength(uint64_t)
{
    return false;
}

bool ArchiveNodeSource::Seek(int64_t offset, int32_t origin)
{
    if (m_Node == nullptr)
        return false;
    const uint64_t size = m_Node->size;
    // Negating INT64_MIN directly would overflow, so 1 is added before and after: -10 becomes 9 +
    // 1.
    const uint64_t magnitude = offset < 0 ? uint64_t(-(offset + 1)) + 1 : uint64_t(offset);
    uint64_t target = 0;
    switch (origin)
    {
        case kFileSeekBegin:
            if (offset < 0)
                return false;
            target = magnitude;
            break;
        case kFileSeekCurrent:
            // Tested before subtracting, as an unsigned position would wrap to a huge value.
            if (offset < 0 && magnitude > m_Position)
                return false;
            target = offset < 0 ? m_Position - magnitude : m_Position + magnitude;
            break;
        case kFileSeekEnd:
            // As every source: the offset is added to the size (-10 is ten bytes before the end).
            if (offset > 0 || magnitude > size)
                return false;
            target = size - magnitude;
            break;
        default:
            return false;
    }
    // The end itself is a position, as in every other source: a reader seeks there to learn the
    // size, and an empty node can only be rewound to it.
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

uint64_t ArchiveNodeSource::Position()
{
    return m_Position;
}

uint64_t ArchiveNodeSource::Size()
{
    return m_Node != nullptr ? m_Node->size : 0;
}

bool ArchiveNodeSource::IsNativeSource()
{
    return true;
}
