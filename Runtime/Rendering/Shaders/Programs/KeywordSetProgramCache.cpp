/*
 * Maps keyword sets to variants in one bucket array whose count stays a power of two, so a mask
 * does the work of the modulo in each probe. Find and Insert walk the same probe sequence, which
 * is what makes a stored entry reachable again. Insert asks Grow for room, and Grow and Reset get
 * their new, emptied block from Allocate. When Grow gets no memory, the old entries stay usable
 * and only the insertion fails.
 */
#include "Runtime/Rendering/Shaders/Programs/KeywordSetProgramCache.h"

#include <xxhash.h>

#include "Runtime/Memory/Allocation.h"

namespace
{
bool IsEmptyKeywordSetKey(const ShaderKeywordBits& keywords)
{
    // The AND is all ones only when each of the four words is, so one clear bit anywhere makes a
    // key storable.
    return (keywords.words[0] & keywords.words[1] & keywords.words[2] & keywords.words[3]) == ~uint64_t(0);
}

template<class Bucket>
void EmptyKeywordSetBuckets(Bucket* buckets, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        for (uint64_t& word : buckets[i].key.words)
            word = ~uint64_t(0);
        buckets[i].value = nullptr;
    }
}
} // namespace

uint32_t HashShaderKeywordBits(const ShaderKeywordBits& keywords)
{
    static_assert(sizeof(keywords.words) == 32);
    return XXH32(keywords.words, sizeof(keywords.words), kKeywordSetHashSeed);
}

KeywordSetProgramCache::KeywordSetProgramCache()
{
    Allocate(kKeywordSetCacheInitialBuckets);
}

KeywordSetProgramCache::~KeywordSetProgramCache()
{
    FreeMemory(m_Buckets, kMemSTL);
}

bool KeywordSetProgramCache::Allocate(size_t bucketCount)
{
    void* block = AllocateMemory(bucketCount * sizeof(Bucket), alignof(Bucket), kMemSTL, kAllocateOptionReturnNullIfOutOfMemory);
    // Nothing has been touched yet, so on failure the caller still has its former buckets, count
    // and size.
    if (block == nullptr)
        return false;
    Bucket* buckets = static_cast<Bucket*>(block);
    EmptyKeywordSetBuckets(buckets, bucketCount);
    FreeMemory(m_Buckets, kMemSTL);
    m_Buckets = buckets;
    m_BucketCount = bucketCount;
    m_Size = 0;
    return true;
}

bool KeywordSetProgramCache::Find(const ShaderKeywordBits& keywords, ShaderProgram*& variant) const
{
    return Find(keywords, HashShaderKeywordBits(keywords), variant);
}

bool KeywordSetProgramCache::Find(const ShaderKeywordBits& keywords, uint32_t hash, ShaderProgram*& variant) const
{
    // An all-ones key would equal the first empty bucket it met and pass for a stored null, so it
    // is turned away before probing.
    if (m_BucketCount == 0 || IsEmptyKeywordSetKey(keywords))
        return false;
    const size_t mask = m_BucketCount - 1;
    size_t at = hash & mask;
    // At most half the buckets are used, so a probe sequence meets an empty one well before it
    // has visited every bucket.
    for (size_t step = 1; step <= m_BucketCount; ++step)
    {
        const Bucket& bucket = m_Buckets[at];
        if (bucket.key == keywords)
        {
            variant = bucket.value;
            return true;
        }
        if (IsEmptyKeywordSetKey(bucket.key))
            return false;
        at = (at + step) & mask;
    }
    return false;
}

bool KeywordSetProgramCache::Insert(const ShaderKeywordBits& keywords, ShaderProgram* variant)
{
    return Insert(keywords, HashShaderKeywordBits(keywords), variant);
}

// `hash` must be HashShaderKeywordBits(keywords): Grow computes it anew from the key when it moves
// entries, so another value would not lead back to them.
bool KeywordSetProgramCache::Insert(const ShaderKeywordBits& keywords, uint32_t hash, ShaderProgram* variant)
{
    if (IsEmptyKeywordSetKey(keywords))
        return false;
    if (m_BucketCount == 0 && !Allocate(kKeywordSetCacheInitialBuckets))
        return false;
    for (;;)
    {
        const size_t mask = m_BucketCount - 1;
        size_t at = hash & mask;
        for (size_t step = 1; step <= m_BucketCount; ++step)
        {
            Bucket& bucket = m_Buckets[at];
            if (bucket.key == keywords)
            {
                bucket.value = variant;
                return true;
            }
            // With 32 buckets the 16th entry still fits (16 * 2 = 32); the 17th (34 > 32) leaves
            // the inner loop, has the array doubled to 64 and probes again under the new mask.
            if (IsEmptyKeywordSetKey(bucket.key))
            {
                // Grow first when this entry would fill more than half the buckets.
                if ((m_Size + 1) * 2 > m_BucketCount)
                    break;
                bucket.key = keywords;
                bucket.value = variant;
                ++m_Size;
                return true;
            }
            at = (at + step) & mask;
        }
        if (!Grow())
            return false;
    }
}

bool KeywordSetProgramCache::Grow()
{
    Bucket* const old = m_Buckets;
    const size_t oldCount = m_BucketCount;
    // Allocate frees whatever m_Buckets points to; clearing it first keeps the old entries alive
    // until they are copied.
    m_Buckets = nullptr;
    if (!Allocate(oldCount * 2))
    {
        m_Buckets = old;
        return false;
    }
    for (size_t i = 0; i < oldCount; ++i)
    {
        if (IsEmptyKeywordSetKey(old[i].key))
            continue;
        const size_t mask = m_BucketCount - 1;
        size_t at = HashShaderKeywordBits(old[i].key) & mask;
        // Old keys are distinct, so looking for an empty bucket is enough, without an equality
        // test.
        for (size_t step = 1; !IsEmptyKeywordSetKey(m_Buckets[at].key); ++step)
            at = (at + step) & mask;
        m_Buckets[at] = old[i];
        ++m_Size;
    }
    FreeMemory(old, kMemSTL);
    return true;
}

void KeywordSetProgramCache::Reset()
{
    // A grown cache goes back to its first size; when that block cannot be had (or the cache is
    // at that size already) the buckets it has are emptied.
    if (m_BucketCount == kKeywordSetCacheInitialBuckets || !Allocate(kKeywordSetCacheInitialBuckets))
    {
        EmptyKeywordSetBuckets(m_Buckets, m_BucketCount);
        m_Size = 0;
    }
}
