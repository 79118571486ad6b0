// The asset-bundle cache as scripts see it: a Cache is one folder of it, held by a handle that no
// other cache ever gets (a removed cache's handle stays invalid); Caching is the list of folders
// searched in order and the one new versions are written to.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;

namespace QueltEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public partial struct Cache : IEquatable<Cache>
    {
        int m_Handle;

        internal int handle { get { return m_Handle; } }

        public bool valid { get { return IsValidInternal(m_Handle); } }
        public bool ready { get { return IsReadyInternal(m_Handle); } }
        public bool readOnly { get { return IsReadonlyInternal(m_Handle); } }
        public string path { get { return GetPathInternal(m_Handle); } }
        public int index { get { return GetIndexInternal(m_Handle); } }
        public long spaceFree { get { return GetSpaceFreeInternal(m_Handle); } }
        public long maximumAvailableStorageSpace
        {
            get { return GetMaximumDiskSpaceAvailableInternal(m_Handle); }
            set { SetMaximumDiskSpaceAvailableInternal(m_Handle, value); }
        }
        public long spaceOccupied { get { return GetCachingDiskSpaceUsedInternal(m_Handle); } }
        public int expirationDelay
        {
            get { return GetExpirationDelay(m_Handle); }
            set { SetExpirationDelay(m_Handle, value); }
        }

        public bool ClearCache() { return ClearCacheInternal(m_Handle); }
        public bool ClearCache(int expiration) { return ClearCacheExpirationInternal(m_Handle, expiration); }

        public static bool operator==(Cache lhs, Cache rhs) { return lhs.m_Handle == rhs.m_Handle; }
        public static bool operator!=(Cache lhs, Cache rhs) { return lhs.m_Handle != rhs.m_Handle; }
        public bool Equals(Cache other) { return m_Handle == other.m_Handle; }
        public override bool Equals(object other) { return other is Cache && Equals((Cache)other); }
        public override int GetHashCode() { return m_Handle; }
    }

    /// One folder of the older cache layout.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    public static partial class Caching
    {
        // The call without an argument is an internal call of its own (ClearCache): both must not
        // share one internal-call name, or one of them would run the other's native function.
        public static bool ClearCache(int expiration) { return ClearCacheExpiration(expiration); }

        public static Cache AddCache(string cachePath) { return AddCache(cachePath, false); }

        public static Cache AddCache(string cachePath, bool isReadonly)
        {
            Cache cache;
            INTERNAL_CALL_AddCache_Internal(cachePath, isReadonly, out cache);
            return cache;
        }

        public static Cache GetCacheAt(int cacheIndex)
        {
            Cache cache;
            INTERNAL_CALL_GetCacheAt(cacheIndex, out cache);
            return cache;
        }

        public static Cache GetCacheByPath(string cachePath)
        {
            Cache cache;
            INTERNAL_CALL_GetCacheByPath(cachePath, out cache);
            return cache;
        }

        public static bool RemoveCache(Cache cache) { return INTERNAL_CALL_RemoveCache(ref cache); }
        public static void MoveCacheBefore(Cache src, Cache dst) { INTERNAL_CALL_MoveCacheBefore(ref src, ref dst); }
        public static void MoveCacheAfter(Cache src, Cache dst) { INTERNAL_CALL_MoveCacheAfter(ref src, ref dst); }

        public static Cache defaultCache
        {
            get
            {
                Cache cache;
                INTERNAL_get_defaultCache(out cache);
                return cache;
            }
        }

        public static Cache currentCacheForWriting
        {
            get
            {
                Cache cache;
                INTERNAL_get_currentCacheForWriting(out cache);
                return cache;
            }
            set { INTERNAL_set_currentCacheForWriting(ref value); }
        }

        public static bool ClearCachedVersion(string assetBundleName, Hash128 hash)
        {
            return INTERNAL_CALL_ClearCachedVersion(assetBundleName, ref hash);
        }

        public static bool ClearOtherCachedVersions(string assetBundleName, Hash128 hash)
        {
            return INTERNAL_CALL_ClearOtherCachedVersions(assetBundleName, ref hash);
        }

        public static void GetCachedVersions(string assetBundleName, List<Hash128> outCachedVersions)
        {
            GetCachedVersionsInternal(assetBundleName, outCachedVersions);
        }

        public static bool IsVersionCached(string url, Hash128 hash)
        {
            return INTERNAL_CALL_IsVersionCached(url, "", ref hash);
        }

        public static bool MarkAsUsed(string url, Hash128 hash)
        {
            return INTERNAL_CALL_MarkAsUsed(url, "", ref hash);
        }
    }
}
