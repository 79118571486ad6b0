#pragma once
// A converting bundle load that knows the bundle's identity in the asset-bundle cache (URL, bundle
// name, hash): what it converts becomes a version of the cache for writing, "__data" with its
// "__info", held by this process (its "__lock" locked) for as long as the bundle made from it is
// loaded. When the cache cannot take it (a refused name, no room, no folder) the bundle still
// loads, from an in-memory folder.
//
//     AssetBundleCachingLoadOperation* load = CreateAsyncOperation<AssetBundleCachingLoadOperation>(kMemDefault, url);
//     load->SetCacheIdentity(bundleName, hash);
//     load->FeedData(bytes, count); ... load->FinishData();
//     load->CompleteSynchronously();
//
// Threads: as the converting operation; SetCacheIdentity on the main thread before the first
// FeedData.
#include "Runtime/Bundles/AssetBundleConvertingLoadOperation.h"
#include "Runtime/Memory/Hashing/Hash128.h"

class AssetBundleCachingLoadOperation : public AssetBundleConvertingLoadOperation
{
public:
    /// Display name the URL, converting on the converter's own thread.
    AssetBundleCachingLoadOperation(MemLabelIdentifier label, const core::string& url);

    /// Stores the bundle name and hash and the version's relative path in the cache (empty, so
    /// not cached, when the name the URL or bundle name gives is refused), and holds the current
    /// cache for writing the version will go to. Main thread.
    void SetCacheIdentity(const core::string& bundleName, const Hash128& hash);

    /// Whether the cache holds this version (name and hash), answered by the caching manager. Any
    /// thread that may ask the manager.
    bool IsServedFromCache() const;
    /// Opens the cached version's data in place and holds the version while the bundle uses it;
    /// false (nothing changed) when the cache does not hold it or its data cannot be opened. The
    /// main-thread step then loads the bundle from it; no byte is fed.
    bool OpenCachedVersion();

    const core::string& GetUrl() const { return m_Url; }
    const core::string& GetBundleName() const { return m_BundleName; }
    const Hash128& GetHash() const { return m_Hash; }
    /// The version's path relative to a cache folder; empty when it is not to be cached.
    const core::string& GetCacheRelativePath() const { return m_CacheRelativePath; }

private:
    core::string m_BundleName;
    Hash128 m_Hash;
    core::string m_Url;
};
