/*
 * Maps the bytes of a descriptor-set key to a written set through an open-addressed hash table. A
 * lookup first probes the published table without a lock; on an empty bucket or a sequence that
 * shows a write, it starts over under the mutex, where it finds the key or makes a set, resizes
 * the table if needed and stores the entry. A purge turns entries into deleted buckets and hands
 * their sets to a free list that later misses draw from. Deleted buckets stay in the probe chains
 * until they are reused or the table is replaced.
 */
#include "Runtime/GfxDevice/vulkan/Descriptors/VKDescriptorSetCache.h"

#include <cstring>
#include <new>

#include "Runtime/GfxDevice/vulkan/Submission/VKReleaseQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Hashing/CityHash.h"

// Lock-free readers and in-place writers meet in published buckets, so every field a reader
// looks at is atomic and each bucket is a sequence lock: a writer makes the sequence odd, rewrites
// the bucket and makes it even again; a reader that saw an odd sequence, or a different one after
// its comparison, takes the mutex instead of trusting what it read. The key words are compared
// with relaxed loads, as cheap as a plain comparison of the bytes.
namespace
{
constexpr uint32_t kMinimumBuckets = 32;
// 16 records of 24 bytes make 48 words of 8 bytes.
constexpr uint32_t kKeyWords = kVKDescriptorSetBindings * sizeof(VKDescriptorRecord) / sizeof(uint64_t);

// A probe ends at an empty bucket but steps over a deleted one, because a key inserted while that
// bucket was live may lie further along.
enum BucketState : uint32_t
{
    kBucketEmpty = 0,
    kBucketDeleted = 1,
    kBucketLive = 2,
};

// With 32 buckets the limit is 16, deleted ones included, so a new key that finds 16 in use forces
// a rebuild. The empty buckets left over are what ends the probe for an absent key.
uint32_t GrowThreshold(uint32_t bucketCount)
{
    return static_cast<uint32_t>(float(bucketCount) * 0.5f);
}

// Rounds down: 12 for 64 buckets, 25 for 128. The gap to the growth limit keeps a table from
// switching back and forth between two sizes.
uint32_t ShrinkThreshold(uint32_t bucketCount)
{
    return static_cast<uint32_t>(float(bucketCount) * 0.2f);
}

// The smallest power of two, at least 32, of which `count` is below half.
uint32_t BucketsFor(uint32_t count)
{
    uint32_t buckets = kMinimumBuckets;
    // 15 entries stay at 32 buckets, while 16 are not below half of 32 and get 64.
    while (count >= GrowThreshold(buckets))
        buckets *= 2;
    return buckets;
}

// A key whose highest binding is 1 has 48 bytes, hence 6 words. The cap at the size of the
// descriptor array keeps hashing and comparing inside it.
uint32_t KeyWordCount(const VKDescriptorSetKey& key)
{
    const uint32_t length = key.keyLength <= sizeof(key.descriptors) ? key.keyLength : sizeof(key.descriptors);
    return length / sizeof(uint64_t);
}

uint64_t KeyWord(const VKDescriptorSetKey& key, uint32_t index)
{
    uint64_t word;
    // The copy reads the union's bytes as an integer whichever member was written, without
    // breaking the aliasing rules.
    std::memcpy(&word, reinterpret_cast<const uint8_t*>(key.descriptors) + index * sizeof(uint64_t), sizeof(word));
    return word;
}

// A retired table: freed by the release queue once the frames that may still probe it are done.
class RetiredDescriptorTable final : public VKReleasable
{
public:
    // The free function is passed in because the table type is private to the cache and cannot be
    // named here.
    RetiredDescriptorTable(VKReleaseQueue* queue, void* table, void (*free)(void*)) : VKReleasable(queue), m_Table(table), m_Free(free) {}
    ~RetiredDescriptorTable() override { m_Free(m_Table); }

private:
    void* m_Table;
    void (*m_Free)(void*);
};
} // namespace

struct VKDescriptorSetCache::Bucket
{
    std::atomic<uint32_t> sequence{0};
    std::atomic<uint32_t> state{kBucketEmpty};
    // The handle as an integer; zero before the first store and again after a purge.
    std::atomic<uint64_t> set{0};
    std::atomic<uint64_t> words[kKeyWords];
    // Read and written under the mutex only (purges, rebuilds).
    uint32_t hash = 0;
    // Purges need the mask, length and types to tell which words hold a handle and of which kind.
    uint16_t bindingMask = 0;
    uint16_t keyLength = 0;
    uint8_t types[kVKDescriptorSetBindings] = {};

    // Compares only the key's own words. Callers check the state first, since a purge leaves the
    // words in place.
    bool Matches(const VKDescriptorSetKey& key, uint32_t wordCount) const
    {
        for (uint32_t i = 0; i < wordCount; ++i)
        {
            if (words[i].load(std::memory_order_relaxed) != KeyWord(key, i))
                return false;
        }
        return true;
    }

    uint64_t Word(uint32_t index) const { return words[index].load(std::memory_order_relaxed); }

    // Writers hold the mutex, so a plain load and store can count: 4 becomes 5 here and 6 in
    // EndWrite. The fence orders the odd value before the writes that follow, so a reader that
    // picked up one of them finds the sequence changed when it checks again.
    void BeginWrite()
    {
        sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    // The release store makes the whole bucket visible to a reader that acquires the even value.
    void EndWrite() { sequence.store(sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // The key's descriptors (zero past its length), its set and the bookkeeping of purges.
    void Store(const VKDescriptorSetKey& key, uint32_t keyHash, VkDescriptorSet descriptorSet)
    {
        const uint32_t wordCount = KeyWordCount(key);
        // All 48 words are rewritten, because a reused bucket may still hold those of a longer
        // key.
        for (uint32_t i = 0; i < kKeyWords; ++i)
            words[i].store(i < wordCount ? KeyWord(key, i) : 0, std::memory_order_relaxed);
        set.store(reinterpret_cast<uint64_t>(descriptorSet), std::memory_order_relaxed);
        state.store(kBucketLive, std::memory_order_relaxed);
        hash = keyHash;
        bindingMask = key.bindingMask;
        keyLength = static_cast<uint16_t>(wordCount * sizeof(uint64_t));
        std::memcpy(types, key.types, sizeof(types));
    }
};

struct VKDescriptorSetCache::Table
{
    uint32_t bucketCount = 0;
    // Buckets in use, deleted ones included.
    uint32_t elementCount = 0;
    uint32_t deletedCount = 0;
    // Set by a purge and acted on at a later insertion, so a purge itself does not replace the
    // table.
    bool considerShrinking = false;
    Bucket* buckets = nullptr;
};

// The count must be a power of two, because probes wrap around with bucketCount - 1 as a mask.
VKDescriptorSetCache::Table* VKDescriptorSetCache::NewTable(uint32_t bucketCount)
{
    void* block = AllocateMemory(sizeof(Table), 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    Table* table = new (block) Table();
    table->bucketCount = bucketCount;
    void* buckets = AllocateMemory(sizeof(Bucket) * bucketCount, 16, kMemGfxDevice, kAllocateOptionNone, __FILE__, __LINE__);
    table->buckets = static_cast<Bucket*>(buckets);
    for (uint32_t i = 0; i < bucketCount; ++i)
    {
        Bucket* bucket = new (&table->buckets[i]) Bucket();
        for (std::atomic<uint64_t>& word : bucket->words)
            word.store(0, std::memory_order_relaxed);
    }
    return table;
}

// The buckets were built with placement new, so their destructors run by hand before the memory
// goes back.
void VKDescriptorSetCache::FreeTable(Table* table)
{
    if (table == nullptr)
        return;
    for (uint32_t i = 0; i < table->bucketCount; ++i)
        table->buckets[i].~Bucket();
    FreeMemory(table->buckets, kMemGfxDevice);
    table->~Table();
    FreeMemory(table, kMemGfxDevice);
}

VKDescriptorSetCache::VKDescriptorSetCache() : m_Table(NewTable(kMinimumBuckets)), m_Retired(kMemGfxDevice)
{
}

VKDescriptorSetCache::~VKDescriptorSetCache()
{
    FreeTable(m_Table.load(std::memory_order_relaxed));
    for (Table* table : m_Retired)
        FreeTable(table);
}

uint32_t VKDescriptorSetCache::HashKey(const VKDescriptorSetKey& key)
{
    // Zero means that no hash is cached. A cached one is used as it stands, so it has to match the
    // current contents or the probe starts in the wrong place.
    if (key.hash != 0)
        return key.hash;
    return static_cast<uint32_t>(CityHash64(key.descriptors, KeyWordCount(key) * sizeof(uint64_t)));
}

VkDescriptorSet VKDescriptorSetCache::GetOrCreate(const VKDescriptorSetKey& key, const VKDescriptorSetSource& source)
{
    const uint32_t hash = HashKey(key);
    const uint32_t wordCount = KeyWordCount(key);
    {
        // Pairs with the release store that publishes a table, so its buckets are seen fully
        // built.
        const Table* table = m_Table.load(std::memory_order_acquire);
        const uint32_t mask = table->bucketCount - 1;
        uint32_t index = hash & mask;
        // The step grows by one each time: from bucket 5 of 32 the probe goes to 6, 8, 11 and 15.
        // With a power of two this visits each bucket once in bucketCount steps.
        for (uint32_t probe = 1; probe <= table->bucketCount; ++probe)
        {
            const Bucket& bucket = table->buckets[index];
            const uint32_t before = bucket.sequence.load(std::memory_order_acquire);
            if ((before & 1) != 0)
                break;
            const uint32_t state = bucket.state.load(std::memory_order_relaxed);
            // A miss: the locked path below makes the set.
            if (state == kBucketEmpty)
                break;
            if (state == kBucketLive && bucket.Matches(key, wordCount))
            {
                const uint64_t set = bucket.set.load(std::memory_order_relaxed);
                // Keeps the second sequence load after the reads of the words and the set; equal
                // values then mean that both came from the same write.
                std::atomic_thread_fence(std::memory_order_acquire);
                if (bucket.sequence.load(std::memory_order_relaxed) == before && set != 0)
                    return reinterpret_cast<VkDescriptorSet>(set);
                break;
            }
            index = (index + probe) & mask;
        }
    }

    // Another thread may have inserted the key since the probe above, so the search is repeated;
    // otherwise one key could end up with two sets.
    MutexAutoLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    uint32_t mask = table->bucketCount - 1;
    uint32_t index = hash & mask;
    Bucket* target = nullptr;
    for (uint32_t probe = 1; probe <= table->bucketCount; ++probe)
    {
        Bucket& bucket = table->buckets[index];
        const uint32_t state = bucket.state.load(std::memory_order_relaxed);
        if (state == kBucketEmpty)
        {
            if (target == nullptr)
                target = &bucket;
            break;
        }
        // The first deleted bucket is remembered for reuse, but the search goes on because the key
        // may still follow.
        if (state == kBucketDeleted)
        {
            if (target == nullptr)
                target = &bucket;
        }
        else if (bucket.Matches(key, wordCount))
            return reinterpret_cast<VkDescriptorSet>(bucket.set.load(std::memory_order_relaxed));
        index = (index + probe) & mask;
    }

    // The set is made and written before its entry exists: a failed allocation stores nothing,
    // and no reader ever meets the key without its set.
    const VkDescriptorSet set = MakeSet(key, source);
    if (set == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;

    const uint32_t live = table->elementCount - table->deletedCount;
    uint32_t resized = 0;
    if (table->considerShrinking && table->bucketCount > kMinimumBuckets && live < ShrinkThreshold(table->bucketCount))
    {
        // With 10 live entries in 128 buckets, 10 is below 25, so 64 is tried; its limit of 12 is
        // still above 10, so the result is 32.
        resized = table->bucketCount / 2;
        while (resized > kMinimumBuckets && ShrinkThreshold(resized) > live)
            resized /= 2;
    }
    else if (table->elementCount + 1 > GrowThreshold(table->bucketCount) || target == nullptr)
        resized = BucketsFor(live + 1);

    // Growth is sized by live entries only: 16 used buckets of 32 with 10 deleted leave 6 live,
    // and BucketsFor(7) is 32 again, so that rebuild just drops the deleted ones.
    if (resized != 0)
    {
        Table* rebuilt = Rebuild(table, resized);
        // The new table is published before the old one is retired, so later lookups no longer
        // start in the old one.
        m_Table.store(rebuilt, std::memory_order_release);
        Retire(table, source.releaseQueue);
        table = rebuilt;
        mask = table->bucketCount - 1;
        index = hash & mask;
        // The earlier target points into the retired table. The rebuilt one has no deleted buckets
        // and enough empty ones for this loop to end without a bound.
        target = nullptr;
        for (uint32_t probe = 1; target == nullptr; ++probe)
        {
            if (table->buckets[index].state.load(std::memory_order_relaxed) == kBucketEmpty)
                target = &table->buckets[index];
            index = (index + probe) & mask;
        }
    }

    // A deleted bucket is already part of elementCount, so reusing it lowers only deletedCount.
    if (target->state.load(std::memory_order_relaxed) == kBucketDeleted)
        --table->deletedCount;
    else
        ++table->elementCount;
    target->BeginWrite();
    target->Store(key, hash, set);
    target->EndWrite();
    return set;
}

VkDescriptorSet VKDescriptorSetCache::MakeSet(const VKDescriptorSetKey& key, const VKDescriptorSetSource& source)
{
    VkDescriptorSet set = VK_NULL_HANDLE;
    // Purged sets go first, which spares the pools. A reused set still holds its old descriptors
    // until it is written below.
    if (source.freeList != nullptr && source.freeList->size() != 0)
    {
        set = source.freeList->back();
        source.freeList->pop_back();
    }
    else if (source.pools != nullptr && source.counts != nullptr)
        set = source.pools->AllocateSet(source.layout, source.counts);
    if (set != VK_NULL_HANDLE)
        WriteDescriptorSet(set, key, source.device);
    return set;
}

// Copies live entries only, placing them by their stored hash. No sequence is touched because
// readers cannot reach this table until the caller publishes it.
VKDescriptorSetCache::Table* VKDescriptorSetCache::Rebuild(Table* from, uint32_t bucketCount)
{
    Table* table = NewTable(bucketCount);
    const uint32_t mask = bucketCount - 1;
    for (uint32_t i = 0; i < from->bucketCount; ++i)
    {
        const Bucket& old = from->buckets[i];
        if (old.state.load(std::memory_order_relaxed) != kBucketLive)
            continue;
        uint32_t index = old.hash & mask;
        for (uint32_t probe = 1; table->buckets[index].state.load(std::memory_order_relaxed) != kBucketEmpty; ++probe)
            index = (index + probe) & mask;
        Bucket& bucket = table->buckets[index];
        for (uint32_t w = 0; w < kKeyWords; ++w)
            bucket.words[w].store(old.Word(w), std::memory_order_relaxed);
        bucket.set.store(old.set.load(std::memory_order_relaxed), std::memory_order_relaxed);
        bucket.state.store(kBucketLive, std::memory_order_relaxed);
        bucket.hash = old.hash;
        bucket.bindingMask = old.bindingMask;
        bucket.keyLength = old.keyLength;
        std::memcpy(bucket.types, old.types, sizeof(bucket.types));
        ++table->elementCount;
    }
    return table;
}

void VKDescriptorSetCache::Retire(Table* table, VKReleaseQueue* queue)
{
    if (queue == nullptr)
    {
        m_Retired.push_back(table);
        return;
    }
    // Forced: readers that loaded the table just before it was replaced may still be probing.
    Release(NewReleasable<RetiredDescriptorTable>(queue, table, [](void* retired) { FreeTable(static_cast<Table*>(retired)); }), true);
}

// Walks the whole table, since entries are found by contents and not by handle. The kind is
// compared along with the value because handles of different kinds may share a number.
uint32_t VKDescriptorSetCache::Purge(VKDescriptorPurgeKind kind, uint64_t handle, dynamic_array<VkDescriptorSet>& freeList)
{
    MutexAutoLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    uint32_t purged = 0;
    for (uint32_t i = 0; i < table->bucketCount; ++i)
    {
        Bucket& bucket = table->buckets[i];
        if (bucket.state.load(std::memory_order_relaxed) != kBucketLive)
            continue;
        bool stale = false;
        // Stops at the first match, so a set that names the handle twice joins the free list once;
        // a second entry would give the same set to two keys.
        for (uint32_t binding = 0; binding < kVKDescriptorSetBindings && !stale; ++binding)
        {
            // Skips bindings whose record lies past the stored key: binding 1 needs 6 words, but a
            // 24-byte key has 3.
            if ((bucket.bindingMask & (1u << binding)) == 0 || (binding + 1) * 3 > bucket.keyLength / sizeof(uint64_t))
                continue;
            // A record is three words: buffer, offset, range; sampler, image view, layout; or the
            // texel view first.
            const uint32_t first = binding * 3;
            switch (bucket.types[binding])
            {
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC: stale = kind == kVKPurgeBuffer && bucket.Word(first) == handle; break;
                case VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER:
                case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                // Input attachments name a view as much as sampled images do: a later view with
                // the same handle value must not meet the old set.
                case VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT: stale = kind == kVKPurgeImageView && bucket.Word(first + 1) == handle; break;
                case VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER:
                case VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER: stale = kind == kVKPurgeBufferView && bucket.Word(first) == handle; break;
                default: break;
            }
        }
        if (!stale)
            continue;
        // The handle has to be saved before the bucket's copy is cleared below.
        freeList.push_back(reinterpret_cast<VkDescriptorSet>(bucket.set.load(std::memory_order_relaxed)));
        bucket.BeginWrite();
        // Marking the bucket empty instead would cut the probe chain and hide keys stored beyond
        // it.
        bucket.state.store(kBucketDeleted, std::memory_order_relaxed);
        bucket.set.store(0, std::memory_order_relaxed);
        bucket.EndWrite();
        ++table->deletedCount;
        table->considerShrinking = true;
        ++purged;
    }
    return purged;
}

// The entries are dropped without their sets going to a free list. Tables in m_Retired stay until
// the destructor.
void VKDescriptorSetCache::Reset()
{
    MutexAutoLock lock(m_Mutex);
    FreeTable(m_Table.load(std::memory_order_relaxed));
    m_Table.store(NewTable(kMinimumBuckets), std::memory_order_release);
}

uint32_t VKDescriptorSetCache::GetBucketCount()
{
    MutexAutoLock lock(m_Mutex);
    return m_Table.load(std::memory_order_relaxed)->bucketCount;
}

uint32_t VKDescriptorSetCache::GetLiveCount()
{
    MutexAutoLock lock(m_Mutex);
    const Table* table = m_Table.load(std::memory_order_relaxed);
    return table->elementCount - table->deletedCount;
}
