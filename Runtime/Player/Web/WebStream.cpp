/*
 * Turns downloaded chunks into a bundle load and publishes the outcome through atomic flags.
 * Create links a stream into a circular list, Feed drives its load and sets failed, cached and
 * complete, and UpdateWebStreams or WaitUntilComplete then detaches a successful one.
 * GetAssetBundleInstanceID finally trades the load for the bundle's ID. The list needs
 * InitWebStreamList first; without it streams still work but hold no list reference.
 */
#include "Runtime/Player/Web/WebStream.h"

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Player/Loop/FrameHooks.h"
#include "Runtime/Player/Web/WWW.h"
#include "Runtime/Player/Web/WebStreamLoad.h"

namespace
{
// Constant-initialised, so it is ready before the dynamic initialisers of other translation units
// run.
constinit SeamSlot<WebStreamLoadFactoryHook> s_WebStreamLoadFactoryHook;
// The sentinel of the circular list; null before InitWebStreamList and after the clean-up.
WebStream* s_WebStreamList = nullptr;

void InitWebStreamListCallback(void*)
{
    InitWebStreamList();
}

void CleanupWebStreamListCallback(void*)
{
    CleanupWebStreamList();
}

RegisterRuntimeInitializeAndCleanup s_WebStreamListRegistration(&InitWebStreamListCallback, &CleanupWebStreamListCallback, 0);
} // namespace

Mutex& WebStreamMutex()
{
    // Built on first use and never destroyed, so a download thread still ending at exit finds it.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

void SetWebStreamLoadFactoryHook(WebStreamLoadFactoryHook hook)
{
    s_WebStreamLoadFactoryHook.Set(hook);
}

WebStreamLoadFactoryHook GetWebStreamLoadFactoryHook()
{
    return s_WebStreamLoadFactoryHook.Get();
}

WebStream::WebStream() : m_Error(kMemString) {}

WebStream::~WebStream() = default;

WebStream* WebStream::Create(const char* url, const WWWCacheKey& cacheKey, uint32_t crc, bool cached)
{
    WebStreamLoadFactoryHook factory = s_WebStreamLoadFactoryHook.Get();
    if (factory == nullptr)
        return nullptr;
    // The load is made before the stream is allocated, so a factory that gives none leaves nothing
    // to free.
    WebStreamLoad* load = factory(url, crc, cached, cacheKey.name, cacheKey.hash);
    if (load == nullptr)
        return nullptr;
    void* memory = AllocateMemory(sizeof(WebStream), alignof(WebStream), kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
    WebStream* stream = new (memory) WebStream();
    stream->m_Load = load;
    MutexAutoLock lock(WebStreamMutex());
    // The list's reference and the creator's.
    stream->m_ReferenceCount = 2;
    if (s_WebStreamList != nullptr)
    {
        // New streams go right behind the sentinel. After adding A and then B the forward order is
        // B, A, so the sentinel's m_Previous is the oldest stream. The sentinel's old successor
        // must be patched before m_Next is overwritten.
        stream->m_Next = s_WebStreamList->m_Next;
        stream->m_Previous = s_WebStreamList;
        s_WebStreamList->m_Next->m_Previous = stream;
        s_WebStreamList->m_Next = stream;
    }
    else
    {
        // No list (before initialisation or after clean-up): the list's reference is not taken.
        stream->m_ReferenceCount = 1;
    }
    return stream;
}

void WebStream::Retain()
{
    MutexAutoLock lock(WebStreamMutex());
    ++m_ReferenceCount;
}

// The caller holds the mutex and has checked that the stream is linked. Clearing m_Next is what
// makes IsLinked false, so the list's reference is not dropped twice.
void WebStream::Unlink()
{
    m_Previous->m_Next = m_Next;
    m_Next->m_Previous = m_Previous;
    m_Next = nullptr;
    m_Previous = nullptr;
}

bool WebStream::DropReference()
{
    MutexAutoLock lock(WebStreamMutex());
    if (--m_ReferenceCount > 0)
        return false;
    if (IsLinked())
        Unlink();
    return true;
}

void WebStream::Destroy()
{
    if (m_Load != nullptr)
        m_Load->ReleaseStream();
    m_Load = nullptr;
    this->~WebStream();
    FreeMemory(this, kMemFile);
}

// DropReference has given its lock back by the time Destroy calls into the load.
void WebStream::Release()
{
    if (DropReference())
        Destroy();
}

// A refusal sets failed at once but complete only with the final call; later bytes are then
// neither counted nor passed on. Chunks of 400 and 100 bytes, the second final, leave m_BytesFed
// at 500 and finish the load.
void WebStream::Feed(const uint8_t* bytes, int32_t count, bool finalCall)
{
    if (m_Load == nullptr)
        return;
    if (!IsFailed())
    {
        m_BytesFed += count;
        if (count > 0 && !m_Load->FeedStream(bytes, static_cast<uint64_t>(count)))
        {
            // The text is written before the release store, so a thread that sees IsFailed also
            // sees the whole text.
            m_Error = m_Load->GetStreamError();
            m_Failed.store(true, std::memory_order_release);
        }
    }
    if (IsFailed())
    {
        if (finalCall)
            m_Complete.store(true, std::memory_order_release);
        return;
    }
    if (!finalCall)
        return;
    if (m_Load->FinishStream())
    {
        m_Cached.store(m_Load->IsStreamCached(), std::memory_order_release);
    }
    else
    {
        m_Error = m_Load->GetStreamError();
        m_Failed.store(true, std::memory_order_release);
    }
    // Complete comes last: a reader that sees it also sees the final cached and failed flags, so
    // UpdateWebStreams cannot take a failed finish for a success.
    m_Complete.store(true, std::memory_order_release);
}

bool WebStream::IsDone() const
{
    if (IsFailed())
        return true;
    return IsComplete() && IsDetached();
}

uint64_t WebStream::GetExpectedSize() const
{
    return m_Load != nullptr ? m_Load->GetStreamExpectedSize() : 0;
}

void WebStream::SetPriority(int32_t priority)
{
    if (m_Load != nullptr)
        m_Load->SetStreamPriority(priority);
}

void WebStream::WaitUntilComplete()
{
    // Only a final Feed call ends this loop, even for a failed stream, so the thread that feeds
    // the stream must not wait here.
    while (!IsComplete())
        Thread::Sleep(0.001);
    if (!IsFailed() && m_Load != nullptr)
        Detach();
}

void WebStream::Detach()
{
    m_Detached.store(true, std::memory_order_release);
    bool last = false;
    {
        MutexAutoLock lock(WebStreamMutex());
        if (!IsLinked())
            return;
        Unlink();
        last = --m_ReferenceCount == 0;
    }
    // The stream may be gone after this, so callers must hold their own reference or not touch it
    // again.
    if (last)
        Destroy();
}

int32_t WebStream::GetAssetBundleInstanceID()
{
    if (m_BundleInstanceID != 0)
        return m_BundleInstanceID;
    if (IsFailed() || m_Load == nullptr)
        return 0;
    // The load is used once and let go. When it yields 0, later calls find no load and return 0
    // again without a retry.
    m_BundleInstanceID = m_Load->CompleteStreamAndGetBundleInstanceID();
    m_Load->ReleaseStream();
    m_Load = nullptr;
    return m_BundleInstanceID;
}

void UpdateWebStreams()
{
    MutexAutoLock lock(WebStreamMutex());
    if (s_WebStreamList == nullptr)
        return;
    // Oldest first; the successor is read before a detach may free the current stream.
    WebStream* stream = s_WebStreamList->m_Previous;
    while (stream != s_WebStreamList)
    {
        WebStream* previous = stream->m_Previous;
        if (!stream->IsFailed() && stream->m_Load != nullptr && stream->IsComplete())
            stream->Detach();
        stream = previous;
    }
}

void InitWebStreamList()
{
    {
        MutexAutoLock lock(WebStreamMutex());
        if (s_WebStreamList == nullptr)
        {
            void* memory = AllocateMemory(sizeof(WebStream), alignof(WebStream), kMemFile, kAllocateOptionNone, __FILE__, __LINE__);
            s_WebStreamList = new (memory) WebStream();
            // Linked to itself, an empty list needs no null checks when streams are inserted or
            // unlinked.
            s_WebStreamList->m_Next = s_WebStreamList;
            s_WebStreamList->m_Previous = s_WebStreamList;
        }
    }
    SetWebStreamsUpdateHook(&UpdateWebStreams);
}

void CleanupWebStreamList()
{
    SetWebStreamsUpdateHook(nullptr);
    MutexAutoLock lock(WebStreamMutex());
    if (s_WebStreamList == nullptr)
        return;
    WebStream* sentinel = s_WebStreamList;
    // Cleared before the streams go, so a later Create sees no list and takes one reference only.
    s_WebStreamList = nullptr;
    while (sentinel->m_Next != sentinel)
    {
        WebStream* stream = sentinel->m_Next;
        stream->Unlink();
        // A stream still held elsewhere survives with null links, so its last Release does not
        // reach for the freed sentinel.
        if (--stream->m_ReferenceCount == 0)
            stream->Destroy();
    }
    sentinel->m_Next = nullptr;
    sentinel->m_Previous = nullptr;
    sentinel->~WebStream();
    FreeMemory(sentinel, kMemFile);
}
