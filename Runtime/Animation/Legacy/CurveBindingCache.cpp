/*
 * Turns curve identities into dense indices, then resolves each index to a target below a root
 * transform. Callers hash a key, add it through GetOrAddIndex and hand the filled cache to
 * BindAllCurves, which writes its results at those same indices. Two reserved hashes mark the
 * table's empty and deleted slots, so a real key's hash must come from ComputeCurveKeyHash.
 */
#include "Runtime/Animation/Legacy/CurveBindingCache.h"

#include <algorithm>

#include <xxhash.h>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/CurveBinding.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace
{
uint32_t TextHash(const char* text)
{
    return XXH32(text, std::strlen(text), kCurveKeyHashSeed);
}

CurveID SpecialKey(uint32_t hash)
{
    CurveID key;
    key.path = "";
    key.attribute = "";
    key.type = nullptr;
    key.script = nullptr;
    key.hash = hash;
    return key;
}

bool BeginsWith(const char* text, const char* prefix)
{
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The scratch "animated" flags of one pass: the transforms flagged so far.
struct AnimatedFlags
{
    dynamic_array<const Transform*> flagged{kMemTempAlloc};

    bool IsFlagged(const Transform& transform) const
    {
        return std::find(flagged.begin(), flagged.end(), &transform) != flagged.end();
    }
    void Flag(const Transform& transform)
    {
        if (!IsFlagged(transform))
            flagged.push_back(&transform);
    }
};

// Walks depth first and stops at the first flagged transform on each branch: if A and its child B
// are both flagged, A alone is reported.
void CollectAnimatedRoots(Transform& transform, const AnimatedFlags& flags, dynamic_array<Transform*>& roots)
{
    if (flags.IsFlagged(transform))
    {
        roots.push_back(&transform);
        return;
    }
    for (Transform* child : transform.GetChildren())
        CollectAnimatedRoots(*child, flags, roots);
}

// Tests prefixes, so a single component such as "m_LocalPosition.x" counts as well. Bits add up
// over the keys: position and scale give 1 | 8 = 9.
void UpdateChannelMask(const char* attribute, int32_t& mask)
{
    if ((mask & kAnimatedRotation) == 0 && (BeginsWith(attribute, "m_LocalRotation") || BeginsWith(attribute, "m_LocalEuler")))
        mask |= kAnimatedRotation;
    if ((mask & kAnimatedPosition) == 0 && BeginsWith(attribute, "m_LocalPosition"))
        mask |= kAnimatedPosition;
    if ((mask & kAnimatedScale) == 0 && BeginsWith(attribute, "m_LocalScale"))
        mask |= kAnimatedScale;
}
} // namespace

uint32_t ComputeCurveKeyHash(const char* path, const char* attribute)
{
    // Exclusive or ignores order, so swapping path and attribute gives the same hash; CurveIDEqual
    // compares the texts and keeps such keys apart.
    return FinishCurveKeyHash(TextHash(path) ^ TextHash(attribute) ^ static_cast<uint32_t>(kTransformPersistentID));
}

void ComputeCurveIDHash(CurveID& curve)
{
    curve.hash = ComputeCurveKeyHash(curve.path, curve.attribute);
}

CurveBindingCache::CurveBindingCache()
    : m_Map(kExpectedKeys)
{
    // dense_hash_map needs its empty key before the first insert.
    m_Map.set_empty_key(SpecialKey(0));
    m_Map.set_deleted_key(SpecialKey(1));
}

int32_t CurveBindingCache::GetOrAddIndex(const CurveID& curve)
{
    // Read before the insert, so the third distinct key gets index 2. For an equal key the insert
    // changes nothing and the stored index comes back.
    const int32_t next = static_cast<int32_t>(m_Map.size());
    return m_Map.insert(Map::value_type(curve, next)).first->second;
}

void BindAllCurves(TypeTreeCache& typeTrees, const CurveBindingCache& cache, Transform& root,
    dynamic_array<LegacyBoundCurve>& boundCurves, dynamic_array<Transform*>& animatedTransforms, int32_t& channelMask)
{
    boundCurves.resize_initialized(cache.GetCount(), LegacyBoundCurve());
    animatedTransforms.clear();
    channelMask = 0;
    AnimatedFlags flags;
    for (const auto& entry : cache.GetMap())
    {
        const CurveID& key = entry.first;
        LegacyBoundCurve& bound = boundCurves[static_cast<size_t>(entry.second)];
        bound = LegacyBoundCurve();
        // An empty path means the root itself. A path that finds no transform leaves the slot at
        // its default value.
        Transform* transform = key.path[0] == '\0' ? &root : root.Find(key.path, false);
        if (transform == nullptr || !BindCurveOnTransform(typeTrees, key, *transform, bound))
            continue;
        if (key.type->IsDerivedFrom(*Transform::GetClassTypeRecord()))
        {
            UpdateChannelMask(key.attribute, channelMask);
            if (channelMask != 0)
                flags.Flag(*transform);
        }
    }
    // Runs after the loop because a parent may be flagged later than its child in bucket order.
    CollectAnimatedRoots(root, flags, animatedTransforms);
}
