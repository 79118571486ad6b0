/*
 * Feeds image decoders their bytes through one read callback. OpenMemory wraps a byte range and
 * passes it to Open, which records the source and runs the format's ReadHeader; a failure there
 * shows in the shared error flag.
 */
#include "Runtime/Rendering/Images/ImageDecoder.h"

#include <algorithm>
#include <cstring>

size_t ReadImageMemorySource(void* source, void* destination, size_t count)
{
    ImageMemorySource& memory = *static_cast<ImageMemorySource*>(source);
    const size_t delivered = std::min(count, memory.remaining);
    if (delivered != 0)
    {
        std::memcpy(destination, memory.data, delivered);
        memory.data += delivered;
        memory.remaining -= delivered;
    }
    return delivered;
}

bool ImageDecoder::Open(void* source, ImageReadCallback read)
{
    m_Source = source;
    m_Read = read;
    // OpenMemory has just recorded its range, so only a foreign source clears it; this must
    // precede ReadHeader, which may consult the range.
    if (source != &m_Memory)
    {
        m_SourceBytes = nullptr;
        m_SourceSize = 0;
    }
    ReadHeader();
    return !m_Error;
}

bool ImageDecoder::OpenMemory(const uint8_t* data, size_t size)
{
    m_Memory.data = data;
    m_Memory.remaining = data != nullptr ? size : 0;
    m_SourceBytes = m_Memory.data;
    m_SourceSize = m_Memory.remaining;
    return Open(&m_Memory, &ReadImageMemorySource);
}

void ImageDecoder::Fail()
{
    m_Error = true;
    m_Width = 0;
    m_Height = 0;
}
