#pragma once
// An open-addressing table keyed by path text, for the archive handlers' tables of mounted files
// and redirects. A key hashes with XXH32 (seed kPathHashSeed) over its bytes; a search visits the
// home bucket, then 1, 3, 6, 10, ... buckets past it. The empty text marks a free bucket and "<>"
// an erased one, so neither can be a key. The table keeps at least 32 buckets, grows before an
// insertion would fill more than half of them, and shrinks on the first insertion after an
// erasure when fewer than a fifth are live. Not thread-safe: its owner locks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/STLAllocator.h"

/// The seed of every path hash of the archive handlers.
constexpr uint32_t kPathHashSeed = 0x8f37154b;
/// XXH32 of the bytes with kPathHashSeed.
uint32_t HashPathText(const char* text, size_t length);

template<class Value>
class PathHashTable
{
public:
    static constexpr size_t kMinimumBuckets = 32;

    PathHashTable() : m_Buckets(kMinimumBuckets) {}

    /// The value of the key, or null.
    Value* Find(const core::string& key)
    {
        const size_t index = FindIndex(key);
        return index != kNotFound ? &m_Buckets[index].m_Value : nullptr;
    }

    /// Adds the key when it is new; false when it is there already or cannot be a key.
    bool Insert(const core::string& key, const Value& value)
    {
        if (!IsValidKey(key) || FindIndex(key) != kNotFound)
            return false;
        PrepareInsertion();
        Place(key, value);
        return true;
    }

    /// Adds the key or replaces its value; false when it cannot be a key.
    bool InsertOrAssign(const core::string& key, const Value& value)
    {
        if (Value* found = Find(key))
        {
            *found = value;
            return true;
        }
        return Insert(key, value);
    }

    /// Flags the key's bucket as erased; false when the key is absent.
    bool Erase(const core::string& key)
    {
        const size_t index = FindIndex(key);
        if (index == kNotFound)
            return false;
        m_Buckets[index].m_Key = kErasedKey;
        m_Buckets[index].m_Value = Value();
        --m_Live;
        m_ErasedSinceInsertion = true;
        return true;
    }

    size_t GetLiveCount() const { return m_Live; }
    size_t GetBucketCount() const { return m_Buckets.size(); }

    /// Calls the function with (key, value) for every live entry, in bucket order.
    template<class Function>
    void ForEach(Function&& function)
    {
        for (Bucket& bucket : m_Buckets)
            if (IsValidKey(bucket.m_Key))
                function(bucket.m_Key, bucket.m_Value);
    }

private:
    struct Bucket
    {
        core::string m_Key;
        Value m_Value{};
    };
    using BucketArray = std::vector<Bucket, stl_allocator<Bucket, kMemFile>>;

    static constexpr size_t kNotFound = ~size_t{0};
    static constexpr const char* kErasedKey = "<>";

    static bool IsValidKey(const core::string& key) { return !key.empty() && !(key == kErasedKey); }

    static size_t Home(const core::string& key, size_t bucketCount)
    {
        return HashPathText(key.c_str(), key.size()) & (bucketCount - 1);
    }

    size_t FindIndex(const core::string& key) const
    {
        if (!IsValidKey(key))
            return kNotFound;
        const size_t mask = m_Buckets.size() - 1;
        size_t index = Home(key, m_Buckets.size());
        for (size_t step = 1; step <= m_Buckets.size(); ++step)
        {
            const core::string& found = m_Buckets[index].m_Key;
            if (found.empty())
                return kNotFound;
            if (found == key)
                return index;
            index = (index + step) & mask;
        }
        return kNotFound;
    }

    void PrepareInsertion()
    {
        if (m_ErasedSinceInsertion)
        {
            m_ErasedSinceInsertion = false;
            size_t size = m_Buckets.size();
            while (size > kMinimumBuckets && m_Live * 5 < size)
                size /= 2;
            if (size != m_Buckets.size())
                Rebuild(size);
        }
        if (m_Occupied + 1 > m_Buckets.size() / 2)
        {
            size_t size = kMinimumBuckets;
            while (size / 2 <= m_Live + 1)
                size *= 2;
            Rebuild(size);
        }
    }

    /// Stores a new key at the first free or erased bucket of its probe sequence.
    void Place(const core::string& key, const Value& value)
    {
        const size_t mask = m_Buckets.size() - 1;
        size_t index = Home(key, m_Buckets.size());
        for (size_t step = 1; IsValidKey(m_Buckets[index].m_Key); ++step)
            index = (index + step) & mask;
        if (m_Buckets[index].m_Key.empty())
            ++m_Occupied;
        m_Buckets[index].m_Key = key;
        m_Buckets[index].m_Value = value;
        ++m_Live;
    }

    void Rebuild(size_t bucketCount)
    {
        BucketArray old(bucketCount);
        old.swap(m_Buckets);
        m_Live = 0;
        m_Occupied = 0;
        for (Bucket& bucket : old)
            if (IsValidKey(bucket.m_Key))
                Place(bucket.m_Key, bucket.m_Value);
    }

    BucketArray m_Buckets;
    size_t m_Live = 0;
    /// Live and erased buckets.
    size_t m_Occupied = 0;
    bool m_ErasedSinceInsertion = false;
};
