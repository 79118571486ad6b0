// The internal calls of the managed Cache and Caching. A Cache is a handle into the manager's
// list; every call that reads a cache through its handle refuses a handle whose cache is gone
// (handles are never reused, so an old one can never reach a newer cache). The legacy Caching
// properties act on the current cache for writing.
#include <cstdint>
#include <cstring>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/ManagedListFill.h"
#include "Runtime/Bundles/Cache.h"
#include "Runtime/Bundles/CachingManager.h"
#include "Runtime/Memory/Hashing/Hash128.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace
{
// The handle given to scripts when there is no cache; CacheOrRaise refuses it like any other
// handle that finds nothing.
constexpr int32_t kNoCacheHandle = -1;

// Looks the handle up anew on each call, so no cache pointer is kept between calls. The returned
// reference is meant for use within the current call only.
Cache& CacheOrRaise(int32_t handle)
{
    Cache* cache = GetCachingManager().FindCacheByHandle(handle);
    if (cache == nullptr)
        RaiseInvalidOperationException("Cache is invalid.");
    return *cache;
}

// The way back from a native cache to a handle; null becomes -1, so the calls that return a cache
// need no null case of their own.
int32_t CacheHandleOf(const Cache* cache)
{
    return cache != nullptr ? cache->GetHandle() : kNoCacheHandle;
}

// Tests the converted text, so a null name and an empty one meet the same check. The calls that
// delete versions use it, and nothing is cleared for a nameless bundle.
core::string CachingBundleNameOrRaise(ScriptingStringPtr name)
{
    core::string text = ScriptingStringToUTF8(name);
    if (text.empty())
        RaiseArgumentException("Input AssetBundle name cannot be null or empty.");
    return text;
}

// Only asks whether the handle still finds a cache; unlike its neighbours it answers false for a
// dead one instead of raising.
bool Cache_IsValidInternal(int32_t handle)
{
    return GetCachingManager().FindCacheByHandle(handle) != nullptr;
}

bool Cache_IsReadonlyInternal(int32_t handle)
{
    return CacheOrRaise(handle).IsReadOnly();
}

ScriptingStringPtr Cache_GetPathInternal(int32_t handle)
{
    // A reference to the cache's own text, used at once for the managed copy and not kept.
    const core::string& path = CacheOrRaise(handle).GetPath();
    return ScriptingStringFromUTF8Length(path.c_str(), static_cast<uint32_t>(path.size()));
}

// Does not raise for a dead handle but passes on the manager's answer, which
// Caching_INTERNAL_CALL_RemoveCache treats as not found when it is negative.
int32_t Cache_GetIndexInternal(int32_t handle)
{
    return GetCachingManager().GetCacheIndexByHandle(handle);
}

int64_t Cache_GetSpaceFreeInternal(int32_t handle)
{
    return static_cast<int64_t>(CacheOrRaise(handle).GetSpaceFreeBelowMaximum());
}

int64_t Cache_GetMaximumDiskSpaceAvailableInternal(int32_t handle)
{
    return CacheOrRaise(handle).GetMaximumAvailableDiskSpace();
}

void Cache_SetMaximumDiskSpaceAvailableInternal(int32_t handle, int64_t bytes)
{
    CacheOrRaise(handle).SetMaximumAvailableDiskSpace(bytes);
}

int64_t Cache_GetCachingDiskSpaceUsedInternal(int32_t handle)
{
    return CacheOrRaise(handle).GetOccupied();
}

int32_t Cache_GetExpirationDelay(int32_t handle)
{
    return CacheOrRaise(handle).GetExpirationDelay();
}

// Goes through the same free function as the legacy expirationDelay setter, so a change made by
// handle and one made on the current cache take the same path.
void Cache_SetExpirationDelay(int32_t handle, int32_t seconds)
{
    SetCacheExpirationDelay(CacheOrRaise(handle), seconds);
}

bool Cache_IsReadyInternal(int32_t handle)
{
    return CacheOrRaise(handle).IsReady();
}

bool Cache_ClearCacheInternal(int32_t handle)
{
    return CacheOrRaise(handle).ClearCache();
}

bool Cache_ClearCacheExpirationInternal(int32_t handle, int32_t seconds)
{
    return CacheOrRaise(handle).ClearExpiration(seconds);
}

// Acts through the manager and not through one handle; Cache_ClearCacheInternal is the call for a
// single cache.
bool Caching_ClearCache()
{
    return GetCachingManager().ClearCache();
}

bool Caching_ClearCacheExpiration(int32_t seconds)
{
    return GetCachingManager().ClearExpiration(seconds);
}

// Ignores the name and answers -1 for every bundle.
int32_t Caching_GetVersionFromCache(ScriptingStringPtr)
{
    return -1;
}

// The name is checked before the manager is asked, so an empty name raises and removes nothing.
bool Caching_INTERNAL_CALL_ClearCachedVersion(ScriptingStringPtr name, const Hash128* hash)
{
    const core::string bundleName = CachingBundleNameOrRaise(name);
    return GetCachingManager().ClearCachedVersion(bundleName, *hash);
}

bool Caching_INTERNAL_CALL_ClearOtherCachedVersions(ScriptingStringPtr name, const Hash128* hash)
{
    const core::string bundleName = CachingBundleNameOrRaise(name);
    return GetCachingManager().ClearOtherCachedVersions(bundleName, *hash, true);
}

// Uses the same manager call as ClearOtherCachedVersions, but with a default hash and false as the
// last argument, since the script names no version here.
bool Caching_ClearAllCachedVersions(ScriptingStringPtr name)
{
    const core::string bundleName = CachingBundleNameOrRaise(name);
    return GetCachingManager().ClearOtherCachedVersions(bundleName, Hash128(), false);
}

// Does not use the name check of the clearing calls, so an empty name goes to the manager as it
// is. The result is a new array with one Hash128 per version.
ScriptingArrayPtr Caching_GetCachedVersions(ScriptingStringPtr name)
{
    CachedVersionList versions;
    GetCachingManager().GetCachedVersions(ScriptingStringToUTF8(name), versions);
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowHash128), sizeof(Hash128),
        static_cast<uint32_t>(versions.size()));
    // Hashes are plain values without managed references, so copying their bytes into the elements
    // is enough.
    for (size_t i = 0; i < versions.size(); ++i)
        std::memcpy(GetScriptingArrayElementPtr(array, static_cast<int>(i), sizeof(Hash128)), &versions[i], sizeof(Hash128));
    return array;
}

// Fills a list the script passes in instead of making a new array, with the same versions in the
// same order.
void Caching_GetCachedVersionsInternal(ScriptingStringPtr name, ScriptingObjectPtr list)
{
    CachedVersionList versions;
    GetCachingManager().GetCachedVersions(ScriptingStringToUTF8(name), versions);
    ManagedListFill fill(list, GetCoreScriptingClasses().Class(kCoreRowHash128), sizeof(Hash128),
        static_cast<uint32_t>(versions.size()));
    // The fill is tested before every element, so nothing is written once it is invalid. Finish
    // still runs afterwards, with the full version count.
    for (size_t i = 0; i < versions.size() && fill.IsValid(); ++i)
        std::memcpy(fill.ElementPtr(static_cast<uint32_t>(i)), &versions[i], sizeof(Hash128));
    fill.Finish(static_cast<uint32_t>(versions.size()));
}

// The URL and the name are both passed on without an empty check, and the hash is read through the
// caller's pointer.
bool Caching_INTERNAL_CALL_IsVersionCached(ScriptingStringPtr url, ScriptingStringPtr name, const Hash128* hash)
{
    return GetCachingManager().IsVersionCached(ScriptingStringToUTF8(url), ScriptingStringToUTF8(name), *hash);
}

bool Caching_INTERNAL_CALL_MarkAsUsed(ScriptingStringPtr url, ScriptingStringPtr name, const Hash128* hash)
{
    return GetCachingManager().MarkAsUsed(ScriptingStringToUTF8(url), ScriptingStringToUTF8(name), *hash);
}

// The managed CacheIndex: the folder name, then the bytes used and the expiry time as 32 bits.
struct ManagedCacheIndex
{
    ScriptingStringPtr name;
    int32_t bytesUsed;
    int32_t expires;
};
// Guards the slot arithmetic in Caching_get_index: with 8-byte pointers an element is exactly two
// slots, so element 3 starts at byte 48, which is slot 6. Another field would break that factor of
// 2 and put the names in the wrong places.
static_assert(sizeof(ManagedCacheIndex) == 16, "a CacheIndex element is 16 bytes");

// Builds one element per cache folder, in the manager's order. The two numbers are written
// directly into the element, while the name needs the array's reference setter.
ScriptingArrayPtr Caching_get_index()
{
    const CacheList& folders = GetCachingManager().GetCacheFolderList();
    ScriptingArrayPtr array = NewScriptingArray(GetCoreScriptingClasses().Class(kCoreRowCacheIndex), sizeof(ManagedCacheIndex),
        static_cast<uint32_t>(folders.size()));
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const Cache& folder = *folders[i];
        auto* element = static_cast<ManagedCacheIndex*>(GetScriptingArrayElementPtr(array, static_cast<int>(i), sizeof(ManagedCacheIndex)));
        element->bytesUsed = static_cast<int32_t>(folder.GetOccupied());
        element->expires = static_cast<int32_t>(folder.GetExpirationTime());
        // The name is element i's first field, pointer slot 2i of the array: stored through the
        // array's write barrier so the collector sees the reference.
        SetScriptingArrayElementString(array, static_cast<int>(i) * 2, ScriptingStringFromUTF8(folder.GetName().c_str()));
    }
    return array;
}

// May return null, so each legacy property tests it: the getters then answer 0 and the setters do
// nothing, where the handle calls would raise.
Cache* CachingCurrentCache()
{
    return GetCachingManager().GetCurrentCacheForWriting();
}

int64_t Caching_get_spaceFree()
{
    Cache* cache = CachingCurrentCache();
    return cache != nullptr ? static_cast<int64_t>(cache->GetSpaceFreeBelowMaximum()) : 0;
}

int64_t Caching_get_maximumAvailableDiskSpace()
{
    Cache* cache = CachingCurrentCache();
    return cache != nullptr ? cache->GetMaximumAvailableDiskSpace() : 0;
}

// Without a current cache the value is dropped; it is not remembered for a cache chosen later.
void Caching_set_maximumAvailableDiskSpace(int64_t bytes)
{
    if (Cache* cache = CachingCurrentCache())
        cache->SetMaximumAvailableDiskSpace(bytes);
}

int64_t Caching_get_spaceOccupied()
{
    Cache* cache = CachingCurrentCache();
    return cache != nullptr ? cache->GetOccupied() : 0;
}

int32_t Caching_get_expirationDelay()
{
    Cache* cache = CachingCurrentCache();
    return cache != nullptr ? cache->GetExpirationDelay() : 0;
}

void Caching_set_expirationDelay(int32_t seconds)
{
    if (Cache* cache = CachingCurrentCache())
        SetCacheExpirationDelay(*cache, seconds);
}

bool Caching_get_compressionEnabled()
{
    return GetCachingManager().IsCompressionEnabled();
}

void Caching_set_compressionEnabled(bool enabled)
{
    GetCachingManager().SetCompressionEnabled(enabled);
}

bool Caching_get_ready()
{
    return GetCachingManager().IsReady();
}

// Gives the handle back through the out pointer, since a managed Cache is only that number.
void Caching_INTERNAL_CALL_AddCache_Internal(ScriptingStringPtr path, bool readOnly, int32_t* handle)
{
    *handle = GetCachingManager().AddCache(ScriptingStringToUTF8(path), readOnly);
}

void Caching_INTERNAL_CALL_GetCacheAt(int32_t index, int32_t* handle)
{
    CachingManager& manager = GetCachingManager();
    // Valid indices run from 0 to the count less one: with two caches, 0 and 1 pass while -1 and 2
    // raise. The sign is tested before the cast, because a negative index would turn into a huge
    // unsigned one.
    if (index < 0 || static_cast<size_t>(index) >= manager.GetCacheCount())
        RaiseIndexOutOfRangeException("Invalid input cache index %d", index);
    *handle = CacheHandleOf(manager.GetCacheAt(index));
}

// An empty path raises, but a path that finds no cache does not: the script gets the handle -1,
// which Cache_IsValidInternal can test.
void Caching_INTERNAL_CALL_GetCacheByPath(ScriptingStringPtr path, int32_t* handle)
{
    const core::string text = ScriptingStringToUTF8(path);
    if (text.empty())
        RaiseArgumentException("Invalid empty input cache path.");
    *handle = CacheHandleOf(GetCachingManager().GetCacheByPath(text));
}

bool Caching_INTERNAL_CALL_RemoveCache(const int32_t* handle)
{
    CachingManager& manager = GetCachingManager();
    // The manager removes by position, so the handle is turned into an index right before the
    // removal. Positions can change when caches are moved, so an index should not be kept.
    const int32_t index = manager.GetCacheIndexByHandle(*handle);
    if (index < 0)
        RaiseInvalidOperationException("Cache is invalid.");
    return manager.RemoveCache(index);
}

// Both handles are resolved before the list is touched, so a bad one leaves the order as it was.
// The source is checked first, and its message wins when both are bad.
void CachingMoveCache(const int32_t* source, const int32_t* destination, bool before)
{
    CachingManager& manager = GetCachingManager();
    Cache* moved = manager.FindCacheByHandle(*source);
    if (moved == nullptr)
        RaiseArgumentException("Cache src is invalid.");
    Cache* target = manager.FindCacheByHandle(*destination);
    if (target == nullptr)
        RaiseArgumentException("Cache dst is invalid.");
    // Moving a cache next to itself is accepted as nothing to do, so the manager is not asked to
    // place an element relative to itself.
    if (moved == target)
        return;
    if (before)
        manager.MoveCacheBefore(moved, target);
    else
        manager.MoveCacheAfter(moved, target);
}

void Caching_INTERNAL_CALL_MoveCacheBefore(const int32_t* source, const int32_t* destination)
{
    CachingMoveCache(source, destination, true);
}

void Caching_INTERNAL_CALL_MoveCacheAfter(const int32_t* source, const int32_t* destination)
{
    CachingMoveCache(source, destination, false);
}

int32_t Caching_get_cacheCount()
{
    return static_cast<int32_t>(GetCachingManager().GetCacheCount());
}

void Caching_INTERNAL_get_defaultCache(int32_t* handle)
{
    *handle = CacheHandleOf(GetCachingManager().GetDefaultCache());
}

// Writes -1 when there is no current cache, so the getter itself does not raise.
void Caching_INTERNAL_get_currentCacheForWriting(int32_t* handle)
{
    *handle = CacheHandleOf(CachingCurrentCache());
}

// Refuses a dead handle first and a read-only cache second, so the current cache stays unchanged
// in both cases. The order matters because the second check needs the cache that the first one
// found.
void Caching_INTERNAL_set_currentCacheForWriting(const int32_t* handle)
{
    CachingManager& manager = GetCachingManager();
    Cache& cache = CacheOrRaise(*handle);
    // The manager would otherwise be given a cache to write to that does not take writes; the
    // message names it by its path.
    if (cache.IsReadOnly())
        RaiseInvalidOperationException("The input cache '%s' is readonly.", cache.GetPath().c_str());
    manager.SetCurrentCacheForWriting(&cache);
}
} // namespace

#include "CachingBindings.gen.h"
