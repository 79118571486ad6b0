/*
 * Answers the WWW queries by forwarding them to a load operation and a network download; either,
 * both or neither may be present. IsDone and GetProgress ask the load operation first, while the
 * time estimate, URL and web stream come from the network download alone. SetLoadOperation and
 * StartNetworkDownload differ in ownership: the first adds a reference, the second takes over the
 * caller's. The destructor gives both back.
 */
#include "Runtime/Player/Web/WWWCached.h"

#include "Runtime/Player/Web/BundleLoadOperationBase.h"

WWWCached::WWWCached(MemLabelIdentifier label, const WWWCacheKey& cacheKey, uint32_t crc) : WWW(label, true, cacheKey, crc) {}

WWWCached::~WWWCached()
{
    SetLoadOperation(nullptr);
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->Release();
}

// Unlike the network download's own size, the cached bundle's is known without finishing.
size_t WWWCached::GetSize()
{
    return WWWCached::GetPartialSize();
}

size_t WWWCached::GetPartialSize() const
{
    return m_LoadOperation != nullptr ? static_cast<size_t>(m_LoadOperation->GetBundleSize()) : 0;
}

double WWWCached::GetETA() const
{
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetETA() : 0.0;
}

void WWWCached::Cancel()
{
    SetError("WWW request was cancelled");
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->Cancel();
}

bool WWWCached::IsDone() const
{
    if (m_LoadOperation != nullptr)
        return m_LoadOperation->IsDone();
    // Reached only without a load operation: with both present, a finished download is not enough,
    // since the bundle may still be loading.
    return m_NetworkDownload == nullptr || m_NetworkDownload->IsDone();
}

float WWWCached::GetProgress() const
{
    if (m_LoadOperation != nullptr)
        return m_LoadOperation->GetProgress();
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetProgress() : 1.0f;
}

float WWWCached::GetUploadProgress() const
{
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetUploadProgress() : 1.0f;
}

const char* WWWCached::GetError()
{
    if (const char* own = WWW::GetError())
        return own;
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetError() : nullptr;
}

const char* WWWCached::GetUrl() const
{
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetUrl() : "";
}

// The order is the reverse of IsDone: a present network download decides, and the load operation
// is asked only without one.
bool WWWCached::HasDownloadedOrMayBlock()
{
    if (m_NetworkDownload != nullptr)
        return m_NetworkDownload->HasDownloadedOrMayBlock();
    return WWWCached::IsDone();
}

void WWWCached::BlockUntilDone()
{
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->BlockUntilDone();
}

WebStream* WWWCached::GetWebStream() const
{
    return m_NetworkDownload != nullptr ? m_NetworkDownload->GetWebStream() : nullptr;
}

bool WWWCached::IsDownloadThreadDone() const
{
    return m_NetworkDownload == nullptr || m_NetworkDownload->IsDownloadThreadDone();
}

void WWWCached::SetThreadPriority(int32_t priority)
{
    // Stored first: a network download started later begins with it.
    WWW::SetThreadPriority(priority);
    if (m_LoadOperation != nullptr)
        m_LoadOperation->SetPriority(priority);
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->SetThreadPriority(priority);
}

void WWWCached::SetLoadOperation(BundleLoadOperationBase* operation)
{
    if (operation != nullptr)
        operation->AddReference();
    // The new reference is taken first, so setting the operation already held keeps it alive: a
    // count of 1 goes to 2 and back to 1, never through 0.
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
    m_LoadOperation = operation;
}

void WWWCached::StartNetworkDownload(WWW* download)
{
    // Setting the same download again must stop here, as the release below could free the object
    // that is then stored.
    if (download == m_NetworkDownload)
        return;
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->Release();
    m_NetworkDownload = download;
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->SetThreadPriority(GetThreadPriority());
}
