#pragma once
// The legacy Animation component's cache of distinct animated properties: every distinct curve
// identity of all its clips gets a small index in insertion order, and one binding pass binds each
// index once below the component's root. The keys borrow the clips' texts, so a cache lives for one
// binding pass. The pass also reports the top-most animated transforms and which channels
// (position, rotation, scale) are animated. Main thread.
#include <cstdint>
#include <cstddef>
#include <cstring>

#include <sparsehash/dense_hash_map>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/STLAllocator.h"

class Transform;
class TypeTreeCache;

/// The seed of the key hashes.
constexpr uint32_t kCurveKeyHashSeed = 0x8F37154Bu;

/// Channels an animated hierarchy has curves for.
enum AnimatedChannel : int32_t
{
    kAnimatedPosition = 1,
    kAnimatedRotation = 2,
    kAnimatedScale = 8,
};

/// The key hash of (path, attribute): both texts' XXH32 and the persistent class ID of Transform,
/// combined by exclusive or (the class ID whatever the key's own class); 0 and 1, the hashes of
/// the empty and deleted keys, become 2.
uint32_t ComputeCurveKeyHash(const char* path, const char* attribute);
/// The last step of ComputeCurveKeyHash: the combined value with 0 and 1 replaced by 2.
constexpr uint32_t FinishCurveKeyHash(uint32_t combined)
{
    return combined <= 1u ? 2u : combined;
}
/// Stores the key hash into `curve`.
void ComputeCurveIDHash(CurveID& curve);

struct CurveIDHasher
{
    size_t operator()(const CurveID& curve) const { return curve.hash; }
};

struct CurveIDEqual
{
    bool operator()(const CurveID& a, const CurveID& b) const
    {
        return a.hash == b.hash && a.type == b.type && a.script == b.script && std::strcmp(a.path, b.path) == 0 &&
               std::strcmp(a.attribute, b.attribute) == 0;
    }
};

/// The label-routing allocator with the member types the hash table's pre-standard interface reads.
template<typename T>
struct CurveCacheAllocator : stl_allocator<T, kMemAnimation>
{
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
    template<typename U>
    struct rebind
    {
        using other = CurveCacheAllocator<U>;
    };
    CurveCacheAllocator() noexcept = default;
    template<typename U>
    CurveCacheAllocator(const CurveCacheAllocator<U>&) noexcept
    {
    }
    size_type max_size() const noexcept { return SIZE_MAX / sizeof(T); }
    template<typename U>
    bool operator==(const CurveCacheAllocator<U>&) const noexcept
    {
        return true;
    }
    template<typename U>
    bool operator!=(const CurveCacheAllocator<U>&) const noexcept
    {
        return false;
    }
};

class CurveBindingCache
{
public:
    /// The number of keys the table is made for (4096 buckets; it grows at the 2049th key).
    static constexpr size_t kExpectedKeys = 1024;

    CurveBindingCache();

    /// The index of an equal key, or the key added with the next index. The key's hash must be
    /// computed.
    int32_t GetOrAddIndex(const CurveID& curve);
    size_t GetCount() const { return m_Map.size(); }
    size_t GetBucketCount() const { return m_Map.bucket_count(); }

    using Map = google::dense_hash_map<CurveID, int32_t, CurveIDHasher, CurveIDEqual,
        CurveCacheAllocator<std::pair<const CurveID, int32_t>>>;
    /// In bucket order.
    const Map& GetMap() const { return m_Map; }

private:
    Map m_Map;
};

/// The binding pass: one bound curve per cache index (kind 0 for what binds nothing), the top-most
/// animated transforms in hierarchy order, and the animated channels.
void BindAllCurves(TypeTreeCache& typeTrees, const CurveBindingCache& cache, Transform& root,
    dynamic_array<LegacyBoundCurve>& boundCurves, dynamic_array<Transform*>& animatedTransforms, int32_t& channelMask);
