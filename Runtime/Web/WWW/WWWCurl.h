#pragma once
// The network backend of the legacy download: each download runs one blocking libcurl transfer on
// a thread of its own, named "WWWCurl", which fills the data buffer, the response header text, the
// progress values and the error text through libcurl's callbacks. Redirects are followed up to 32
// times and only to http and https; a Content-Length sizes the buffer once (at most 64 MiB up
// front, the rest grows with the data).
//
// Threads: the callbacks on the download thread; everything else on the owner's thread. The data
// mutex guards buffer growth, the header text and the partial-data readers; copying into capacity
// already allocated happens outside it, so a reader of partial data brackets its reads with
// LockPartialData. Installed as the WWW factory by this module at static initialisation.
#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Player/Web/WWW.h"

struct curl_slist;

/// The most a Content-Length reserves before any data arrived.
inline constexpr uint64_t kWWWCurlMaxUpFrontReserve = uint64_t(64) << 20;
/// The most redirects one download follows.
inline constexpr long kWWWCurlMaxRedirects = 32;

class WWWCurl final : public WWW
{
public:
    WWWCurl(MemLabelIdentifier label, bool cached, const WWWCacheKey& cacheKey, uint32_t crc);

    /// The WWW factory: constructs and starts a download (WWW::Create has completed the headers).
    static WWW* CreateStarted(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers,
        bool cached, const WWWCacheKey& cacheKey, uint32_t crc);
    /// Refuses bad post arguments (the download is then failed with no thread), else starts the
    /// download thread. Called once, right after construction.
    void Start(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers);

    const uint8_t* GetData() override;
    const uint8_t* GetPartialData() const override { return m_Data; }
    size_t GetSize() override;
    size_t GetPartialSize() const override { return static_cast<size_t>(m_Received.load(std::memory_order_acquire)); }
    double GetETA() const override;
    void LockPartialData() override { m_DataMutex.Lock(); }
    void UnlockPartialData() override { m_DataMutex.Unlock(); }
    void Cancel() override;
    float GetProgress() const override { return m_Progress.load(std::memory_order_relaxed); }
    float GetUploadProgress() const override { return m_UploadProgress.load(std::memory_order_relaxed); }
    /// The inherited text, else libcurl's error buffer when it holds one.
    const char* GetError() override;
    const char* GetUrl() const override { return m_Url != nullptr ? m_Url : ""; }
    core::string GetResponseHeaders() override;
    bool HasDownloadedOrMayBlock() override;
    void BlockUntilDone() override;
    int32_t GetType() const override { return 0; }
    void SetThreadPriority(int32_t priority) override;
    bool IsDownloadThreadDone() const override { return !m_Thread.IsRunning(); }

    /// The libcurl result of the transfer; -1 when it was refused at start.
    int32_t GetTransferResult() const { return m_TransferResult.load(std::memory_order_acquire); }
    uint64_t GetCapacity() const { return m_Capacity; }
    uint32_t GetExpectedSize() const { return m_ExpectedSize.load(std::memory_order_relaxed); }

    // libcurl's callbacks (public for the C entry points).
    size_t AppendData(const uint8_t* bytes, size_t length);
    size_t HeaderLine(const char* line, size_t length);
    int Progress(double downloadTotal, double downloaded, double uploadTotal, double uploaded);
    size_t ReadPost(char* buffer, size_t length);
    bool IsAborted() const { return m_Abort.load(std::memory_order_acquire); }
    void FeedStream(bool finalCall) { FeedWebStream(finalCall); }

private:
    ~WWWCurl() override;
    static void* DownloadThread(void* self);
    int32_t PerformTransfer();
    void BuildHeaderList();
    /// Lets each response's status line replace the verdict of the one before, so that the last
    /// response of a redirect chain decides.
    void CheckStatusLine(const char* line, size_t length);

    uint64_t m_Capacity = 0;
    curl_slist* m_HeaderList = nullptr;
    Mutex m_DataMutex;
    std::atomic<uint64_t> m_Received{0};
    uint8_t* m_Data = nullptr;
    std::atomic<bool> m_Abort{false};
    std::atomic<float> m_Progress{0.0f};
    std::atomic<float> m_UploadProgress{0.0f};
    std::atomic<uint32_t> m_ExpectedSize{0};
    std::atomic<double> m_ETA{0.0};
    double m_StartTime = 0.0;
    uint8_t* m_PostData = nullptr;
    int32_t m_PostLength = -1;
    int32_t m_UploadPosition = 0;
    WWWHeaders m_RequestHeaders;
    Thread m_Thread;
    char* m_Url = nullptr;
    std::atomic<int32_t> m_TransferResult{0};
    char m_ErrorBuffer[256] = {};
    bool m_CurlAcquired = false;
    std::atomic<bool> m_FinalFeedGiven{false};
};
