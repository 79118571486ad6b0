#pragma once
// The open-addressing hash map behind the instance-ID map and the type registry's maps. The bucket
// count is a power of two, at least 32; probing from the home bucket h visits h + 1, h + 3, h + 6,
// ... (each probe one bucket further than the last). An empty bucket holds the traits' empty key,
// an erased one the deleted key; both hold a null value. The map grows before an insertion would
// fill more than half its buckets (deleted markers count) and, once something was erased, shrinks
// before the next insertion when fewer than a fifth are live. Erasure never rebuilds.
//
// Readers and one writer at a time: every bucket field is atomic, a writer stores a bucket's value
// before its key (release) and a reader loads the key (acquire) before the value, and a rebuild
// publishes a complete new bucket array in one atomic store. A reader that loaded the old array
// goes on reading it, so a map that has readers beside its writer keeps replaced arrays (retired)
// until ReclaimRetiredBuckets at a point where no reader can still hold one; a map without such
// readers frees them at once. Writers must be serialised by the owner (a lock).
//
// Keys come from a traits class:
//   using Key = ...;                 // a trivially copyable key (integer or text pointer)
//   static Key EmptyKey(), DeletedKey();
//   static uint32_t Hash(Key key);
//   static bool Equal(Key stored, Key wanted);   // stored is never a marker
// The template bodies are in OpenAddressingMap.inl, instantiated by the maps' own .cpp files.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Memory/MemoryLabels.h"

/// Robert Jenkins' 32-bit integer hash.
constexpr uint32_t JenkinsHash32(uint32_t a)
{
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

/// Integer keys with -1 empty and -2 deleted, hashed with JenkinsHash32.
struct Int32MapKeyTraits
{
    using Key = int32_t;
    static constexpr Key EmptyKey() { return -1; }
    static constexpr Key DeletedKey() { return -2; }
    static uint32_t Hash(Key key) { return JenkinsHash32(static_cast<uint32_t>(key)); }
    static bool Equal(Key stored, Key wanted) { return stored == wanted; }
};

/// The smallest bucket count of every map.
constexpr uint32_t kMinimumMapBucketCount = 32;

template <class Traits, class Value>
class OpenAddressingMap
{
public:
    using Key = typename Traits::Key;

    struct Bucket
    {
        std::atomic<Key> key;
        std::atomic<Value*> value;

        Key GetKey() const { return key.load(std::memory_order_acquire); }
        Value* GetValue() const { return value.load(std::memory_order_acquire); }
    };

    /// An empty map of `bucketCount` buckets (a power of two, at least 32) under `bucketLabel`.
    /// `keepRetiredBuckets`: readers may run beside the writer (see the file comment).
    OpenAddressingMap(MemLabelIdentifier bucketLabel, uint32_t bucketCount, bool keepRetiredBuckets);
    ~OpenAddressingMap();
    OpenAddressingMap(const OpenAddressingMap&) = delete;
    OpenAddressingMap& operator=(const OpenAddressingMap&) = delete;

    /// The bucket holding the key, or null (the end position). Nothing is found in a map with no
    /// live entry, without probing.
    const Bucket* Find(Key key) const;
    /// The value stored for the key; null when absent.
    Value* FindValue(Key key) const;
    /// Starts loading the key's home bucket into the cache: a loop over keys known in advance
    /// asks a few keys ahead, so its finds do not each wait for memory. Changes nothing.
    void Prefetch(Key key) const
    {
        const BucketArray* array = m_Array.load(std::memory_order_acquire);
        __builtin_prefetch(&array->buckets[Traits::Hash(key) & array->mask]);
    }
    /// Inserts (key, value) after the resize check; an existing key keeps its value and false is
    /// answered. Writer.
    bool Insert(Key key, Value* value);
    /// Stores the value for the key, inserting the key when absent. Writer.
    void InsertOrAssign(Key key, Value* value);
    /// Turns a bucket found by Find into a deleted marker. Writer.
    void Erase(const Bucket* position);
    /// Erases the key when present; true when it was. Writer.
    bool EraseKey(Key key);
    /// Grows once, to the bucket count that `additional` more insertions would grow it to, so a
    /// bulk insertion rebuilds at most once instead of at every doubling. Writer.
    void Reserve(uint32_t additional);

    /// Visits every live bucket in array order: visit(key, value).
    template <class Visit>
    void ForEach(Visit&& visit) const;

    uint32_t GetBucketCount() const;
    /// The array index of a position found by Find.
    uint32_t GetBucketIndex(const Bucket* position) const
    {
        return uint32_t(position - m_Array.load(std::memory_order_acquire)->buckets);
    }
    uint32_t GetElementCount() const { return m_ElementCount.load(std::memory_order_acquire); }
    uint32_t GetDeletedCount() const { return m_DeletedCount.load(std::memory_order_acquire); }
    /// Element count minus deleted count, kept as one counter of its own: a lock-free reader that
    /// read the two separately could see a rebuild's new element count beside the old deleted
    /// count and take a map with live entries for an empty one.
    uint32_t GetLiveCount() const { return m_LiveCount.load(std::memory_order_acquire); }
    uint32_t GetGrowThreshold() const { return m_GrowThreshold; }
    uint32_t GetShrinkThreshold() const { return m_ShrinkThreshold; }
    /// Number of replaced arrays not yet freed.
    uint32_t GetRetiredArrayCount() const { return m_RetiredCount; }
    /// Frees the replaced arrays. Writer, at a point where no reader holds one.
    void ReclaimRetiredBuckets();

private:
    struct BucketArray
    {
        BucketArray* nextRetired;
        uint32_t mask;
        uint32_t padding;
        Bucket buckets[1];
    };

    static BucketArray* AllocateArray(uint32_t bucketCount, MemLabelIdentifier label);
    void ResizeBeforeInsert();
    void Rebuild(uint32_t bucketCount);
    void SetThresholds(uint32_t bucketCount);
    static void PlaceInto(BucketArray& array, Key key, Value* value);

    std::atomic<BucketArray*> m_Array;
    BucketArray* m_Retired = nullptr;
    uint32_t m_RetiredCount = 0;
    std::atomic<uint32_t> m_ElementCount{0};
    std::atomic<uint32_t> m_DeletedCount{0};
    std::atomic<uint32_t> m_LiveCount{0};
    uint32_t m_GrowThreshold = 0;
    uint32_t m_ShrinkThreshold = 0;
    bool m_ConsiderShrinking = false;
    bool m_KeepRetiredBuckets;
    MemLabelIdentifier m_BucketLabel;
};

template <class Traits, class Value>
template <class Visit>
void OpenAddressingMap<Traits, Value>::ForEach(Visit&& visit) const
{
    const BucketArray* array = m_Array.load(std::memory_order_acquire);
    for (uint32_t i = 0; i <= array->mask; ++i)
    {
        const Key key = array->buckets[i].GetKey();
        if (key == Traits::EmptyKey() || key == Traits::DeletedKey())
            continue;
        visit(key, array->buckets[i].GetValue());
    }
}
