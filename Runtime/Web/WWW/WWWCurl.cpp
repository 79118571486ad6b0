/*
 * Downloads one URL over HTTP on its own thread and collects body, headers, progress and error for
 * callers on other threads. A static object registers the factory; CreateStarted builds and starts
 * the download, and DownloadThread runs PerformTransfer, during which libcurl calls back into
 * AppendData, HeaderLine, ReadPost and Progress. The data mutex guards buffer growth, the response
 * headers and the order of status errors and cancels, while atomics carry counts, progress and the
 * abort flag. Callers that want the whole body join the thread through BlockUntilDone; the
 * destructor joins it before it frees memory.
 */
#include "Runtime/Web/WWW/WWWCurl.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <curl/curl.h>

#include "Runtime/Core/Application/ApplicationServices.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Text/TextComparison.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Player/Web/WebStream.h"
#include "Runtime/Web/Transport/CurlSetup.h"

namespace
{
struct WWWCurlInstallation
{
    WWWCurlInstallation() { SetWWWFactoryHook(&WWWCurl::CreateStarted); }
};
// Constructed during static initialisation, which registers the factory without a call from
// start-up code.
WWWCurlInstallation s_WWWCurlInstallation;

size_t WWWCurlWrite(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl& download = *static_cast<WWWCurl*>(self);
    if (download.IsAborted())
        return CURL_WRITEFUNC_ERROR;
    // Taking fewer bytes than offered makes libcurl end the transfer, so the 0 that AppendData
    // returns on failure stops the download.
    const size_t taken = download.AppendData(reinterpret_cast<const uint8_t*>(buffer), size * count);
    // Hands new bytes on while the transfer runs; the closing feed is given by DownloadThread.
    download.FeedStream(false);
    return taken;
}

size_t WWWCurlHeader(char* line, size_t size, size_t count, void* self)
{
    WWWCurl& download = *static_cast<WWWCurl*>(self);
    if (download.IsAborted())
        return CURL_WRITEFUNC_ERROR;
    return download.HeaderLine(line, size * count);
}

// libcurl calls this even while no data moves, so a cancel is noticed on a stalled connection too.
// A non-zero return ends the transfer.
int WWWCurlProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal, curl_off_t uploaded)
{
    return static_cast<WWWCurl*>(self)->Progress(static_cast<double>(downloadTotal), static_cast<double>(downloaded),
        static_cast<double>(uploadTotal), static_cast<double>(uploaded));
}

size_t WWWCurlRead(char* buffer, size_t size, size_t count, void* self)
{
    WWWCurl& download = *static_cast<WWWCurl*>(self);
    if (download.IsAborted())
        return CURL_READFUNC_ABORT;
    return download.ReadPost(buffer, size * count);
}

const char* WWWCurlUserAgent()
{
    // Built on first use, which C++ makes thread-safe; being static, it keeps the returned pointer
    // valid.
    static const core::string agent = core::string("QueltPlayer/") + GetEngineVersion() + " (https://quelt.dev)";
    return agent.c_str();
}
} // namespace

WWWCurl::WWWCurl(MemLabelIdentifier label, bool cached, const WWWCacheKey& cacheKey, uint32_t crc)
    : WWW(label, cached, cacheKey, crc)
{
}

// Returns an object even when the request was refused or no thread could start; the caller learns
// the reason from GetError.
WWW* WWWCurl::CreateStarted(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers,
    bool cached, const WWWCacheKey& cacheKey, uint32_t crc)
{
    WWWCurl* download = CreateWWW<WWWCurl>(kMemWebRequest, cached, cacheKey, crc);
    download->Start(url, postData, postLength, headers);
    return download;
}

void WWWCurl::Start(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers)
{
    m_StartTime = GetTimeSinceStartup();
    m_ETA.store(std::numeric_limits<double>::infinity());
    // The thread reads the URL after the caller's string may be gone, hence the copy. Null becomes
    // an empty string.
    const char* source = url != nullptr ? url : "";
    const size_t urlLength = std::strlen(source);
    m_Url = static_cast<char*>(std::malloc(urlLength + 1));
    std::memcpy(m_Url, source, urlLength + 1);

    const char* refusal = nullptr;
    // Null data with length 3 and real data with length 0 are refused. Null data with length 0, or
    // any negative length, is a GET.
    if (postLength >= 1 && postData == nullptr)
        refusal = "Internal error when creating request. Post data is NULL but length is larger than 0";
    else if (postLength == 0 && postData != nullptr)
        refusal = "Error when creating request. POST request with a zero-sized post buffer is not supported.";
    if (refusal != nullptr)
    {
        // The download ends here: no thread was started and libcurl was not acquired, so the
        // destructor has neither to undo.
        m_TransferResult.store(-1, std::memory_order_release);
        SetError(refusal);
        m_Progress.store(1.0f);
        return;
    }

    m_RequestHeaders = headers;
    // After the checks above, a non-null pointer with a non-negative length means at least one
    // byte.
    if (postLength >= 0 && postData != nullptr)
    {
        m_PostLength = postLength;
        m_PostData = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(postLength)));
        std::memcpy(m_PostData, postData, static_cast<size_t>(postLength));
    }
    // The shared set-up stays alive while any download may still call libcurl.
    AcquireCurlGlobal();
    m_CurlAcquired = true;
    // Must come before Run; stored later, it could overwrite the result of a thread that is
    // already through.
    m_TransferResult.store(0, std::memory_order_release);
    m_Thread.SetName("WWWCurl");
    m_Thread.SetPriority(static_cast<ThreadPriority>(GetThreadPriority()));
    if (!m_Thread.Run(&WWWCurl::DownloadThread, this, 0, -1))
    {
        // No thread will finish this download, so it is put into its failed end state here.
        m_TransferResult.store(1, std::memory_order_release);
        SetError("Error");
        m_Progress.store(1.0f);
    }
}

WWWCurl::~WWWCurl()
{
    // Stopped and joined before anything the callbacks touch is freed.
    m_Abort.store(true, std::memory_order_release);
    m_Thread.WaitForExit(true);
    std::free(m_Data);
    std::free(m_PostData);
    // libcurl uses this list without copying it, so it may go only after the transfer has ended.
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    std::free(m_Url);
    if (m_CurlAcquired)
        ReleaseCurlGlobal();
}

void* WWWCurl::DownloadThread(void* self)
{
    WWWCurl& download = *static_cast<WWWCurl*>(self);
    download.m_TransferResult.store(download.PerformTransfer(), std::memory_order_release);
    // A cancelled or failed transfer, or one with an error status, gets no final feed. The flag is
    // raised after the feed, so BlockUntilDone waits only for a stream that has been given its
    // last bytes.
    if (!download.IsAborted() && download.GetError() == nullptr)
    {
        download.FeedWebStream(true);
        download.m_FinalFeedGiven.store(true, std::memory_order_release);
    }
    return nullptr;
}

void WWWCurl::BuildHeaderList()
{
    if (m_HeaderList != nullptr)
        curl_slist_free_all(m_HeaderList);
    m_HeaderList = nullptr;
    for (const auto& [name, value] : m_RequestHeaders)
    {
        core::string line(name, kMemTempAlloc);
        line += ": ";
        line += value;
        // On failure curl_slist_append returns null and leaves the list intact; keeping the old
        // head avoids a leak.
        if (curl_slist* appended = curl_slist_append(m_HeaderList, line.c_str()))
            m_HeaderList = appended;
    }
}

// Runs the whole request, redirects included, and blocks the download thread meanwhile. Returns 0
// on success, else libcurl's code, or 1 when no handle could be made. An HTTP status such as 404
// still counts as success here; CheckStatusLine reports it.
int32_t WWWCurl::PerformTransfer()
{
    CURL* easy = curl_easy_init();
    CURLcode result = CURLE_FAILED_INIT;
    if (easy != nullptr)
    {
        curl_easy_setopt(easy, CURLOPT_URL, m_Url);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WWWCurlWrite);
        // Without this libcurl may use signals for timeouts, which does not go together with
        // several threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        // Asks for an uncompressed body, so that received bytes can be measured against
        // Content-Length.
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "identity");
        if (m_PostData != nullptr)
        {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(m_PostLength));
            m_UploadPosition = 0;
            curl_easy_setopt(easy, CURLOPT_READDATA, this);
            curl_easy_setopt(easy, CURLOPT_READFUNCTION, &WWWCurlRead);
            // Overrides a length the caller may have put under the same name, so the header
            // matches the copied body.
            m_RequestHeaders[core::string("Content-Length")] = core::string(std::to_string(m_PostLength).c_str());
            // An empty value makes libcurl send no "Expect" header at all.
            m_RequestHeaders[core::string("Expect")] = core::string();
        }
        BuildHeaderList();
        if (m_HeaderList != nullptr)
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, m_HeaderList);
        // libcurl leaves progress callbacks off by default; the ETA and the cancelling of a
        // stalled transfer need them.
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &WWWCurlProgress);
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        // A server must not bounce a download forever nor send it to another scheme.
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kWWWCurlMaxRedirects);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        // libcurl writes here until the handle is cleaned up, so the buffer must outlive it; as a
        // member it does.
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_ErrorBuffer);
        curl_easy_setopt(easy, CURLOPT_USERAGENT, WWWCurlUserAgent());
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 30L);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WWWCurlHeader);
        SetupCurlProxy(easy, m_Url);
        result = curl_easy_perform(easy);
        curl_easy_cleanup(easy);
    }
    // Set on failure as well: these values say that the transfer has ended, not that it succeeded.
    m_Progress.store(1.0f);
    m_UploadProgress.store(1.0f);
    m_ETA.store(0.0);
    if (result == CURLE_OK)
        return 0;
    // A cancelled transfer keeps the cancel text rather than libcurl's word for the abort.
    if (!IsAborted())
        SetError(curl_easy_strerror(result));
    return easy != nullptr ? static_cast<int32_t>(result) : 1;
}

size_t WWWCurl::AppendData(const uint8_t* bytes, size_t length)
{
    if (bytes == nullptr)
        return 0;
    // The callbacks that change count and capacity run on the download thread, so this thread
    // reads both without the lock.
    const uint64_t received = m_Received.load(std::memory_order_relaxed);
    if (received + length > m_Capacity)
    {
        // realloc may move the buffer, so growth happens under the mutex.
        MutexAutoLock lock(m_DataMutex);
        uint64_t wanted = m_ExpectedSize.load(std::memory_order_relaxed);
        if (wanted == 0)
            if (WebStream* stream = WWW::GetWebStream())
                wanted = stream->GetExpectedSize();
        // Known sizes are taken at once up to the up-front limit; beyond it the buffer grows with
        // the data, so a false announcement costs no more than what really arrives.
        const uint64_t growth = static_cast<uint64_t>(static_cast<double>(m_Capacity) * 1.5 + static_cast<double>(length));
        // Example: capacity 1000, 900 bytes received, 500 arriving. Growth is 1000 * 1.5 + 500 =
        // 2000, taken when the size is unknown. With an expected size of 1400 the capacity becomes
        // exactly 1400.
        uint64_t capacity = growth;
        if (wanted >= received + length)
            capacity = std::min(wanted, std::max(growth, kWWWCurlMaxUpFrontReserve));
        // Growth goes through floating point; this makes sure that the copy below fits.
        if (capacity < received + length)
            capacity = received + length;
        void* grown = std::realloc(m_Data, static_cast<size_t>(capacity));
        // A failed realloc leaves the old buffer valid, so earlier bytes are kept; the 0 ends the
        // transfer.
        if (grown == nullptr)
        {
            ReportError("WWW: out of memory");
            return 0;
        }
        m_Data = static_cast<uint8_t*>(grown);
        m_Capacity = capacity;
    }
    std::memcpy(m_Data + received, bytes, length);
    // Raised only after the bytes are in place, with release order, so a thread that acquires the
    // new count also sees the data.
    m_Received.store(received + length, std::memory_order_release);
    return length;
}

size_t WWWCurl::HeaderLine(const char* line, size_t length)
{
    // libcurl's line has no terminating zero, which sscanf and strlen below need.
    core::string text(line, length, kMemTempAlloc);
    unsigned long announced = 0;
    MutexAutoLock lock(m_DataMutex);
    if (std::sscanf(text.c_str(), "Content-Length:%lu", &announced) == 1)
    {
        m_ExpectedSize.store(static_cast<uint32_t>(announced), std::memory_order_relaxed);
        // A huge announcement reserves at most the up-front limit; the rest grows with the data.
        const uint64_t reserve = announced < kWWWCurlMaxUpFrontReserve ? announced : kWWWCurlMaxUpFrontReserve;
        // "Content-Length: 1048576" reserves exactly that much, so a body of this size never grows
        // the buffer. If the reserve fails, the old buffer stays and AppendData tries again when
        // data comes.
        if (reserve > m_Capacity)
        {
            if (void* grown = std::realloc(m_Data, static_cast<size_t>(reserve)))
            {
                m_Data = static_cast<uint8_t*>(grown);
                m_Capacity = reserve;
            }
        }
    }
    m_ResponseHeaders.append(text.c_str(), std::strlen(text.c_str()));
    // The line still has its own line end, so the stored text has a blank line after each header.
    // Redirects add the headers of every response.
    m_ResponseHeaders += "\r\n";
    // Called with the mutex still held, as the check against a concurrent cancel requires.
    CheckStatusLine(text.c_str(), std::strlen(text.c_str()));
    return length;
}

void WWWCurl::CheckStatusLine(const char* line, size_t length)
{
    // Called with the data mutex held, which Cancel takes too: a cancel text is never replaced.
    if (IsAborted() || length < 4 || std::strncmp(line, "HTTP", 4) != 0)
        return;
    const char* end = static_cast<const char*>(std::memchr(line, '\n', length));
    // "HTTP/1.1 404 Not Found\r\n" is cut at the line feed, then after the first blank, which
    // leaves "404 Not Found\r" as the error text.
    const size_t lineLength = end != nullptr ? static_cast<size_t>(end - line) : length;
    const char* blank = static_cast<const char*>(std::memchr(line, ' ', lineLength));
    if (blank == nullptr)
        return;
    const core::string rest(blank + 1, lineLength - static_cast<size_t>(blank + 1 - line), kMemTempAlloc);
    int code = 0;
    if (std::sscanf(rest.c_str(), "%d", &code) != 1)
        return;
    // Each response of a redirect chain passes here, so a 302 followed by a 404 ends with the 404
    // text. Interim codes below 200, such as 100, change nothing.
    if (code >= 400)
        SetError(rest.c_str());
    else if (code >= 200)
        SetError("");
}

int WWWCurl::Progress(double downloadTotal, double downloaded, double uploadTotal, double uploaded)
{
    if (IsAborted())
        return -1;
    // libcurl passes 0 while the total is unknown. Upload progress is reported only until a
    // download total is known; then the upload counts as finished.
    if (downloadTotal > 0.0)
    {
        m_ExpectedSize.store(static_cast<uint32_t>(static_cast<int64_t>(downloadTotal)), std::memory_order_relaxed);
        m_Progress.store(static_cast<float>(downloaded / downloadTotal));
        m_UploadProgress.store(1.0f);
        const int64_t total = static_cast<int64_t>(downloadTotal + 0.5);
        const int64_t done = static_cast<int64_t>(downloaded + 0.5);
        double elapsed = GetTimeSinceStartup() - m_StartTime;
        if (elapsed < 0.1)
            elapsed = 0.1;
        const double remaining = static_cast<double>(total > done ? total - done : 0);
        const double rate = static_cast<double>(done) / elapsed;
        // Example: 400 of 1000 bytes after 2 seconds give a rate of 200 and 600 / 200 = 3 seconds
        // left. Without any byte yet the estimate is infinite.
        m_ETA.store(rate > 0.0 ? remaining / rate : std::numeric_limits<double>::infinity());
    }
    else if (uploadTotal > 0.0)
    {
        m_UploadProgress.store(static_cast<float>(uploaded / uploadTotal));
    }
    return 0;
}

size_t WWWCurl::ReadPost(char* buffer, size_t length)
{
    // A 70000-byte body read through a 65536-byte buffer goes out as 65536, then 4464; a further
    // call returns 0, which libcurl takes as the end of the body.
    const size_t left = static_cast<size_t>(m_PostLength - m_UploadPosition);
    const size_t count = left < length ? left : length;
    std::memcpy(buffer, m_PostData + m_UploadPosition, count);
    m_UploadPosition += static_cast<int32_t>(count);
    return count;
}

const uint8_t* WWWCurl::GetData()
{
    // Once the thread has been joined nothing appends any more, so the pointer stays valid while
    // the download lives. It is null when no buffer was ever allocated.
    BlockUntilDone();
    return m_Data;
}

size_t WWWCurl::GetSize()
{
    BlockUntilDone();
    return GetPartialSize();
}

double WWWCurl::GetETA() const
{
    // Asks IsDone first because a refused download still has infinity stored.
    return IsDone() ? 0.0 : m_ETA.load();
}

void WWWCurl::Cancel()
{
    MutexAutoLock lock(m_DataMutex);
    // Text and flag are set under one lock: CheckStatusLine, which holds it too, either runs
    // before the text is set or sees the abort. This does not wait for the thread; the callbacks
    // notice the flag and end the transfer.
    SetError("WWW request was cancelled");
    if (m_Thread.IsRunning())
        m_Abort.store(true, std::memory_order_release);
}

const char* WWWCurl::GetError()
{
    // A status or cancel text wins over libcurl's own message.
    if (const char* inherited = WWW::GetError())
        return inherited;
    // libcurl fills the buffer on the download thread; read it only once the thread has ended.
    if (IsDownloadThreadDone() && m_ErrorBuffer[0] != '\0')
        return m_ErrorBuffer;
    return nullptr;
}

core::string WWWCurl::GetResponseHeaders()
{
    MutexAutoLock lock(m_DataMutex);
    // The copy is made before the lock is released, while the download thread may still be
    // appending.
    return m_ResponseHeaders;
}

bool WWWCurl::HasDownloadedOrMayBlock()
{
    if (const char* error = GetError())
    {
        core::string message("You are trying to load data from a www stream which had the following error when downloading.\n", kMemTempAlloc);
        message += error;
        ReportError(message.c_str());
        return false;
    }
    if (IsDone() || BeginsWithCaseInsensitive(GetUrl(), "file://"))
        return true;
    ReportError("You are trying to load data from a www stream which has not completed the download yet.\nYou need to yield the download or wait until isDone returns true.");
    return false;
}

void WWWCurl::BlockUntilDone()
{
    // Joining first settles the flag below, since only the download thread raises it.
    m_Thread.WaitForExit(true);
    WebStream* stream = WWW::GetWebStream();
    // A stream whose transfer failed or was cancelled never gets its final feed: nothing to wait for.
    if (stream != nullptr && m_FinalFeedGiven.load(std::memory_order_acquire))
        stream->WaitUntilComplete();
}

void WWWCurl::SetThreadPriority(int32_t priority)
{
    WWW::SetThreadPriority(priority);
    m_Thread.SetPriority(static_cast<ThreadPriority>(priority));
}
