// The bundle loads a legacy download's web stream feeds: a converting load for a plain download, a
// caching one when the download is meant for the cache, made by the factory installed below.
#include "Runtime/Bundles/AssetBundleCachingLoadOperation.h"
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"
#include "Runtime/Core/Logging/ReportError.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Player/Loading/AsyncOperation.h"

namespace
{
WebStreamLoad* CreateAssetBundleWebStreamLoad(const char* url, uint32_t crc, bool cached, const core::string& cacheName,
    const Hash128& hash)
{
    AssetBundleConvertingLoadOperation* load = nullptr;
    if (cached)
    {
        AssetBundleCachingLoadOperation* caching = CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemDefault, core::string(url));
        if (caching != nullptr)
            caching->SetCacheIdentity(cacheName, hash);
        load = caching;
    }
    else
    {
        load = CreateAsyncOperation<AssetBundleConvertingLoadOperation>(kMemDefault);
        if (load != nullptr)
            load->m_DisplayName = url;
    }
    if (load == nullptr)
        return nullptr;
    load->m_ExpectedCrc = crc;
    // The stream holds both references a new bundle load starts with: its own and the pipeline's
    // that the completion step drops.
    return load;
}

struct AssetBundleWebStreamLoadInstallation
{
    AssetBundleWebStreamLoadInstallation() { SetWebStreamLoadFactoryHook(&CreateAssetBundleWebStreamLoad); }
};
AssetBundleWebStreamLoadInstallation s_AssetBundleWebStreamLoadInstallation;
} // namespace

bool AssetBundleConvertingLoadOperation::FeedStream(const uint8_t* bytes, uint64_t count)
{
    return FeedData(bytes, count);
}

bool AssetBundleConvertingLoadOperation::FinishStream()
{
    return FinishData();
}

core::string AssetBundleConvertingLoadOperation::GetStreamError() const
{
    return GetErrorMessage();
}

uint64_t AssetBundleConvertingLoadOperation::GetStreamExpectedSize() const
{
    return GetArchiveFileSize();
}

bool AssetBundleConvertingLoadOperation::IsStreamCached() const
{
    return m_DataInCache;
}

void AssetBundleConvertingLoadOperation::SetStreamPriority(int32_t priority)
{
    SetPriority(priority);
}

int32_t AssetBundleConvertingLoadOperation::CompleteStreamAndGetBundleInstanceID()
{
    if (!m_StreamPipelineReferenceHeld)
        return GetAssetBundle() != nullptr ? GetAssetBundleInstanceID() : 0;
    m_StreamPipelineReferenceHeld = false;
    // Drops the pipeline's reference; the stream's own keeps the operation alive.
    CompleteSynchronously();
    return GetAssetBundle() != nullptr ? GetAssetBundleInstanceID() : 0;
}

void AssetBundleConvertingLoadOperation::ReleaseStream()
{
    if (m_StreamPipelineReferenceHeld)
    {
        m_StreamPipelineReferenceHeld = false;
        Cancel();
        Release();
    }
    Release();
}
