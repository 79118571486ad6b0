/*
 * Serves small reads from one 4096-byte buffer and collects small writes in that same buffer,
 * while larger transfers go straight to the accessor. The stream keeps its own position and passes
 * explicit offsets to the accessor. The buffer is either a clean copy of file bytes or bytes
 * waiting to be written, told apart by m_BufferDirty, and waiting bytes must reach the file before
 * the buffer is reused. The error and end flags are sticky: nothing here resets them.
 */
#include "Runtime/GI/Enlighten/DataFiles/GIFileStream.h"

#include <algorithm>
#include <cstring>

#include "Runtime/FileSystem/FileAccessor.h"

GIFileStream::GIFileStream(FileAccessor& accessor) : m_Accessor(accessor)
{
}

GIFileStream::~GIFileStream()
{
    // The result is dropped here, so a caller that must know whether the last bytes arrived calls
    // Flush first. The accessor has to be open still.
    if (m_BufferDirty)
        Flush();
}

uint64_t GIFileStream::GetLength()
{
    return m_Accessor.Size();
}

bool GIFileStream::SetPosition(uint64_t position)
{
    // Leaves the end and error flags alone, and waiting bytes stay tied to m_BufferStart, not to
    // the new position.
    m_Position = position;
    return true;
}

bool GIFileStream::TransferSize(size_t elementSize, size_t count, uint64_t& size)
{
    if (elementSize == 0 || count == 0)
        return false;
    // A product that wraps would move fewer bytes than the caller's elements hold.
    if (count > UINT64_MAX / elementSize)
    {
        m_Ok = false;
        return false;
    }
    size = uint64_t(elementSize) * count;
    return true;
}

bool GIFileStream::ReadPage(uint64_t pageStart)
{
    if (m_BufferDirty && !WriteBuffer())
        return false;
    uint64_t delivered = 0;
    if (!m_Accessor.ReadAt(pageStart, kGIFileStreamPageSize, m_Buffer, delivered))
    {
        // The failed read may have overwritten part of the buffer, so the page it held before must
        // not be served again.
        m_BufferLength = 0;
        return false;
    }
    m_BufferStart = pageStart;
    m_BufferLength = std::min(delivered, kGIFileStreamPageSize);
    return true;
}

size_t GIFileStream::ReadDirect(uint8_t* destination, uint64_t size, size_t elementSize)
{
    uint64_t done = 0;
    while (done < size)
    {
        const uint64_t chunk = std::min(size - done, kGIFileStreamChunkSize);
        uint64_t delivered = 0;
        const bool succeeded = m_Accessor.ReadAt(m_Position, chunk, destination + done, delivered);
        delivered = std::min(delivered, chunk);
        // A failed read that still delivered bytes counts as progress; the loop asks again for the
        // rest.
        if (!succeeded && delivered == 0)
        {
            m_Ok = false;
            return 0;
        }
        if (delivered == 0)
        {
            // The file ends before the reader's data does: a chunk of nothing would repeat forever.
            m_End = true;
            m_Ok = false;
            // Division drops a partial element: 10 bytes delivered for 4-byte elements count as 2,
            // though the position has moved by all 10.
            return size_t(done / elementSize);
        }
        m_Position += delivered;
        done += delivered;
    }
    return size_t(done / elementSize);
}

size_t GIFileStream::Read(void* destination, size_t elementSize, size_t count)
{
    uint64_t size = 0;
    if (!TransferSize(elementSize, count, size))
        return 0;
    uint8_t* out = static_cast<uint8_t*>(destination);
    const auto buffered = [&] {
        // SetPosition accepts any value, so the sum is checked for wrapping before it is compared
        // with the end of the buffer.
        return !m_BufferDirty && m_BufferStart <= m_Position && m_Position <= UINT64_MAX - size &&
            m_Position + size <= m_BufferStart + m_BufferLength;
    };
    if (!buffered())
    {
        // Bytes written and not yet flushed exist only in the buffer: a read from the file,
        // through a page or directly, must find them there.
        if (m_BufferDirty && !WriteBuffer())
        {
            m_Ok = false;
            return 0;
        }
        // Clearing the low 12 bits gives the page start: position 5000 lies in the page at 4096. A
        // 4-byte read at 8190 would end at 8194, past that page's end at 8192, and is read
        // directly.
        const uint64_t pageStart = m_Position & ~(kGIFileStreamPageSize - 1);
        if (m_Position <= UINT64_MAX - size && m_Position + size <= pageStart + kGIFileStreamPageSize)
        {
            if (!ReadPage(pageStart))
            {
                m_Ok = false;
                return 0;
            }
        }
    }
    // Asked again because the file's last page may be short. With 10 bytes in the file, a 4-byte
    // read at 8 loads the page but does not fit in it, and ReadDirect then finds the end.
    if (buffered())
    {
        std::memcpy(out, m_Buffer + (m_Position - m_BufferStart), size_t(size));
        m_Position += size;
        return count;
    }
    const size_t elements = ReadDirect(out, size, elementSize);
    if (elements < count)
        m_End = true;
    return elements;
}

bool GIFileStream::WriteBuffer()
{
    uint64_t written = 0;
    // On failure the buffer stays dirty with its length, so a later attempt writes the same bytes
    // from the same offset. Clearing m_Ok is left to Read and Write.
    if (!m_Accessor.WriteAt(m_BufferStart, m_BufferLength, m_Buffer, written) || written < m_BufferLength)
        return false;
    m_BufferLength = 0;
    m_BufferDirty = false;
    return true;
}

size_t GIFileStream::Write(const void* source, size_t elementSize, size_t count)
{
    uint64_t size = 0;
    if (!TransferSize(elementSize, count, size))
        return 0;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    // The position must touch the waiting bytes, since a gap would be written out as stale buffer
    // contents. Going back to overwrite some of them is allowed.
    const bool fitsBuffer = m_BufferDirty && m_BufferStart <= m_Position && m_Position <= m_BufferStart + m_BufferLength &&
        m_Position + size <= m_BufferStart + kGIFileStreamPageSize;
    if (!fitsBuffer)
    {
        if (m_BufferDirty && !WriteBuffer())
        {
            m_Ok = false;
            return 0;
        }
        // A page read earlier no longer matches what the file will hold.
        m_BufferLength = 0;
        // Unlike a page that was read, a write buffer starts wherever the position is, without
        // alignment.
        m_BufferStart = m_Position;
        if (size > kGIFileStreamPageSize)
        {
            uint64_t done = 0;
            while (done < size)
            {
                const uint64_t chunk = std::min(size - done, kGIFileStreamChunkSize);
                uint64_t written = 0;
                // A chunk that took nothing, failed or not, would repeat forever; a failed chunk
                // that took some bytes still moves on by those.
                m_Accessor.WriteAt(m_Position, chunk, in + done, written);
                written = std::min(written, chunk);
                if (written == 0)
                {
                    m_Ok = false;
                    return 0;
                }
                m_Position += written;
                done += written;
            }
            return count;
        }
    }
    std::memcpy(m_Buffer + (m_Position - m_BufferStart), in, size_t(size));
    // The maximum keeps the tail when earlier bytes are rewritten: with 100 bytes waiting from 0,
    // writing 4 at 10 leaves the length at 100, not 14.
    m_BufferLength = std::max(m_BufferLength, m_Position + size - m_BufferStart);
    m_BufferDirty = true;
    m_Position += size;
    return count;
}

bool GIFileStream::Flush()
{
    if (!m_BufferDirty || m_BufferLength == 0)
        return true;
    return WriteBuffer();
}
