#include "Runtime/Bundles/AssetBundleCachingLoadOperation.h"

#include "Runtime/Bundles/CachePaths.h"
#include "Runtime/Bundles/CachingManager.h"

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
    HoldCacheForWriting(m_CacheRelativePath.empty() ? nullptr : GetCachingManager().GetCurrentCacheForWriting());
}
