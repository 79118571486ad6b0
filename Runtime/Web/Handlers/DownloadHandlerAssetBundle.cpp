/*
 * Streams a downloaded archive into a bundle load operation and hands out the resulting bundle on
 * request. OnStart opens the receiving phase, or jumps straight to data complete when the cache
 * can serve the version; OnReceiveData feeds the load, Complete ends its input, and GetAssetBundle
 * finishes the load on the main thread. The atomic phase links these steps across threads: it is
 * stored with release after a step's work and read with acquire before the next.
 */
#include "Runtime/Web/Handlers/DownloadHandlerAssetBundle.h"

#include <new>

#include "Runtime/Bundles/AssetBundle.h"
#include "Runtime/Bundles/AssetBundleCachingLoadOperation.h"
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"
#include "Runtime/Bundles/AssetBundleUnloading.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Web/Requests/WebRequestError.h"

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::Create(const char* url, uint32_t crc)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerAssetBundle), alignof(DownloadHandlerAssetBundle), kMemWebRequest,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return nullptr;
    DownloadHandlerAssetBundle* handler = new (block) DownloadHandlerAssetBundle();
    handler->m_Load = CreateAsyncOperation<AssetBundleConvertingLoadOperation>(kMemDefault);
    if (handler->m_Load == nullptr)
    {
        // The destructor this triggers finds m_Load null, so DropLoad returns at once and only the
        // handler's own block is freed.
        handler->Release();
        return nullptr;
    }
    handler->m_Load->m_DisplayName = url;
    handler->m_Load->m_ExpectedCrc = crc;
    return handler;
}

DownloadHandlerAssetBundle* DownloadHandlerAssetBundle::CreateCached(const char* url, const char* bundleName, const Hash128& hash,
    uint32_t crc)
{
    void* block = AllocateMemory(sizeof(DownloadHandlerAssetBundle), alignof(DownloadHandlerAssetBundle), kMemWebRequest,
        kAllocateOptionReturnNullIfOutOfMemory);
    if (block == nullptr)
        return nullptr;
    DownloadHandlerAssetBundle* handler = new (block) DownloadHandlerAssetBundle();
    AssetBundleCachingLoadOperation* load = CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemDefault, core::string(url));
    if (load == nullptr)
    {
        handler->Release();
        return nullptr;
    }
    load->SetCacheIdentity(core::string(bundleName), hash);
    load->m_ExpectedCrc = crc;
    handler->m_Load = load;
    // A second, typed pointer to the same load that holds no reference of its own; DropLoad clears
    // both together.
    handler->m_CachingLoad = load;
    return handler;
}

DownloadHandlerAssetBundle::~DownloadHandlerAssetBundle()
{
    DropLoad();
}

void DownloadHandlerAssetBundle::DropLoad()
{
    if (m_Load == nullptr)
        return;
    // Until its main-thread step ran the load also holds its pipeline's reference: this handler is
    // the pipeline, so it drops that one too.
    if (m_PipelineReferenceHeld)
    {
        // Cancelled while both references are still held, so the load is alive for the call. Once
        // GetAssetBundle has completed the load the flag is false, and only the handler's own
        // reference below is dropped.
        m_Load->Cancel();
        m_Load->Release();
        m_PipelineReferenceHeld = false;
    }
    m_Load->Release();
    m_Load = nullptr;
    m_CachingLoad = nullptr;
}

// The format must contain exactly one %s, which receives the text. The failed phase is stored last
// and makes GetError report an error and OnReceiveData refuse further bytes.
void DownloadHandlerAssetBundle::Fail(const char* format, const core::string& text)
{
    ReportError(FormatString(format, text.c_str()).c_str());
    m_Phase.store(kPhaseFailed, std::memory_order_release);
}

int32_t DownloadHandlerAssetBundle::OnStart()
{
    DownloadHandler::OnStart();
    // The cached version is opened only if the load says the cache serves it; if opening fails,
    // the handler falls through to a normal download.
    if (m_CachingLoad != nullptr && m_CachingLoad->IsServedFromCache() && m_CachingLoad->OpenCachedVersion())
    {
        // With the data already complete, a later Complete does nothing and GetAssetBundle can
        // resolve the bundle right away.
        m_Phase.store(kPhaseDataComplete, std::memory_order_release);
        return kWebErrorNoTransferNeeded;
    }
    m_Phase.store(kPhaseReceiving, std::memory_order_release);
    return kWebErrorNone;
}

uint64_t DownloadHandlerAssetBundle::OnReceiveData(const void* data, uint64_t length)
{
    const int32_t phase = m_Phase.load(std::memory_order_acquire);
    if (m_Load == nullptr || m_AssetBundle != nullptr || phase == kPhaseFailed)
        return 0;
    // Bytes that arrive outside the receiving phase are accepted but neither fed nor counted, so
    // the transfer does not fail over them.
    if (phase != kPhaseReceiving)
        return length;
    if (!m_Load->FeedData(data, length))
    {
        Fail("Error while downloading Asset Bundle: %s", m_Load->GetErrorMessage());
        return 0;
    }
    AddBytesReceived(length);
    return length;
}

void DownloadHandlerAssetBundle::Complete()
{
    if (m_Load == nullptr || m_AssetBundle != nullptr || m_Phase.load(std::memory_order_acquire) != kPhaseReceiving)
        return;
    // An empty body is failed here, before the load is told that its data ended.
    if (GetBytesReceived() == 0)
    {
        ReportError("Asset Bundle download is complete, but no data have been received");
        m_Phase.store(kPhaseFailed, std::memory_order_release);
        return;
    }
    if (!m_Load->FinishData())
    {
        Fail("Error while downloading Asset Bundle: %s", m_Load->GetErrorMessage());
        return;
    }
    m_Phase.store(kPhaseDataComplete, std::memory_order_release);
}

float DownloadHandlerAssetBundle::GetProgress() const
{
    return m_Load != nullptr ? m_Load->GetProgress() : 0.0f;
}

bool DownloadHandlerAssetBundle::IsDone() const
{
    const int32_t phase = m_Phase.load(std::memory_order_acquire);
    if (phase == kPhaseDataComplete || phase == kPhaseResolved)
        return true;
    // In the remaining phases, failed included, the load itself decides; after an abort dropped
    // it, the answer is false.
    return m_Load != nullptr && m_Load->IsDone();
}

int32_t DownloadHandlerAssetBundle::GetError() const
{
    return m_Phase.load(std::memory_order_acquire) == kPhaseFailed ? kWebErrorReceivedNoData : kWebErrorNone;
}

void DownloadHandlerAssetBundle::OnAbort()
{
    // Data that is complete survives a late abort: the load stays, and GetAssetBundle can still
    // make the bundle from it.
    if (IsDone())
        return;
    if (m_AssetBundle != nullptr)
        UnloadAssetBundle(*m_AssetBundle, true);
    m_AssetBundle = nullptr;
    // With the load gone, OnReceiveData returns 0 for further chunks and GetAssetBundle no longer
    // tries to resolve.
    DropLoad();
}

AssetBundle* DownloadHandlerAssetBundle::GetAssetBundle()
{
    // The data-complete phase lets this block run once: it leaves the phase as resolved or failed,
    // so later calls return the stored pointer without completing the load again.
    if (m_Load != nullptr && m_AssetBundle == nullptr && m_Phase.load(std::memory_order_acquire) == kPhaseDataComplete)
    {
        m_Load->CompleteSynchronously();
        // Completing the load ran its main-thread step, which gives up the pipeline's reference;
        // left true, the flag would make DropLoad release that reference a second time.
        m_PipelineReferenceHeld = false;
        m_AssetBundle = m_Load->GetAssetBundle();
        if (m_Load->GetResult() != 0)
            Fail("Error while getting Asset Bundle: %s", m_Load->GetErrorMessage());
        else
            m_Phase.store(kPhaseResolved, std::memory_order_release);
    }
    return m_AssetBundle;
}
