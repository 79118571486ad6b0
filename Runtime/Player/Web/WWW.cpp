/*
 * Implements the part of a download that does not depend on the transfer: creation through an
 * installed factory, reference counting, the done and error rules, and the feeding of received
 * bytes into a web stream. The backend's thread calls FeedWebStream, which looks at the first
 * bytes once and publishes a stream if they are an archive; other threads then reach it through
 * the atomic pointer. From that point the stream's state, where there is one, takes part in the
 * answers about completion, errors and caching. If no factory is installed, Create returns a
 * download that has already failed.
 */
#include "Runtime/Player/Web/WWW.h"

#include <climits>
#include <cstring>

#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/FileSystem/Archive/ArchiveFormat.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntry.h"
#include "Runtime/FileSystem/FileModes.h"
#include "Runtime/FileSystem/MemoryFileEntry.h"
#include "Runtime/Memory/Values/EngineVersion.h"
#include "Runtime/Player/Web/WebStream.h"

namespace
{
// Constant initialisation sets the slot up before any dynamic initialiser runs, so it does not
// depend on the order of static constructors.
constinit SeamSlot<WWWFactoryHook> s_WWWFactoryHook;

// The download made when no web backend is installed: failed from the start, no thread, so it is
// done at once and its caller sees why.
class WWWWithoutBackend final : public WWW
{
public:
    WWWWithoutBackend(MemLabelIdentifier label, const char* url, bool cached, const WWWCacheKey& cacheKey, uint32_t crc)
        : WWW(label, cached, cacheKey, crc), m_Url(url != nullptr ? url : "", kMemWebRequest)
    {
        SetError("No web backend");
    }

    const uint8_t* GetData() override { return nullptr; }
    const uint8_t* GetPartialData() const override { return nullptr; }
    size_t GetSize() override { return 0; }
    size_t GetPartialSize() const override { return 0; }
    double GetETA() const override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override { SetError("WWW request was cancelled"); }
    // Full progress although nothing was transferred, in line with a download that counts as ended
    // from the start.
    float GetProgress() const override { return 1.0f; }
    float GetUploadProgress() const override { return 1.0f; }
    const char* GetUrl() const override { return m_Url.c_str(); }
    bool HasDownloadedOrMayBlock() override
    {
        if (const char* error = GetError())
        {
            const core::string message = core::string("You are trying to load data from a www stream which had the following error when downloading.\n", kMemTempAlloc) + error;
            ReportError(message.c_str());
        }
        // False with or without an error text, as this download never has data to read.
        return false;
    }
    void BlockUntilDone() override {}
    int32_t GetType() const override { return 0; }
    bool IsDownloadThreadDone() const override { return true; }

private:
    core::string m_Url;
};
} // namespace

void SetWWWFactoryHook(WWWFactoryHook hook)
{
    s_WWWFactoryHook.Set(hook);
}

WWW::WWW(MemLabelIdentifier label, bool cached, const WWWCacheKey& cacheKey, uint32_t crc)
    : m_Error(kMemString), m_Cached(cached), m_CacheKey(cacheKey), m_Crc(crc), m_ResponseHeaders(kMemString), m_MemLabel(label)
{
}

WWW::~WWW()
{
    // Drops only the download's own reference; a stream still on the stream list lives on until
    // that reference goes too.
    if (WebStream* stream = m_WebStream.load(std::memory_order_acquire))
        stream->Release();
}

WWW* WWW::Create(const char* url, const uint8_t* postData, int32_t postLength, const WWWHeaders& headers, bool cached,
    const WWWCacheKey& cacheKey, uint32_t crc)
{
    // The string functions below need a real pointer, so null is treated as an empty URL, which
    // gets no version header.
    if (url == nullptr)
        url = "";
    WWWHeaders completed(headers);
    // Case-sensitive on purpose: "HTTP://" URLs are sent without the version header.
    if (std::strlen(url) > 3 && std::strncmp(url, "http", 4) == 0)
        completed[core::string("X-Quelt-Version")] = core::string(GetEngineVersion());
    if (WWWFactoryHook factory = s_WWWFactoryHook.Get())
        return factory(url, postData, postLength, completed, cached, cacheKey, crc);
    return CreateWWW<WWWWithoutBackend>(kMemWebRequest, url, cached, cacheKey, crc);
}

void WWW::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference. The acquire-release order makes writes by earlier owners visible to the thread
    // that destroys the object.
    if (m_ReferenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Copied out first because the member is gone once the destructor has run. The object was
    // built by placement new in CreateWWW, hence the separate destructor call and free.
    const MemLabelIdentifier label = m_MemLabel;
    this->~WWW();
    FreeMemory(this, label);
}

bool WWW::IsDone() const
{
    WebStream* stream = m_WebStream.load(std::memory_order_acquire);
    if (stream == nullptr)
        return IsDownloadThreadDone();
    // Checked before completeness: a failed stream is not taken off the list by the pass, so
    // waiting for it to be detached would never end.
    if (stream->IsFailed())
        return true;
    if (stream->IsComplete())
        return stream->IsDetached();
    // The final feed comes before the download thread ends; a thread that ended without it
    // (failure, cancel) leaves the stream incomplete for good, and the download is done anyway.
    return IsDownloadThreadDone();
}

const char* WWW::GetError()
{
    MutexAutoLock lock(m_ErrorMutex);
    // A text that is already set wins over the stream's failure, for example after a cancel.
    if (!m_Error.empty())
        return m_Error.c_str();
    WebStream* stream = m_WebStream.load(std::memory_order_acquire);
    if (stream != nullptr && stream->IsFailed())
    {
        m_Error = stream->GetError();
        m_Error += " URL: ";
        m_Error += GetUrl();
        return m_Error.c_str();
    }
    return nullptr;
}

void WWW::SetError(const char* text)
{
    MutexAutoLock lock(m_ErrorMutex);
    // Null empties the text, after which GetError can again compose one from a failed stream.
    m_Error = text != nullptr ? text : "";
}

core::string WWW::GetResponseHeaders()
{
    return m_ResponseHeaders;
}

bool WWW::IsCached() const
{
    if (WebStream* stream = m_WebStream.load(std::memory_order_acquire))
        return stream->IsCached();
    return m_Cached;
}

void WWW::SetThreadPriority(int32_t priority)
{
    // Kept even when there is no stream yet, since FeedWebStream gives the stored value to a
    // stream it creates later.
    m_ThreadPriority = priority;
    if (WebStream* stream = m_WebStream.load(std::memory_order_acquire))
        stream->SetPriority(priority);
}

void WWW::FeedWebStream(bool finalCall)
{
    if (!m_StreamInspected)
    {
        LockPartialData();
        const uint8_t* data = GetPartialData();
        const size_t size = GetPartialSize();
        bool archive = false;
        // A first call without any bytes also settles the question: no archive, and no later
        // inspection.
        if (data != nullptr && size != 0)
        {
            FileEntry entry;
            CreateMemoryFileEntry(entry, kMemTempAlloc, kFileAccessRead, const_cast<uint8_t*>(data), size, false);
            FileAccessor accessor;
            if (accessor.Open(entry, kFileAccessRead, 0))
                archive = ReadArchiveSignature(accessor);
        }
        UnlockPartialData();
        // Final either way: bytes that arrive later are never inspected again, so a first chunk
        // shorter than a signature leaves the download a plain one.
        m_StreamInspected = true;
        if (archive)
        {
            if (WebStream* created = WebStream::Create(GetUrl(), m_CacheKey, m_Crc, m_Cached))
            {
                // Done before the pointer is published. The release store pairs with the acquire
                // loads elsewhere, so a thread that sees the stream also sees it with its priority
                // set.
                created->SetPriority(m_ThreadPriority);
                m_WebStream.store(created, std::memory_order_release);
            }
        }
    }
    // Relaxed is enough here, as this same thread is the one that stores the pointer.
    WebStream* stream = m_WebStream.load(std::memory_order_relaxed);
    if (stream == nullptr)
        return;
    LockPartialData();
    const size_t size = GetPartialSize();
    // Progress is counted in 32-bit signed integers, so a larger size is cut to 2147483647 instead
    // of wrapping to a negative number.
    const int32_t available = size > size_t(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(size);
    // Equality is let through on purpose: a final call without new bytes still feeds a count of 0,
    // which is how the stream learns that the data has ended. With 13 bytes fed and 17 available,
    // it passes 4 bytes from offset 13.
    if (available >= m_BytesFed)
    {
        stream->Feed(GetPartialData() + m_BytesFed, available - m_BytesFed, finalCall);
        m_BytesFed = available;
    }
    UnlockPartialData();
}
