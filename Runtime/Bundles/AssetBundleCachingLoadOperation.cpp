/*
 * Ties a converting load to one version in the cache, in either of two ways. SetCacheIdentity
 * fixes the relative path and the cache that the base class writes the converted data to, whereas
 * OpenCachedVersion opens a version that is already stored, so nothing is converted. Both depend
 * on the relative path: while it is empty, the lookups here answer false.
 */
#include "Runtime/Bundles/AssetBundleCachingLoadOperation.h"

#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Memory/Paths/PathNames.h"

AssetBundleCachingLoadOperation::AssetBundleCachingLoadOperation(MemLabelIdentifier label, const core::string& url)
    : AssetBundleConvertingLoadOperation(label)
    , m_Url(url)
{
    m_DisplayName = url;
    m_ConvertOnOwnThread = true;
}

void AssetBundleCachingLoadOperation::SetCacheIdentity(const core::string& bundleName, const Hash128& hash)
{
    m_BundleName = bundleName;
    m_Hash = hash;
    m_CacheRelativePath = GetCachedVersionRelativePath(m_Url, bundleName, hash);
    // A refused name passes null, which also drops a cache held from an earlier call.
    HoldCacheForWriting(m_CacheRelativePath.empty() ? nullptr : GetCachingManager().GetCurrentCacheForWriting());
}

bool AssetBundleCachingLoadOperation::IsServedFromCache() const
{
    return !m_CacheRelativePath.empty() && GetCachingManager().IsVersionCached(m_Url, m_BundleName, m_Hash);
}

bool AssetBundleCachingLoadOperation::OpenCachedVersion()
{
    if (m_CacheRelativePath.empty() || GetArchiveReader() != nullptr)
        return false;
    CachingManager& manager = GetCachingManager();
    Cache* cache = nullptr;
    core::string versionFolder;
    CacheFileNameList fileNames;
    if (!manager.FindCachedVersion(m_Url, m_BundleName, m_Hash, cache, versionFolder, fileNames) || cache == nullptr)
        return false;
    if (OpenArchiveInPlace(AppendPathName(versionFolder, core::string("__data")), 0) != kAssetBundleOpenedInPlace)
    {
        // FeedData refuses bytes while a reader is set, so a failed open must leave none behind if
        // the load is to convert instead.
        ReleaseArchiveReader();
        return false;
    }
    // The bundle releases the version through the manager when it is unloaded.
    cache->LockVersion(versionFolder);
    m_DataPath = versionFolder;
    m_DataInCache = true;
    manager.MarkAsUsed(m_Url, m_BundleName, m_Hash);
    return true;
}
