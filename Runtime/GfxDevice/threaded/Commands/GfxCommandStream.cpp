#include "Runtime/GfxDevice/threaded/Commands/GfxCommandStream.h"

#include <cstdio>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Threads/ChainedRingBuffer.h"

bool IsGfxDataBlockStreamed(const BlockingRingBuffer& queue, uint64_t size)
{
    switch (queue.GetMode())
    {
    case BlockingRingBuffer::kModeBlockingRing:
        return size > queue.GetHalfCapacity();
    case BlockingRingBuffer::kModeChainedBlocks:
        // The chunk size, not the current chunk's: both sides must decide alike, whichever
        // chunk each of them is in.
        return size > static_cast<const ChainedRingBuffer&>(queue).GetMinimumBlockSize() / 2;
    default:
        // A recording grows to hold any block, and its replay reads what it recorded.
        return false;
    }
}

bool GfxCommandFitsQueue(const BlockingRingBuffer& queue, uint64_t commandBytes, const char* operation)
{
    if (queue.GetMode() != BlockingRingBuffer::kModeBlockingRing || commandBytes <= queue.GetHalfCapacity())
        return true;
    char message[192];
    snprintf(message, sizeof(message), "%s: %llu bytes of arguments do not fit in the graphics command queue; the call is dropped",
        operation, static_cast<unsigned long long>(commandBytes));
    ReportError(message);
    return false;
}

void GfxCommandWriter::WriteBytes(const void* bytes, uint64_t size)
{
    if (size == 0)
        return;
    void* item = Reserve(uint32_t(AlignGfxStreamSize(size)), 4);
    if (item != nullptr)
        memcpy(item, bytes, size_t(size));
}

void GfxCommandWriter::WriteDataBlock(const void* bytes, uint64_t size, bool byReference)
{
    if (byReference)
    {
        WriteRef(bytes);
        Publish();
        return;
    }
    if (IsGfxDataBlockStreamed(*m_Queue, size))
    {
        WriteStreamed(bytes, size);
        return;
    }
    // The reader may work on what came before while this side copies.
    Publish();
    WriteBytes(bytes, size);
    Publish();
}

void GfxCommandWriter::WriteStreamed(const void* bytes, uint64_t size)
{
    m_Queue->WriteStreamingData(bytes, uint32_t(size), 4, kGfxStreamPieceSize);
}

const void* GfxCommandReader::ReadDataBlock(uint64_t size, bool byReference, GfxStreamedSink& sink, uint32_t elementIndex)
{
    if (m_Failure != nullptr)
        return nullptr;
    if (byReference)
    {
        void* address = nullptr;
        if (!ReadRef(address))
            return nullptr;
        Release();
        return address;
    }
    if (IsGfxDataBlockStreamed(*m_Queue, size))
    {
        void* destination = sink.GetStreamedDestination(*this, elementIndex, size);
        if (!ReadStreamed(destination, size))
            return nullptr;
        return destination;
    }
    Release();
    return ReadBytes(size);
}

bool GfxCommandReader::ReadStreamed(void* destination, uint64_t size)
{
    if (m_Failure != nullptr)
        return false;
    if (size > UINT32_MAX)
    {
        Fail("a streamed block is larger than any writer sends");
        return false;
    }
    // In a ring the pieces follow one another as they are published; in a fixed block all of
    // them must lie before its end.
    if (m_Queue->GetMode() != BlockingRingBuffer::kModeBlockingRing &&
        m_Queue->GetMode() != BlockingRingBuffer::kModeChainedBlocks &&
        !CanReadItem(4 + AlignGfxStreamSize(size), 4))
    {
        Fail("a streamed block reaches past the end of the stream");
        return false;
    }
    Sync();
    m_Queue->ReadStreamingData(destination, uint32_t(size), 4, kGfxStreamPieceSize);
    m_Cursor = m_Queue->GetReaderCursor();
    return true;
}
