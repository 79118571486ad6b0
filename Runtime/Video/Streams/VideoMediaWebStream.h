#pragma once
// A whole URL downloaded into memory when the stream opens, then read as a byte range. The
// download runs through the module's download seam (VideoMediaDownload.h) on the opening thread,
// which it blocks. A body larger than the size cap is refused, and a download that makes no
// progress for the time-out is abandoned; both are logged.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Video/Streams/VideoMediaStream.h"

/// The largest body a web stream keeps: a clip is held whole in memory.
constexpr uint64_t kVideoMediaDownloadSizeCap = uint64_t{1} << 30;
/// Seconds a download may go without receiving a byte before it is abandoned.
constexpr double kVideoMediaDownloadNoProgressTimeout = 30.0;

class VideoMediaWebStream final : public VideoMediaStream
{
public:
    explicit VideoMediaWebStream(uint64_t sizeCap = kVideoMediaDownloadSizeCap,
        double noProgressTimeout = kVideoMediaDownloadNoProgressTimeout);

    /// Downloads the URL and keeps [offset, offset + size) of the body (size 0: to its end); false
    /// when nothing is kept (no download services, failure, time-out, cap, or an empty range).
    bool Open(const core::string& url, int64_t offset, int64_t size) override;
    /// ReadAt at the position, which does not move.
    int64_t Read(int64_t length, void* buffer) override;
    int64_t ReadAt(int64_t position, int64_t length, void* buffer) override;
    bool Seek(int64_t position) override;
    int64_t GetSize() const override { return static_cast<int64_t>(m_Bytes.size()); }
    int64_t GetPosition() const override { return m_Position; }

private:
    dynamic_array<uint8_t> m_Bytes{kMemVideo};
    int64_t m_Position = 0;
    uint64_t m_SizeCap;
    double m_NoProgressTimeout;
};
