/*
 * Ties the bindings of an animation set to one Transform hierarchy and writes evaluated values
 * into it. Create matches bindings to Transforms by path hash, while CreateExposed goes through
 * the avatar's skeleton and keeps scale flags in place of transform curves. Both may trim constant
 * bindings at the tail, then bind the generic curves, create the value set with its defaults and
 * register for the destruction of the targets. The write methods walk the curves in binding order
 * and count slots per kind, just as the set's layout was numbered. The AnimationSetBindings must
 * outlive the result, whose value set points to it.
 */
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"

#include <cmath>
#include <new>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Blobs/LinearBlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Hierarchy/BoundTransformSet.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Animation/Hierarchy/TransformPaths.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Prefetch.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeDispatch.h"
#include "Runtime/Objects/TransformDispatch/TransformChangeKind.h"

namespace
{
constexpr float kTrimTolerance = 0.00001f;
constexpr float kRadiansToDegrees = 57.295776f;
constexpr size_t kPartAlignment = 8;
constexpr size_t kBlockAlignment = 64;

// Rounds up to a multiple of 8, which works with a mask because 8 is a power of two: 13 becomes
// 16, and 16 stays 16.
size_t RoundUp(size_t size)
{
    return (size + kPartAlignment - 1) & ~(kPartAlignment - 1);
}

// Euler bindings count 3 floats, although they share the rotation slots. FindLastChangedBinding
// steps through the packed defaults by this number, so it has to agree with how many floats were
// packed for each binding.
uint32_t DefaultFloatsOf(uint32_t kind)
{
    return kind == kBindTransformRotation ? 4u : 3u;
}

const Skeleton* SkeletonOf(const AvatarConstant* avatar)
{
    return avatar != nullptr ? avatar->m_AvatarSkeleton.Get() : nullptr;
}

// A node is humanoid when the reverse table leads from it to a human skeleton bone; -1 means there
// is none. Nodes outside the table, including -1 for no node, are not humanoid.
bool IsHumanoidNode(const AvatarConstant& avatar, int32_t node)
{
    return node >= 0 && static_cast<uint32_t>(node) < avatar.m_HumanSkeletonReverseIndexArray.size() &&
           avatar.m_HumanSkeletonReverseIndexArray[static_cast<size_t>(node)] != -1;
}

bool IsHumanoid(const AvatarConstant* avatar)
{
    return avatar != nullptr && avatar->m_Human.Get() != nullptr && !avatar->m_HumanSkeletonReverseIndexArray.empty();
}

// A binding's current value as the trimming compares it: 3 floats (4 for a rotation).
void CurrentValueOf(uint32_t kind, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale, float out[4])
{
    switch (kind)
    {
        case kBindTransformPosition: out[0] = position.x; out[1] = position.y; out[2] = position.z; break;
        case kBindTransformRotation: out[0] = rotation.x; out[1] = rotation.y; out[2] = rotation.z; out[3] = rotation.w; break;
        case kBindTransformScale: out[0] = scale.x; out[1] = scale.y; out[2] = scale.z; break;
        default:
        {
            // Euler curves hold degrees, so the rotation is converted before it is compared with
            // their defaults: a quarter turn of 1.5708 radians becomes about 90. The fourth float
            // is left untouched, as in the position and scale cases.
            const Vector3f euler = QuaternionToEuler(rotation, kOrderZXY);
            out[0] = euler.x * kRadiansToDegrees;
            out[1] = euler.y * kRadiansToDegrees;
            out[2] = euler.z * kRadiansToDegrees;
            break;
        }
    }
}

// The path entries by hash, the first entry of a hash kept (as FindTransformPathByHash answers):
// one probe sequence per lookup instead of a walk over the whole table per binding.
class PathEntryIndex
{
public:
    // Keeps a reference to the entries, so the array must outlive the index and stay unchanged.
    // The capacity is a power of two of at least twice the entry count, which guarantees empty
    // slots: 100 entries get 256 slots.
    explicit PathEntryIndex(const dynamic_array<TransformPathEntry>& entries)
        : m_Entries(entries)
    {
        size_t capacity = 16;
        while (capacity < entries.size() * 2)
            capacity *= 2;
        m_Mask = capacity - 1;
        m_Slots.resize_initialized(capacity, -1);
        for (size_t i = 0; i < entries.size(); ++i)
        {
            size_t slot = Mix(entries[i].m_PathHash) & m_Mask;
            // Stops at an empty slot or at an entry with the same hash. In the second case the
            // slot is left alone, which is how the first entry of a hash wins.
            while (m_Slots[slot] >= 0 && entries[static_cast<size_t>(m_Slots[slot])].m_PathHash != entries[i].m_PathHash)
                slot = (slot + 1) & m_Mask;
            if (m_Slots[slot] < 0)
                m_Slots[slot] = static_cast<int32_t>(i);
        }
    }

    // An empty slot holds -1, so returning the slot's content also reports a missing hash.
    int32_t Find(uint32_t hash) const
    {
        for (size_t slot = Mix(hash) & m_Mask;; slot = (slot + 1) & m_Mask)
        {
            const int32_t entry = m_Slots[slot];
            if (entry < 0 || m_Entries[static_cast<size_t>(entry)].m_PathHash == hash)
                return entry;
        }
    }

private:
    // The product wraps at 32 bits, and the shift drops its lowest bits so that the slot comes
    // from bits that more of the hash has influenced.
    static size_t Mix(uint32_t hash) { return static_cast<size_t>(hash * 0x9E3779B1u) >> 7; }

    const dynamic_array<TransformPathEntry>& m_Entries;
    dynamic_array<int32_t> m_Slots{kMemTempAlloc};
    size_t m_Mask = 0;
};

// One past the last checked binding whose scene value differs from the clips' default, or the
// first checked index when none differs. `current` answers false for a binding without a source.
template<class CurrentValue>
uint32_t FindLastChangedBinding(const AnimationSetBindings& set, CurrentValue current)
{
    const uint32_t first = set.firstCheckedTransformBinding < set.transformBindingCount ? set.firstCheckedTransformBinding
                                                                                        : set.transformBindingCount;
    // Without defaults there is nothing to compare with, so all bindings are kept.
    if (set.transformDefaults == nullptr)
        return set.transformBindingCount;
    uint32_t end = first;
    const float* defaults = set.transformDefaults;
    for (uint32_t i = first; i < set.transformBindingCount; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        const uint32_t count = DefaultFloatsOf(kind);
        float value[4] = {};
        if (current(i, kind, value))
            for (uint32_t k = 0; k < count; ++k)
                if (std::fabs(value[k] - defaults[k]) > kTrimTolerance)
                {
                    end = i + 1;
                    break;
                }
        // Advances for a binding without a source as well. The defaults are packed in binding
        // order from the first checked one, and skipping a step would compare later bindings with
        // the wrong values.
        defaults += count;
    }
    return end;
}

// The header and its arrays in one block: header, transform curves (or the exposed scale flags),
// float curves, object-reference curves.
AnimatorBindingSet* AllocateSet(uint32_t transformCurves, uint32_t exposedFlags, uint32_t floatCurves, uint32_t referenceCurves,
    BlobAllocator& allocator)
{
    const size_t size = RoundUp(sizeof(AnimatorBindingSet)) + RoundUp(transformCurves * sizeof(BoundCurve)) + RoundUp(exposedFlags) +
                        RoundUp(floatCurves * sizeof(BoundCurve)) + RoundUp(referenceCurves * sizeof(BoundCurve));
    void* block = allocator.Allocate(size, kBlockAlignment);
    if (block == nullptr)
        return nullptr;
    LinearBlobAllocator carver(block, size);
    // The block is raw memory, so the header and each curve are constructed in place. As the parts
    // are not allocations of their own, one Deallocate of the header frees them all.
    AnimatorBindingSet* set = new (carver.Allocate(sizeof(AnimatorBindingSet), kBlockAlignment)) AnimatorBindingSet{};
    auto carveCurves = [&carver](uint32_t count) -> BoundCurve* {
        if (count == 0)
            return nullptr;
        BoundCurve* curves = static_cast<BoundCurve*>(carver.Allocate(count * sizeof(BoundCurve), kPartAlignment));
        for (uint32_t i = 0; i < count; ++i)
            new (&curves[i]) BoundCurve();
        return curves;
    };
    set->transformCurveCount = transformCurves;
    set->transformCurves = carveCurves(transformCurves);
    set->exposedCount = exposedFlags;
    if (exposedFlags != 0)
    {
        set->exposedScaleFlags = static_cast<uint8_t*>(carver.Allocate(exposedFlags, kPartAlignment));
        for (uint32_t i = 0; i < exposedFlags; ++i)
            set->exposedScaleFlags[i] = 0;
    }
    set->floatCurveCount = floatCurves;
    set->floatCurves = carveCurves(floatCurves);
    set->objectReferenceCurveCount = referenceCurves;
    set->objectReferenceCurves = carveCurves(referenceCurves);
    // The value -1 means that no curve drives this part of the root. CreateExposed leaves all
    // three this way.
    set->rootPositionIndex = -1;
    set->rootRotationIndex = -1;
    set->rootScaleIndex = -1;
    return set;
}

// Float and object-reference curves through the registry, on the transform `find` gives a binding.
template<class FindTransform>
void BindGenericCurves(const AnimationSetBindings& set, AnimatorBindingSet& bindings, FindTransform find)
{
    AnimationBindingRegistry* registry = GetAnimationBindingRegistry();
    for (uint32_t i = 0; i < bindings.floatCurveCount; ++i)
    {
        BoundCurve& curve = bindings.floatCurves[i];
        curve = BoundCurve();
        Transform* transform = find(set.floatBindings[i]);
        if (registry != nullptr && transform != nullptr)
            registry->BindGenericCurve(set.floatBindings[i], *transform, curve);
    }
    for (uint32_t i = 0; i < bindings.objectReferenceCurveCount; ++i)
    {
        BoundCurve& curve = bindings.objectReferenceCurves[i];
        curve = BoundCurve();
        Transform* transform = find(set.objectReferenceBindings[i]);
        if (registry != nullptr && transform != nullptr)
            registry->BindGenericPPtrCurve(set.objectReferenceBindings[i], *transform, curve);
    }
}

// The value set: the first n entries of the set's layout, a value array for them, and one index
// triple per avatar skeleton node (all −1).
AnimatorValueSet* CreateValueSet(const AnimationSetBindings& set, uint32_t valueCount, const Skeleton* skeleton, BlobAllocator& allocator)
{
    void* record = allocator.Allocate(sizeof(AnimatorValueSet), alignof(AnimatorValueSet));
    if (record == nullptr)
        return nullptr;
    AnimatorValueSet* values = new (record) AnimatorValueSet{};
    values->source = &set;
    ValueArrayConstant empty;
    // Copies just the front of the layout. Transforms come last there, so a shorter copy loses
    // exactly the trimmed bindings and leaves the other indices as they were.
    values->constant = CopyValueArrayConstant(set.valueConstant != nullptr ? *set.valueConstant : empty, valueCount, allocator);
    values->defaultValues = values->constant != nullptr ? CreateValueArray(*values->constant, allocator) : nullptr;
    values->skeletonNodeCount = skeleton != nullptr ? skeleton->GetNodeCount() : 0;
    if (values->skeletonNodeCount != 0)
    {
        values->skeletonIndices = static_cast<SkeletonValueIndices*>(
            allocator.Allocate(values->skeletonNodeCount * sizeof(SkeletonValueIndices), alignof(SkeletonValueIndices)));
        if (values->skeletonIndices != nullptr)
            for (uint32_t i = 0; i < values->skeletonNodeCount; ++i)
                values->skeletonIndices[i] = SkeletonValueIndices{-1, -1, -1};
        else
            values->skeletonNodeCount = 0;
    }
    return values;
}

void DestroyValueSet(AnimatorValueSet* values, BlobAllocator& allocator)
{
    if (values == nullptr)
        return;
    BlobFree(values->defaultValues, allocator);
    DestroyValueArrayConstant(values->constant, allocator);
    if (values->skeletonIndices != nullptr)
        allocator.Deallocate(values->skeletonIndices);
    allocator.Deallocate(values);
}

// Walks the kept transform bindings with one counter per section; `node` gives a binding's
// skeleton node (−1 for none).
template<class NodeOf>
void FillSkeletonValueIndices(const AnimationSetBindings& set, uint32_t kept, AnimatorValueSet& values, NodeOf node)
{
    if (values.skeletonIndices == nullptr)
        return;
    // Counting starts at -1 and steps before use, so the first binding of a kind gets slot 0. A
    // binding without a node steps too, because it still has a slot: if the first position has no
    // node and the second names node 5, node 5 gets position 1.
    int32_t positions = -1;
    int32_t rotations = -1;
    int32_t scales = -1;
    for (uint32_t i = 0; i < kept; ++i)
    {
        const uint32_t kind = set.transformBindings[i].kind;
        const int32_t index = node(i);
        const bool named = index >= 0 && static_cast<uint32_t>(index) < values.skeletonNodeCount;
        if (kind == kBindTransformPosition)
        {
            ++positions;
            if (named)
                values.skeletonIndices[index].position = positions;
        }
        else if (kind == kBindTransformRotation || kind == kBindTransformEuler)
        {
            ++rotations;
            if (named)
                values.skeletonIndices[index].rotation = rotations;
        }
        else if (kind == kBindTransformScale)
        {
            ++scales;
            if (named)
                values.skeletonIndices[index].scale = scales;
        }
    }
}

void StoreFloat4(BlobArray<BlobFloat4>& section, uint32_t index, float x, float y, float z, float w)
{
    if (index < section.size())
        section[index] = BlobFloat4{x, y, z, w};
}

// Every curve of the set whose target is going away becomes unbound.
void OnTargetEvent(void* userData, Object* object, int32_t eventCode)
{
    if (eventCode != kObjectEventWillDestroy)
        return;
    AnimatorBindingSet& set = *static_cast<AnimatorBindingSet*>(userData);
    auto reset = [object](BoundCurve* curves, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            if (curves[i].targetObject == object)
                curves[i] = BoundCurve();
    };
    reset(set.transformCurves, set.transformCurveCount);
    reset(set.floatCurves, set.floatCurveCount);
    reset(set.objectReferenceCurves, set.objectReferenceCurveCount);
}

// The distinct targets of a set's curves, each once: the set's callbacks are added and removed per
// object, not per curve.
template<class Visit>
void ForEachDistinctTarget(const AnimatorBindingSet& set, Visit visit)
{
    const size_t curves = set.transformCurveCount + set.floatCurveCount + set.objectReferenceCurveCount;
    size_t capacity = 16;
    while (capacity < curves * 2)
        capacity *= 2;
    dynamic_array<Object*> seen(kMemTempAlloc);
    seen.resize_initialized(capacity, nullptr);
    const size_t mask = capacity - 1;
    auto walk = [&](const BoundCurve* array, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
        {
            Object* target = array[i].targetObject;
            if (target == nullptr)
                continue;
            // The low four bits are dropped since aligned addresses hardly differ there. The
            // multiplication spreads the rest, and the slot comes from the upper half of the
            // 64-bit product.
            size_t slot = (reinterpret_cast<uintptr_t>(target) >> 4) * 0x9E3779B97F4A7C15ull >> 32 & mask;
            while (seen[slot] != nullptr && seen[slot] != target)
                slot = (slot + 1) & mask;
            if (seen[slot] == target)
                continue;
            seen[slot] = target;
            visit(*target);
        }
    };
    walk(set.transformCurves, set.transformCurveCount);
    walk(set.floatCurves, set.floatCurveCount);
    walk(set.objectReferenceCurves, set.objectReferenceCurveCount);
}

// The address of the set is the callback's user data, so the set must not move, and it must not be
// freed before UnregisterDestroyCallbacks has run. The curves have to be bound before this call,
// as their targets are what it visits.
void RegisterDestroyCallbacks(AnimatorBindingSet& set)
{
    ForEachDistinctTarget(set, [&set](Object& target) {
        if (!target.HasEventCallback(&OnTargetEvent, &set))
            target.AddEventCallback(&OnTargetEvent, &set);
    });
}

// Takes the values the bound targets have at this moment as defaults. Unbound curves leave the
// slot as CreateValueArray made it.
void ReadGenericDefaults(const AnimatorBindingSet& set, ValueArray& defaults)
{
    for (uint32_t i = 0; i < set.floatCurveCount; ++i)
        if (set.floatCurves[i].kind != kBindUnbound && i < defaults.m_Floats.size())
            defaults.m_Floats[i] = set.floatCurves[i].GetFloatValue();
    for (uint32_t i = 0; i < set.objectReferenceCurveCount; ++i)
        if (set.objectReferenceCurves[i].kind != kBindUnbound && i < defaults.m_Ints.size())
            defaults.m_Ints[i] = set.objectReferenceCurves[i].GetPPtrValue();
}

// The set's block, its value set and its bound generic curves, shared by both builders.
AnimatorBindingSet* FinishSet(AnimatorBindingSet* set, const AnimationSetBindings& source, uint32_t kept, const AvatarConstant* avatar,
    BlobAllocator& allocator)
{
    const uint32_t dropped = source.transformBindingCount - kept;
    // Each transform binding has one layout entry, so each dropped one takes one away. With 10
    // values, 6 of them transforms and 4 kept, 8 remain: the 4 floats and references and the 4
    // kept transforms.
    const uint32_t valueCount = source.valueCount > dropped ? source.valueCount - dropped : 0;
    set->valueSet = CreateValueSet(source, valueCount, SkeletonOf(avatar), allocator);
    return set;
}
} // namespace

AnimatorBindingSet* AnimatorBindingSet::Create(const AnimationSetBindings& source, Transform& root, const AvatarConstant* avatar, bool trim,
    BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    entries.reserve(static_cast<size_t>(root.GetHierarchyCount()));
    CollectTransformPaths(root, kEmptyPathState, entries, avatar, true);
    const PathEntryIndex index(entries);
    // Holds the position in entries for each binding, or -1. It is worked out once because the
    // trimming, the curves and the node indices all use it.
    dynamic_array<int32_t> matches(kMemTempAlloc);
    matches.resize_initialized(source.transformBindingCount, -1);
    const bool humanoid = IsHumanoid(avatar);
    for (uint32_t i = 0; i < source.transformBindingCount; ++i)
    {
        int32_t match = index.Find(source.transformBindings[i].pathHash);
        // Humanoid bones move with the human pose, never through transform curves.
        if (match >= 0 && humanoid && IsHumanoidNode(*avatar, entries[static_cast<size_t>(match)].m_NodeIndex))
            match = -1;
        // A humanoid bone counts as unmatched from here on. Its binding cannot stop the trimming,
        // and if it is kept its curve has no target but still takes up a slot.
        matches[i] = match;
    }

    uint32_t kept = source.transformBindingCount;
    bool allTrimmed = false;
    if (trim)
    {
        kept = FindLastChangedBinding(source, [&](uint32_t i, uint32_t kind, float out[4]) {
            if (matches[i] < 0)
                return false;
            const Transform& transform = *entries[static_cast<size_t>(matches[i])].m_Transform;
            CurrentValueOf(kind, transform.GetLocalPosition(), transform.GetLocalRotation(), transform.GetLocalScale(), out);
            return true;
        });
        // True when no constant binding had to be kept, which includes a set whose transform
        // bindings all vary.
        allTrimmed = kept == source.firstCheckedTransformBinding;
    }

    AnimatorBindingSet* set = AllocateSet(kept, 0, source.floatBindingCount, source.objectReferenceBindingCount, allocator);
    if (set == nullptr)
        return nullptr;
    set->allTrimmed = allTrimmed;
    int32_t positions = 0;
    int32_t rotations = 0;
    int32_t scales = 0;
    for (uint32_t i = 0; i < kept; ++i)
    {
        const uint32_t kind = source.transformBindings[i].kind;
        BoundCurve& curve = set->transformCurves[i];
        curve.kind = kind;
        Transform* target = matches[i] >= 0 ? entries[static_cast<size_t>(matches[i])].m_Transform : nullptr;
        curve.targetObject = target;
        curve.targetAddress = target;
        // Chooses the slot counter of the kind. Euler and quaternion curves share one, as they do
        // in the set's layout. Another kind has no slot, so it is passed over without counting.
        int32_t* counter = kind == kBindTransformPosition                                   ? &positions
                           : kind == kBindTransformRotation || kind == kBindTransformEuler ? &rotations
                           : kind == kBindTransformScale                                    ? &scales
                                                                                            : nullptr;
        if (counter == nullptr)
            continue;
        // Records the slot before the counter moves on. If the root has the second position curve,
        // rootPositionIndex becomes 1. WriteTransforms leaves the root out, and WriteRoot finds
        // its values through these indices.
        if (target == &root)
        {
            int32_t& rootIndex = counter == &positions ? set->rootPositionIndex : counter == &rotations ? set->rootRotationIndex : set->rootScaleIndex;
            rootIndex = *counter;
        }
        ++*counter;
        // Once a scale curve with a target has set the mask to 11 it stays there; position and
        // rotation curves alone give 3. The result does not depend on the order of the curves.
        if (target != nullptr)
            set->changeMask = kind == kBindTransformScale ? 11u : (set->changeMask == 11u ? 11u : 3u);
    }
    // Looks the path up directly and not through matches, so a float or reference curve on a
    // humanoid bone is still bound.
    BindGenericCurves(source, *set, [&](const GenericBinding& binding) -> Transform* {
        const int32_t entry = index.Find(binding.path);
        return entry >= 0 ? entries[static_cast<size_t>(entry)].m_Transform : nullptr;
    });
    FinishSet(set, source, kept, avatar, allocator);
    if (set->valueSet != nullptr)
    {
        FillSkeletonValueIndices(source, kept, *set->valueSet,
            [&](uint32_t i) { return matches[i] >= 0 ? entries[static_cast<size_t>(matches[i])].m_NodeIndex : -1; });
        if (ValueArray* defaults = set->valueSet->defaultValues)
        {
            // These counters must advance exactly as the ones above, also for curves without a
            // target, whose slots keep their initial value. An Euler curve stores a quaternion
            // here, because both forms share the rotation slot.
            uint32_t p = 0, q = 0, s = 0;
            for (uint32_t i = 0; i < kept; ++i)
            {
                const BoundCurve& curve = set->transformCurves[i];
                const Transform* transform = static_cast<const Transform*>(curve.targetObject);
                switch (curve.kind)
                {
                    case kBindTransformPosition:
                        if (transform != nullptr)
                        {
                            const Vector3f v = transform->GetLocalPosition();
                            StoreFloat4(defaults->m_Positions, p, v.x, v.y, v.z, 0.0f);
                        }
                        ++p;
                        break;
                    case kBindTransformRotation:
                    case kBindTransformEuler:
                        if (transform != nullptr)
                        {
                            const Quaternionf r = transform->GetLocalRotation();
                            StoreFloat4(defaults->m_Quaternions, q, r.x, r.y, r.z, r.w);
                        }
                        ++q;
                        break;
                    case kBindTransformScale:
                        if (transform != nullptr)
                        {
                            const Vector3f v = transform->GetLocalScale();
                            StoreFloat4(defaults->m_Scales, s, v.x, v.y, v.z, 0.0f);
                        }
                        ++s;
                        break;
                    default: break;
                }
            }
            ReadGenericDefaults(*set, *defaults);
        }
    }
    RegisterDestroyCallbacks(*set);
    return set;
}

AnimatorBindingSet* AnimatorBindingSet::CreateExposed(const AnimationSetBindings& source, Transform& root, const AvatarConstant& avatar,
    const BoundTransformSet& exposed, bool trim, BlobAllocator& allocator)
{
    dynamic_array<TransformPathEntry> entries(kMemTempAlloc);
    entries.reserve(static_cast<size_t>(root.GetHierarchyCount()));
    CollectTransformPaths(root, kEmptyPathState, entries, &avatar, false);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    const SkeletonPose* pose = avatar.m_AvatarSkeletonPose.Get();
    // Bindings are resolved to skeleton nodes here and not to Transforms, so a bone that has no
    // Transform in the scene can still take part. Both helpers accept a missing skeleton or pose:
    // they answer -1 and null.
    auto nodeOf = [skeleton](uint32_t pathHash) { return skeleton != nullptr ? skeleton->FindNodeIndex(pathHash) : -1; };
    auto poseAt = [pose](int32_t node) -> const Xform* {
        return pose != nullptr && node >= 0 && static_cast<uint32_t>(node) < pose->m_X.size() ? &pose->m_X[static_cast<size_t>(node)] : nullptr;
    };

    uint32_t kept = source.transformBindingCount;
    bool allTrimmed = false;
    if (trim)
    {
        // Compares the defaults with the avatar's skeleton pose, where Create compares them with
        // the current Transforms. A binding whose node has no pose entry counts as unchanged.
        kept = FindLastChangedBinding(source, [&](uint32_t i, uint32_t kind, float out[4]) {
            const Xform* x = poseAt(nodeOf(source.transformBindings[i].pathHash));
            if (x == nullptr)
                return false;
            CurrentValueOf(kind, Vector3f(x->t.x, x->t.y, x->t.z), Quaternionf{x->q.x, x->q.y, x->q.z, x->q.w},
                Vector3f(x->s.x, x->s.y, x->s.z), out);
            return true;
        });
        allTrimmed = kept == source.firstCheckedTransformBinding;
    }

    AnimatorBindingSet* set =
        AllocateSet(0, exposed.m_ExposedCount, source.floatBindingCount, source.objectReferenceBindingCount, allocator);
    if (set == nullptr)
        return nullptr;
    set->allTrimmed = allTrimmed;

    // A node is scaled when a scale binding names it or its parent is scaled; humanoid bones never.
    const uint32_t nodeCount = skeleton != nullptr ? skeleton->GetNodeCount() : 0;
    dynamic_array<uint8_t> scaled(kMemTempAlloc);
    scaled.resize_initialized(nodeCount, 0);
    for (uint32_t i = 0; i < kept; ++i)
        if (source.transformBindings[i].kind == kBindTransformScale)
        {
            const int32_t node = nodeOf(source.transformBindings[i].pathHash);
            if (node >= 0 && static_cast<uint32_t>(node) < nodeCount)
                scaled[static_cast<size_t>(node)] = 1;
        }
    const bool humanoid = IsHumanoid(&avatar);
    // Passes scaling down in a single sweep, so it depends on parents coming before their children
    // in the node array. Clearing a humanoid node also stops the inheritance there: if node 2 is
    // scaled and its child 3 is humanoid, then node 4 below 3 is scaled only by a binding of its
    // own.
    for (uint32_t node = 1; node < nodeCount; ++node)
    {
        if (humanoid && IsHumanoidNode(avatar, static_cast<int32_t>(node)))
        {
            scaled[node] = 0;
            continue;
        }
        const int32_t parent = skeleton->m_Node[node].m_ParentId;
        if (parent >= 0 && static_cast<uint32_t>(parent) < nodeCount && scaled[static_cast<size_t>(parent)] != 0)
            scaled[node] = 1;
    }
    for (uint32_t i = 0; i < exposed.m_ExposedCount; ++i)
    {
        const int32_t node = exposed.m_Exposed[i].m_SkeletonIndex;
        // Copies the result from skeleton order into exposed order, so flag i belongs to exposed
        // Transform i. An entry without a valid node counts as not scaled.
        set->exposedScaleFlags[i] = node >= 0 && static_cast<uint32_t>(node) < nodeCount ? scaled[static_cast<size_t>(node)] : 0;
    }

    BindGenericCurves(source, *set, [&](const GenericBinding& binding) -> Transform* {
        // Takes two steps, from path hash to skeleton node and from node to Transform. A path that
        // is missing from the skeleton leaves the curve unbound.
        const int32_t entry = FindTransformPathByNode(entries, nodeOf(binding.path));
        return entry >= 0 ? entries[static_cast<size_t>(entry)].m_Transform : nullptr;
    });
    FinishSet(set, source, kept, &avatar, allocator);
    if (set->valueSet != nullptr)
    {
        FillSkeletonValueIndices(source, kept, *set->valueSet, [&](uint32_t i) { return nodeOf(source.transformBindings[i].pathHash); });
        if (ValueArray* defaults = set->valueSet->defaultValues)
        {
            // Uses the node count of the value set, not of the skeleton. It is 0 when the index
            // table could not be allocated, so the table is not read in that case. An index of -1
            // means that no kept binding drives that part of the node.
            for (uint32_t node = 0; node < set->valueSet->skeletonNodeCount; ++node)
                if (const Xform* x = poseAt(static_cast<int32_t>(node)))
                {
                    const SkeletonValueIndices& at = set->valueSet->skeletonIndices[node];
                    if (at.position >= 0)
                        StoreFloat4(defaults->m_Positions, static_cast<uint32_t>(at.position), x->t.x, x->t.y, x->t.z, 0.0f);
                    if (at.rotation >= 0)
                        StoreFloat4(defaults->m_Quaternions, static_cast<uint32_t>(at.rotation), x->q.x, x->q.y, x->q.z, x->q.w);
                    if (at.scale >= 0)
                        StoreFloat4(defaults->m_Scales, static_cast<uint32_t>(at.scale), x->s.x, x->s.y, x->s.z, 0.0f);
                }
            ReadGenericDefaults(*set, *defaults);
        }
    }
    RegisterDestroyCallbacks(*set);
    return set;
}

void AnimatorBindingSet::Destroy(AnimatorBindingSet* bindings, BlobAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    // Has to come first, because the walk reads the curves in this block, and an object that kept
    // the callback would call back into freed memory. The value set is an allocation of its own
    // and is released separately.
    bindings->UnregisterDestroyCallbacks();
    DestroyValueSet(bindings->valueSet, allocator);
    bindings->~AnimatorBindingSet();
    allocator.Deallocate(bindings);
}

void AnimatorBindingSet::UnregisterDestroyCallbacks()
{
    ForEachDistinctTarget(*this, [this](Object& target) { target.RemoveEventCallback(&OnTargetEvent, this); });
}

namespace
{
// A crowd's Transforms are cold by the time its poses are written, and each write waits twice: for
// the Transform (its block and slot), then for the slot's values in the block. The writes ask for
// both ahead: the Transform a few curves on, and the values of a nearer one, whose Transform the
// first request has brought in by then. Only what the write itself would read is touched.
constexpr uint32_t kTransformAhead = 8;
// Must stay below kTransformAhead, so that the Transform is requested before its fields are read.
// For curve 12, the Transform is requested while curve 4 is written and the values while curve 8
// is. The first few curves go without one or both requests.
constexpr uint32_t kValuesAhead = 4;

// Guards the casts to Transform in PrefetchWriteTarget: a curve passes only with a transform kind
// and a target.
bool WritesTransform(const BoundCurve& curve)
{
    switch (curve.kind)
    {
        case kBindTransformPosition:
        case kBindTransformRotation:
        case kBindTransformEuler:
        case kBindTransformScale: return curve.targetObject != nullptr;
        default: return false;
    }
}

void PrefetchWriteTarget(const BoundCurve* curves, uint32_t count, uint32_t i)
{
    if (i + kTransformAhead < count && WritesTransform(curves[i + kTransformAhead]))
        static_cast<const Transform*>(curves[i + kTransformAhead].targetObject)->PrefetchHierarchySlot();
    if (i + kValuesAhead < count && WritesTransform(curves[i + kValuesAhead]))
    {
        const Transform& ahead = *static_cast<const Transform*>(curves[i + kValuesAhead].targetObject);
        if (const TransformHierarchy* block = ahead.GetHierarchy())
            PrefetchForRead(&block->localTRS[ahead.GetHierarchyIndex()]);
    }
}
} // namespace

// Writes the evaluated values to all bound Transforms except the root, which is left to WriteRoot.
// Delivering the changes is not done here.
void AnimatorBindingSet::WriteTransforms(const ValueArray& values, const Transform& root, uint64_t extraSystems) const
{
    uint32_t p = 0, q = 0, s = 0;
    for (uint32_t i = 0; i < transformCurveCount; ++i)
    {
        PrefetchWriteTarget(transformCurves, transformCurveCount, i);
        const BoundCurve& curve = transformCurves[i];
        Transform* target = static_cast<Transform*>(curve.targetObject);
        // Decides only about the write. Each case below steps its counter either way, since an
        // unmatched binding and the root have slots too; without the step, later curves would read
        // their neighbour's value.
        const bool write = target != nullptr && target != &root;
        switch (curve.kind)
        {
            case kBindTransformPosition:
                if (write && p < values.m_Positions.size())
                {
                    const BlobFloat4& v = values.m_Positions[p];
                    target->WriteLocalPosition(Vector3f(v.x, v.y, v.z), extraSystems);
                }
                ++p;
                break;
            case kBindTransformRotation:
            case kBindTransformEuler:
                if (write && q < values.m_Quaternions.size())
                {
                    const BlobFloat4& v = values.m_Quaternions[q];
                    target->WriteLocalRotation(Quaternionf{v.x, v.y, v.z, v.w}, extraSystems);
                }
                ++q;
                break;
            case kBindTransformScale:
                if (write && s < values.m_Scales.size())
                {
                    const BlobFloat4& v = values.m_Scales[s];
                    target->WriteLocalScale(Vector3f(v.x, v.y, v.z), extraSystems);
                }
                ++s;
                break;
            default: break;
        }
    }
}

// Writes the root through the slots that Create recorded. With skipPositionAndRotation only the
// scale is written. The changes are delivered at the end even if no value was written.
void AnimatorBindingSet::WriteRoot(const ValueArray& values, Transform& root, bool skipPositionAndRotation, bool animationChange) const
{
    uint64_t extraSystems = 0;
    if (animationChange)
        if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatch())
            extraSystems = dispatch->GetSystemsForKinds(kAnimatedWithPhysics);
    // Rejects the -1 of an undriven part before the cast, as well as a slot beyond the end of a
    // shorter value array.
    auto inRange = [](int32_t index, uint32_t size) { return index >= 0 && static_cast<uint32_t>(index) < size; };
    if (!skipPositionAndRotation)
    {
        if (inRange(rootPositionIndex, values.m_Positions.size()))
        {
            const BlobFloat4& v = values.m_Positions[static_cast<size_t>(rootPositionIndex)];
            root.WriteLocalPosition(Vector3f(v.x, v.y, v.z), extraSystems);
        }
        if (inRange(rootRotationIndex, values.m_Quaternions.size()))
        {
            const BlobFloat4& v = values.m_Quaternions[static_cast<size_t>(rootRotationIndex)];
            root.WriteLocalRotation(Quaternionf{v.x, v.y, v.z, v.w}, extraSystems);
        }
    }
    if (inRange(rootScaleIndex, values.m_Scales.size()))
    {
        const BlobFloat4& v = values.m_Scales[static_cast<size_t>(rootScaleIndex)];
        root.WriteLocalScale(Vector3f(v.x, v.y, v.z), extraSystems);
    }
    SendRootChanges(root, animationChange);
}

// With scaleOnly it asks about the one part that WriteRoot still writes when position and rotation
// are skipped.
bool AnimatorBindingSet::BindsRoot(bool scaleOnly) const
{
    if (scaleOnly)
        return rootScaleIndex != -1;
    return rootPositionIndex != -1 || rootRotationIndex != -1 || rootScaleIndex != -1;
}

namespace
{
// Tells each run of changed curves' object once: a change on another object tells the one before.
class ChangedTargets
{
public:
    // Remembers just one object, so targets A, A, B, A produce three notifications: A, B, A. The
    // set's bindings are sorted by type, path and script before attribute, which tends to place
    // the curves of one object side by side. The notification comes after the last write of the
    // run.
    void Changed(Object* target)
    {
        if (target == m_Pending)
            return;
        Flush();
        m_Pending = target;
    }
    void Flush()
    {
        if (m_Pending != nullptr)
            BoundCurve::NotifyTargetChanged(*m_Pending);
        m_Pending = nullptr;
    }

private:
    Object* m_Pending = nullptr;
};
} // namespace

void AnimatorBindingSet::WriteFloats(const ValueArray& values) const
{
    ChangedTargets changed;
    const uint32_t count = floatCurveCount < values.m_Floats.size() ? floatCurveCount : values.m_Floats.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = floatCurves[i];
        // The order of the tests matters: an unbound curve is not written, and the target is
        // marked as changed only if SetFloatValue returns true.
        if (curve.kind != kBindUnbound && curve.SetFloatValue(values.m_Floats[i]) && curve.targetObject != nullptr)
            changed.Changed(curve.targetObject);
    }
    // Notifies the object of the last run, which no later change would otherwise trigger.
    changed.Flush();
}

// Works like WriteFloats, but takes its values from m_Ints, where slot i belongs to
// object-reference curve i.
void AnimatorBindingSet::WriteObjectReferences(const ValueArray& values) const
{
    ChangedTargets changed;
    const uint32_t count = objectReferenceCurveCount < values.m_Ints.size() ? objectReferenceCurveCount : values.m_Ints.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        const BoundCurve& curve = objectReferenceCurves[i];
        if (curve.kind != kBindUnbound && curve.SetPPtrValue(values.m_Ints[i]) && curve.targetObject != nullptr)
            changed.Changed(curve.targetObject);
    }
    changed.Flush();
}

void SendRootChanges(Transform& root, bool animationChange)
{
    root.DeliverPendingChangesWithFlags(animationChange ? static_cast<uint32_t>(kAnimatedWithPhysics) : 0u);
}

AnimatorClipInfo MakeAnimatorClipInfo(int32_t clipInstanceID, float weight)
{
    // Tries the registered objects first and loads only if that finds nothing. An ID that yields
    // no object either way is replaced by 0, and the weight is passed on unchanged.
    if (clipInstanceID != 0 && FindRegisteredObject(clipInstanceID) == nullptr && LoadObjectForInstanceID(clipInstanceID) == nullptr)
        clipInstanceID = 0;
    return AnimatorClipInfo{clipInstanceID, weight};
}
