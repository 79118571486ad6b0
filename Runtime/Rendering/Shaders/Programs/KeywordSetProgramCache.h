#pragma once
// The variant a keyword set chose before: an open-addressing map from ShaderKeywordBits to a
// variant pointer (null, "no variant", is an answer like any other), so that a repeated keyword
// set costs one hash and a few probes instead of scoring every variant. The hash is XXH32 of the
// 32 key bytes; buckets are probed quadratically (h, h + 1, h + 3, h + 6, ... modulo the bucket
// count); the key with all 256 bits set marks an empty bucket, so that one set is never stored
// (it is chosen afresh each time). 32 buckets at the start, doubled before an insertion would
// fill more than half; entries are only ever removed all at once. Buckets live under "STL".
// No lock: the owning ShaderProgramSet guards it (readers share, a writer inserts or resets).
#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/ShaderState/ShaderKeywordBits.h"

class ShaderProgram;

constexpr uint32_t kKeywordSetHashSeed = 0x8F37154Bu;
constexpr size_t kKeywordSetCacheInitialBuckets = 32;

/// XXH32 of the set's 32 bytes.
uint32_t HashShaderKeywordBits(const ShaderKeywordBits& keywords);

class KeywordSetProgramCache
{
public:
    KeywordSetProgramCache();
    ~KeywordSetProgramCache();
    KeywordSetProgramCache(const KeywordSetProgramCache&) = delete;
    KeywordSetProgramCache& operator=(const KeywordSetProgramCache&) = delete;

    /// True and the stored variant (maybe null) when `keywords` was inserted.
    bool Find(const ShaderKeywordBits& keywords, ShaderProgram*& variant) const;
    /// The same with the keywords' HashShaderKeywordBits already known (a pass hashes its keyword
    /// set once for all its stages).
    bool Find(const ShaderKeywordBits& keywords, uint32_t hash, ShaderProgram*& variant) const;
    /// Stores or replaces the answer for `keywords`. False, storing nothing, for the empty key
    /// (all bits set) or when the buckets could not grow.
    bool Insert(const ShaderKeywordBits& keywords, ShaderProgram* variant);
    bool Insert(const ShaderKeywordBits& keywords, uint32_t hash, ShaderProgram* variant);
    /// Forgets every entry and goes back to 32 buckets.
    void Reset();

    size_t GetSize() const { return m_Size; }
    size_t GetBucketCount() const { return m_BucketCount; }

private:
    struct Bucket
    {
        ShaderKeywordBits key;
        ShaderProgram* value;
    };

    bool Allocate(size_t bucketCount);
    bool Grow();

    Bucket* m_Buckets = nullptr;
    size_t m_BucketCount = 0;
    size_t m_Size = 0;
};
