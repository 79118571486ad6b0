/*
 * Remembers which method a class and name resolve to, including names that resolve to nothing. A
 * lookup hashes the name, probes the table, confirms the name on a hit, and on a miss asks the
 * class lookup and stores the answer. One table is shared by all callers without a lock. It is
 * created and destroyed by the runtime lifetime registration, and a finished script reload empties
 * it; outside that lifetime lookups go straight to the classes.
 */
#include "Runtime/Mono/ScriptingMethodCache.h"

#include <cstring>
#include <new>
#include <xxhash.h>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingClassLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
constexpr uint32_t kMethodNameHashSeed = 0x8F37154B;
// Bucket counts start here and only double, so they stay powers of two, which the index masks and
// the probe sequence rely on.
constexpr size_t kMinimumBucketCount = 32;

struct MethodCacheKey
{
    ScriptingClassPtr klass;
    uint32_t nameHash;

    bool operator==(const MethodCacheKey& other) const { return klass == other.klass && nameHash == other.nameHash; }
};
// Marks a free bucket, so a stored key must differ from it.
constexpr MethodCacheKey kEmptyKey = {nullptr, 0};

struct MethodCacheBucket
{
    MethodCacheKey key;
    ScriptingMethodPtr method;
    /// For a cached absence, a copy of the name that was not found (a method's own name serves
    /// otherwise); the table owns it.
    char* absentName;
};

// Copies the terminating zero too, since the copy is later compared with strcmp. The caller's
// string may not outlive the call, hence the copy.
char* CopyAbsentName(const char* name)
{
    const size_t length = std::strlen(name);
    char* copy = static_cast<char*>(AllocateMemory(length + 1, 1, kMemLazyScriptCache));
    std::memcpy(copy, name, length + 1);
    return copy;
}

const char* BucketName(const MethodCacheBucket& bucket)
{
    return bucket.method != nullptr ? GetScriptingMethodName(bucket.method) : bucket.absentName;
}

// The key is laid out by hand in 16 bytes because the struct has padding after its 32-bit hash
// with 8-byte pointers; hashing the struct itself could give equal keys different results.
uint32_t HashKey(const MethodCacheKey& key)
{
    unsigned char bytes[16];
    const uint64_t widenedHash = key.nameHash;
    std::memcpy(bytes, &key.klass, sizeof(key.klass));
    std::memcpy(bytes + 8, &widenedHash, sizeof(widenedHash));
    return XXH32(bytes, sizeof(bytes), kMethodNameHashSeed);
}

// An open-addressing table kept at most half full, so a probe for an unknown key soon meets an
// empty bucket. It owns the absent names, and copying is disabled because two tables would free
// the same names.
class ScriptingMethodTable
{
public:
    ScriptingMethodTable() : m_Buckets(kMemLazyScriptCache) { Reset(); }
    ~ScriptingMethodTable() { FreeAbsentNames(); }
    ScriptingMethodTable(const ScriptingMethodTable&) = delete;
    ScriptingMethodTable& operator=(const ScriptingMethodTable&) = delete;

    void Reset()
    {
        // Must come before the clear, as the buckets hold the only pointers to the copied names.
        FreeAbsentNames();
        m_Buckets.clear();
        m_Buckets.shrink_to_fit();
        m_Buckets.resize_initialized(kMinimumBucketCount, MethodCacheBucket{kEmptyKey, nullptr, nullptr});
        m_Entries = 0;
    }

    /// The bucket holding the key, or null.
    MethodCacheBucket* Find(const MethodCacheKey& key)
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t index = HashKey(key) & mask;
        for (size_t probe = 0; probe < m_Buckets.size(); ++probe)
        {
            MethodCacheBucket& bucket = m_Buckets[index];
            if (bucket.key == key)
                return &bucket;
            if (bucket.key == kEmptyKey)
                return nullptr;
            // The step grows by one each time, giving offsets 0, 1, 3, 6, 10 from the home bucket.
            // With a power-of-two size this visits every bucket once within as many probes as
            // there are buckets. Insert must use the same sequence, or Find would miss its
            // entries.
            index = (index + probe + 1) & mask;
        }
        return nullptr;
    }

    /// `absentName` is the table's own copy for a null method. Entries are never erased (a reload
    /// empties the whole table), so probing ends at the first empty bucket.
    void Insert(const MethodCacheKey& key, ScriptingMethodPtr method, char* absentName)
    {
        // With 32 buckets the 16th entry still fits (32 is not above 32); the 17th gives 34 and
        // grows the table to 64.
        if ((m_Entries + 1) * 2 > m_Buckets.size())
            Grow(m_Entries + 1);
        const size_t mask = m_Buckets.size() - 1;
        size_t index = HashKey(key) & mask;
        for (size_t probe = 0; !(m_Buckets[index].key == kEmptyKey); ++probe)
            index = (index + probe + 1) & mask;
        m_Buckets[index] = MethodCacheBucket{key, method, absentName};
        ++m_Entries;
    }

    size_t GetEntryCount() const { return m_Entries; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

private:
    void Grow(size_t entries)
    {
        size_t bucketCount = kMinimumBucketCount;
        while (entries * 2 > bucketCount)
            bucketCount *= 2;
        dynamic_array<MethodCacheBucket> old(kMemLazyScriptCache);
        old.swap(m_Buckets);
        m_Buckets.resize_initialized(bucketCount, MethodCacheBucket{kEmptyKey, nullptr, nullptr});
        m_Entries = 0;
        // Reinserting is needed because the mask changed. The new size already suits all entries,
        // so Insert does not grow again here. Name pointers move over unchanged, and the old array
        // drops its buckets without freeing them.
        for (const MethodCacheBucket& bucket : old)
            if (!(bucket.key == kEmptyKey))
                Insert(bucket.key, bucket.method, bucket.absentName);
    }

    void FreeAbsentNames()
    {
        for (MethodCacheBucket& bucket : m_Buckets)
        {
            FreeMemory(bucket.absentName, kMemLazyScriptCache);
            // Nulled so that a later pass over the same buckets does not free the name twice.
            bucket.absentName = nullptr;
        }
    }

    dynamic_array<MethodCacheBucket> m_Buckets;
    size_t m_Entries = 0;
};

ScriptingMethodTable* s_MethodTable = nullptr;

// Cached classes and methods belong to the assemblies loaded before, so their addresses may be
// invalid or reused after a reload.
void ClearMethodTableAfterReload()
{
    if (s_MethodTable != nullptr)
        s_MethodTable->Reset();
}

void CreateScriptingMethodCache(void*)
{
    void* block = AllocateMemory(sizeof(ScriptingMethodTable), alignof(ScriptingMethodTable), kMemLazyScriptCache);
    s_MethodTable = new (block) ScriptingMethodTable();
    GetCallbackRegistry().scriptReloadCompleted.Register(&ClearMethodTableAfterReload);
}

void DestroyScriptingMethodCache(void*)
{
    // Unregistered before the table goes, so the registry keeps no callback into a cache that has
    // ended.
    GetCallbackRegistry().scriptReloadCompleted.Unregister(&ClearMethodTableAfterReload);
    if (s_MethodTable == nullptr)
        return;
    s_MethodTable->~ScriptingMethodTable();
    FreeMemory(s_MethodTable, kMemLazyScriptCache);
    s_MethodTable = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_ScriptingMethodCacheLifetime(&CreateScriptingMethodCache, &DestroyScriptingMethodCache, 0);
} // namespace

uint32_t HashScriptingMethodName(const char* name, size_t length)
{
    return XXH32(name, length, kMethodNameHashSeed);
}

ScriptingMethodPtr FindScriptingMethodCached(ScriptingClassPtr klass, const char* name)
{
    if (s_MethodTable == nullptr)
        return FindScriptingMethodWithFlags(klass, name, kSearchInstanceOnly);
    const MethodCacheKey key = {klass, HashScriptingMethodName(name, std::strlen(name))};
    if (MethodCacheBucket* hit = s_MethodTable->Find(key))
    {
        // The key holds only the name's hash: a hit counts only when the entry's name is the one
        // asked for. A colliding name is looked up directly; the entry stays with the name that
        // made it.
        if (std::strcmp(BucketName(*hit), name) == 0)
            return hit->method;
        return FindScriptingMethodWithFlags(klass, name, kSearchInstanceOnly);
    }
    ScriptingMethodPtr method = FindScriptingMethodWithFlags(klass, name, kSearchInstanceOnly);
    // Find has just missed this key, which meets Insert's no-duplicate rule. The table takes over
    // the copied name; a found method needs none, because its own name is compared.
    s_MethodTable->Insert(key, method, method == nullptr ? CopyAbsentName(name) : nullptr);
    return method;
}

void ClearScriptingMethodCache()
{
    ClearMethodTableAfterReload();
}

size_t GetScriptingMethodCacheEntryCount()
{
    return s_MethodTable != nullptr ? s_MethodTable->GetEntryCount() : 0;
}

size_t GetScriptingMethodCacheBucketCount()
{
    return s_MethodTable != nullptr ? s_MethodTable->GetBucketCount() : 0;
}
