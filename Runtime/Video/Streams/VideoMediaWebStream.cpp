/*
 * Open polls a download to its end on the calling thread, copies the wanted range of the body into
 * m_Bytes and releases the download. Reads afterwards are plain copies from that array and need no
 * network. Each way out of Open after a successful start releases the download exactly once, after
 * its last use.
 */
#include "Runtime/Video/Streams/VideoMediaWebStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Video/Streams/VideoMediaDownload.h"

VideoMediaWebStream::VideoMediaWebStream(uint64_t sizeCap, double noProgressTimeout)
    : m_SizeCap(sizeCap), m_NoProgressTimeout(noProgressTimeout)
{
}

bool VideoMediaWebStream::Open(const core::string& url, int64_t offset, int64_t size)
{
    m_Position = 0;
    m_Bytes.clear();
    // Gives back the memory of an earlier body before the new download starts, so the two need not
    // be held together.
    m_Bytes.shrink_to_fit();
    if (offset < 0 || size < 0)
        return false;
    VideoMediaDownloadServices* services = GetVideoMediaDownloadServices();
    if (services == nullptr)
    {
        ReportError(FormatString("Cannot download video '%s': no web download service is installed.", url.c_str()).c_str());
        return false;
    }
    VideoMediaDownload* download = services->StartDownload(url.c_str(), m_SizeCap);
    if (download == nullptr)
    {
        ReportError(FormatString("Cannot download video '%s': the download did not start.", url.c_str()).c_str());
        return false;
    }

    using Clock = std::chrono::steady_clock;
    // The limit is on silence, not on total time: with 30 seconds, a byte arriving at second 29
    // moves the earliest give-up to second 59.
    const auto timeout = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(m_NoProgressTimeout));
    uint64_t received = 0;
    auto lastProgress = Clock::now();
    VideoMediaDownload::State state = VideoMediaDownload::kRunning;
    for (;;)
    {
        // Starts from the last count, so a Poll that leaves it untouched reads as no progress.
        uint64_t now = received;
        state = download->Poll(now);
        if (state != VideoMediaDownload::kRunning)
            break;
        // Stops an oversized body while it is still arriving instead of waiting for its end.
        if (now > m_SizeCap)
        {
            download->Abort();
            ReportError(FormatString("Cannot download video '%s': it is larger than the limit of %llu bytes.", url.c_str(),
                static_cast<unsigned long long>(m_SizeCap)).c_str());
            download->Release();
            return false;
        }
        if (now != received)
        {
            received = now;
            lastProgress = Clock::now();
        }
        else if (Clock::now() - lastProgress >= timeout)
        {
            download->Abort();
            ReportError(FormatString("Cannot download video '%s': no data arrived for %g seconds.", url.c_str(),
                m_NoProgressTimeout).c_str());
            download->Release();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    if (state == VideoMediaDownload::kFailed)
    {
        // The error text is read before Release, after which the download is gone.
        ReportError(FormatString("Cannot download video '%s': %s", url.c_str(), download->GetError()).c_str());
        download->Release();
        return false;
    }
    const uint64_t total = download->GetDataSize();
    const uint8_t* data = download->GetData();
    // Checked again because a body can finish between two polls, and the loop leaves on kDone
    // before it compares the count with the cap.
    if (total > m_SizeCap)
    {
        ReportError(FormatString("Cannot download video '%s': it is larger than the limit of %llu bytes.", url.c_str(),
            static_cast<unsigned long long>(m_SizeCap)).c_str());
        download->Release();
        return false;
    }
    // Clamped so that the subtraction below cannot wrap. For a body of 1000 bytes, offset 200 with
    // size 900 keeps 800 bytes, while offset 1200 gives start 1000 and count 0, which fails the
    // open.
    const uint64_t start = std::min(static_cast<uint64_t>(offset), total);
    uint64_t count = total - start;
    if (size != 0)
        count = std::min(static_cast<uint64_t>(size), count);
    if (count != 0 && data != nullptr && m_Bytes.resize_uninitialized(count, kAllocateOptionReturnNullIfOutOfMemory))
        std::memcpy(m_Bytes.data(), data + start, count);
    // Only now, since the copy above reads from the download's own buffer.
    download->Release();
    return !m_Bytes.empty();
}

int64_t VideoMediaWebStream::ReadAt(int64_t position, int64_t length, void* buffer)
{
    const int64_t size = GetSize();
    if (position < 0 || position >= size || length <= 0)
        return 0;
    const int64_t count = std::min(length, size - position);
    std::memcpy(buffer, m_Bytes.data() + position, static_cast<size_t>(count));
    return count;
}

int64_t VideoMediaWebStream::Read(int64_t length, void* buffer)
{
    return ReadAt(m_Position, length, buffer);
}

bool VideoMediaWebStream::Seek(int64_t position)
{
    // Takes the position unchecked; ReadAt answers 0 when it lies outside the kept bytes.
    m_Position = position;
    return true;
}
