#include "Runtime/Player/Web/WWWCached.h"

#include "Runtime/Player/Web/BundleLoadOperationBase.h"

WWWCached::WWWCached(MemLabelIdentifier label) : WWW(label) {}

WWWCached::~WWWCached()
{
    SetLoadOperation(nullptr);
    DestroyWWW(m_NetworkDownload);
}

// Unlike the network download's own size, the cached bundle's is known without finishing.
uint64_t WWWCached::GetSizeWhenDone()
{
    return m_LoadOperation != nullptr ? m_LoadOperation->GetBundleSize() : 0;
}

uint64_t WWWCached::GetSizeSoFar()
{
    return WWWCached::GetSizeWhenDone();
}

void WWWCached::SetPriority(int32_t priority)
{
    // Stored first: a network download started later begins with it.
    m_Priority = priority;
    if (m_LoadOperation != nullptr)
        m_LoadOperation->SetPriority(priority);
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->SetPriority(priority);
}

void WWWCached::SetLoadOperation(BundleLoadOperationBase* operation)
{
    if (operation != nullptr)
        operation->AddReference();
    if (m_LoadOperation != nullptr)
        m_LoadOperation->Release();
    m_LoadOperation = operation;
}

void WWWCached::StartNetworkDownload(WWW* download)
{
    if (download == m_NetworkDownload)
        return;
    DestroyWWW(m_NetworkDownload);
    m_NetworkDownload = download;
    if (m_NetworkDownload != nullptr)
        m_NetworkDownload->SetPriority(m_Priority);
}
