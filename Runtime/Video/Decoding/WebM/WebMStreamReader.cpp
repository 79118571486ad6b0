/*
 * Serves a container parser from a media byte stream; Read and Skip share one position, which
 * moves only by the bytes delivered or passed over.
 */
#include "Runtime/Video/Decoding/WebM/WebMStreamReader.h"

#include <algorithm>

#include "Runtime/Video/Streams/VideoMediaStream.h"

webm::Status WebMStreamReader::Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* read)
{
    *read = 0;
    if (count == 0)
        return webm::Status(webm::Status::kOkCompleted);
    const int64_t size = m_Stream.GetSize();
    // A negative size counts as zero; cast directly to unsigned it would put the end out of reach.
    if (m_Position >= static_cast<uint64_t>(std::max<int64_t>(size, 0)))
        return webm::Status(webm::Status::kEndOfFile);
    const int64_t got = m_Stream.ReadAt(static_cast<int64_t>(m_Position), static_cast<int64_t>(count), buffer);
    if (got <= 0)
        return webm::Status(webm::Status::kEndOfFile);
    *read = static_cast<uint64_t>(got);
    m_Position += *read;
    // Asked for 100 bytes and given 40, this moves on by 40 and reports a partial read.
    return webm::Status(*read == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
}

webm::Status WebMStreamReader::Skip(std::uint64_t count, std::uint64_t* skipped)
{
    *skipped = 0;
    if (count == 0)
        return webm::Status(webm::Status::kOkCompleted);
    const uint64_t size = static_cast<uint64_t>(std::max<int64_t>(m_Stream.GetSize(), 0));
    if (m_Position >= size)
        return webm::Status(webm::Status::kEndOfFile);
    // Subtracting first keeps a huge count from overflowing the position.
    const uint64_t step = std::min(count, size - m_Position);
    m_Position += step;
    *skipped = step;
    return webm::Status(step == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
}
