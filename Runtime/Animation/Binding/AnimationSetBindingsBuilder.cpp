/*
 * Merges the curve bindings of many clips into one table and gives the values their slots. The
 * first pass feeds the bindings through a hash set and tracks which transform bindings keep one
 * constant value. A list of entry numbers is then sorted, slots are counted in that order, and the
 * binding lists and value layout are written from it. The last pass looks each clip's bindings up
 * in the same hash set to fill the maps from slot to curve, so entries must keep their position
 * between passes. A failed allocation releases what was built and returns null.
 */
#include "Runtime/Animation/Binding/AnimationSetBindingsBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Animation/Binding/AnimationBindingRegistry.h"
#include "Runtime/Animation/Binding/AnimatorBindingSet.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipEvaluation/AnimationSet.h"
#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Values/GraphPlugNames.h"
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"

namespace
{
constexpr uint32_t kPosition = 1;
constexpr uint32_t kRotation = 2;
constexpr uint32_t kScale = 3;
constexpr uint32_t kEuler = 4;

// An entry starts unset, turns constant with the first clip that holds it in its constant section,
// and can then only move on to varying, which is final. No entry is unset after the first pass,
// since each binding visited there sets one of the other two.
enum ConstantState : uint8_t
{
    kStateUnset = 0,
    kStateConstant = 2,
    kStateVarying = 3,
};

// How far two clips' constant values may differ and still be one constant.
constexpr float kConstantTolerance = 1e-6f;
// The root motion and root pose slots of a muscle clip's index table.
constexpr uint32_t kRootMotionSlotCount = 13;

// Makes attributes 2 and 4 hash, compare and sort as one. Code that must tell a quaternion curve
// from an Euler curve has to read the raw attribute instead.
uint32_t RotationFolded(uint32_t attribute)
{
    return attribute == kEuler ? kRotation : attribute;
}

bool IsTransform(const GenericBinding& binding)
{
    return binding.typeID == kClipTransformClassID;
}

// What a script binding is compared by: the managed class of its script when it resolves to one,
// else the instance ID itself.
uint64_t ScriptKey(int32_t script)
{
    if (script == 0)
        return 0;
    Object* object = ResolveInstanceID(script);
    if (object != nullptr && object->IsDerivedFrom(*MonoScript::GetClassTypeRecord()))
    {
        ScriptingClassPtr klass = static_cast<MonoScript*>(object)->GetScriptingClass();
        if (klass != nullptr)
            return reinterpret_cast<uintptr_t>(klass);
    }
    // The top bit keeps this fallback apart from 0, the key for no script, and from class
    // addresses, which have that bit clear in 64-bit user space. The cast to unsigned stops a
    // negative ID from spreading its sign into the upper half. Script 5 gives 0x8000000000000005.
    return (uint64_t(1) << 63) | uint32_t(script);
}

// The binding is a copy from the first clip that brought it, so its raw attribute, custom type and
// script can differ from what a later clip holds for the same entry. The constant array has
// meaning only in the constant state, and valueIndex stays -1 for an entry without a slot.
struct UniqueBinding
{
    GenericBinding binding;
    uint64_t scriptKey;
    uint32_t curveCount;
    uint8_t state;
    uint32_t valueType;
    int32_t valueIndex;
    float constant[4];
};

bool SameBinding(const UniqueBinding& entry, const GenericBinding& binding, uint64_t scriptKey)
{
    const GenericBinding& a = entry.binding;
    return a.path == binding.path && RotationFolded(a.attribute) == RotationFolded(binding.attribute) &&
           a.typeID == binding.typeID && a.isPPtrCurve == binding.isPPtrCurve &&
           (a.script == binding.script || entry.scriptKey == scriptKey);
}

// Covers just two of the compared fields. Bindings that SameBinding calls equal must hash alike,
// so the attribute is folded here too: 2 and 4 both contribute 2 * 65537 = 131074. Script IDs stay
// out because two different ones can mean the same class; such near matches only cost extra
// probes.
uint32_t HashBinding(const GenericBinding& binding)
{
    return binding.path ^ (RotationFolded(binding.attribute) * 65537u);
}

// The unique bindings with an open-addressing index over them.
class UniqueBindingSet
{
public:
    UniqueBindingSet() { m_Slots.resize_initialized(32, -1); }

    // The reference points into m_Entries and holds only until the next insertion, which may move
    // the array. A new entry starts without state, value type or slot; the caller sets the state.
    UniqueBinding& FindOrInsert(const GenericBinding& binding)
    {
        const uint64_t scriptKey = binding.script != 0 ? ScriptKey(binding.script) : 0;
        // Keeps at least half of the slots empty, so the probe loop below is sure to meet an empty
        // slot and end. With 32 slots, the first call made while 16 entries exist grows the table,
        // because 17 * 2 is more than 32.
        if ((m_Entries.size() + 1) * 2 > m_Slots.size())
            Grow();
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = HashBinding(binding) & mask;; slot = (slot + 1) & mask)
        {
            const int32_t index = m_Slots[slot];
            if (index < 0)
            {
                m_Slots[slot] = static_cast<int32_t>(m_Entries.size());
                UniqueBinding entry{binding, scriptKey, GetBindingColumnCount(binding), kStateUnset, kValueTypeUnset, -1, {}};
                m_Entries.push_back(entry);
                return m_Entries.back();
            }
            if (SameBinding(m_Entries[index], binding, scriptKey))
                return m_Entries[index];
        }
    }

    dynamic_array<UniqueBinding>& Entries() { return m_Entries; }

private:
    // Rebuilds the slots from the entries, whose positions do not change. No comparison is needed
    // while reinserting, as the entries are already distinct. With 16 entries the request is 16 *
    // 4 + 32 = 96 slots, which rounds up to 128.
    void Grow()
    {
        m_Slots.clear();
        m_Slots.resize_initialized(m_Entries.size() * 4 + 32, -1);
        // A power of two, for the mask.
        size_t size = 32;
        while (size < m_Slots.size())
            size *= 2;
        m_Slots.resize_initialized(size, -1);
        const size_t mask = size - 1;
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            size_t slot = HashBinding(m_Entries[i].binding) & mask;
            while (m_Slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_Slots[slot] = static_cast<int32_t>(i);
        }
    }

    dynamic_array<UniqueBinding> m_Entries{kMemTempAlloc};
    dynamic_array<int32_t> m_Slots{kMemTempAlloc};
};

// Sorts varying entries before constant ones, and transforms before the rest within each state.
// Since only transforms can be constant, the constant transforms form the tail of the whole order.
// AnimatorBindingSet relies on this when it trims, because it can only cut bindings off the end.
bool BindingOrderLess(const UniqueBinding& a, const UniqueBinding& b)
{
    const bool aVarying = a.state == kStateVarying;
    const bool bVarying = b.state == kStateVarying;
    if (aVarying != bVarying)
        return aVarying;
    const bool aTransform = IsTransform(a.binding);
    const bool bTransform = IsTransform(b.binding);
    if (aTransform != bTransform)
        return aTransform;
    const GenericBinding& x = a.binding;
    const GenericBinding& y = b.binding;
    if (aTransform)
    {
        if (RotationFolded(x.attribute) != RotationFolded(y.attribute))
            return RotationFolded(x.attribute) < RotationFolded(y.attribute);
        return x.path < y.path;
    }
    // The keys from here on include each field SameBinding compares, so two distinct entries that
    // are not transforms never tie and their order does not depend on the order of the clips'
    // bindings.
    if (x.typeID != y.typeID)
        return x.typeID < y.typeID;
    if (x.isPPtrCurve != y.isPPtrCurve)
        return x.isPPtrCurve < y.isPPtrCurve;
    if (x.customType != y.customType)
        return x.customType < y.customType;
    if (x.path != y.path)
        return x.path < y.path;
    if (x.script != y.script)
        return x.script < y.script;
    return RotationFolded(x.attribute) < RotationFolded(y.attribute);
}

// A clip that takes part: its muscle clip and bindings.
struct ClipInput
{
    const ClipMuscleConstant* muscle = nullptr;
    const AnimationClipBindingConstant* bindings = nullptr;
};

// Curves are numbered with the streamed ones first, then the dense ones, then the constants. With
// 10 streamed and 4 dense curves, the first constant curve is 14.
uint32_t FirstConstantCurve(const ClipMuscleConstant& muscle)
{
    const Clip* clip = muscle.m_Clip.Get();
    return clip == nullptr ? 0 : clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount;
}

// Folds one clip's constant value into the entry. The first clip supplies the reference value and
// later clips are compared with that one, so small differences cannot add up over a long list of
// clips.
void MergeConstant(UniqueBinding& entry, const ClipMuscleConstant& muscle, uint32_t curve, uint32_t firstConstant)
{
    const Clip* clip = muscle.m_Clip.Get();
    const uint32_t n = entry.curveCount;
    // The caller has checked that curve is not below firstConstant; otherwise this would wrap.
    // Curve 17 with a first constant of 14 reads from position 3. The 64-bit type keeps the sum in
    // the range check below from overflowing.
    const uint64_t at = uint64_t(curve) - firstConstant;
    // Values the clip does not hold cannot be compared: the binding varies.
    if (clip == nullptr || n > 4 || at + n > clip->m_ConstantClip.data.size())
    {
        entry.state = kStateVarying;
        return;
    }
    const float* values = clip->m_ConstantClip.data.data() + at;
    if (entry.state == kStateUnset)
    {
        std::memcpy(entry.constant, values, n * sizeof(float));
        entry.state = kStateConstant;
        return;
    }
    if (entry.state != kStateConstant)
        return;
    // The negated comparison also sends NaN to varying, since any comparison with NaN is false. A
    // stored 0.5 against 0.5000005 stays constant, while 0.5 against 0.50001 varies.
    for (uint32_t k = 0; k < n; ++k)
        if (!(std::fabs(values[k] - entry.constant[k]) <= kConstantTolerance))
            entry.state = kStateVarying;
}

template<typename T>
T* AllocateArray(BlobAllocator& allocator, size_t count, size_t alignment, bool& failed)
{
    // An empty array is a null pointer and not a failure. The failed flag is sticky: once one
    // allocation has failed, later calls do nothing, so a caller can request several arrays and
    // check once. The memory comes back without initial values.
    if (count == 0 || failed)
        return nullptr;
    void* memory = allocator.Allocate(count * sizeof(T), alignment);
    if (memory == nullptr)
        failed = true;
    return static_cast<T*>(memory);
}

int16_t* AllocateMap(BlobAllocator& allocator, size_t count, int16_t fill, bool& failed)
{
    int16_t* map = AllocateArray<int16_t>(allocator, count, 2, failed);
    if (map != nullptr)
        std::fill(map, map + count, fill);
    return map;
}
} // namespace

AnimationSetBindings* BuildAnimationSetBindings(AnimationClip* const* clips, size_t count, BlobAllocator& allocator)
{
    dynamic_array<ClipInput> inputs(kMemTempAlloc);
    // One input per clip, with missing clips left null instead of removed, so that input i, map i
    // and clip i stay the same clip.
    inputs.resize_initialized(count);
    for (size_t i = 0; i < count; ++i)
    {
        const AnimationClip* clip = clips[i];
        const ClipMuscleConstant* muscle = clip != nullptr ? clip->GetMuscleClip() : nullptr;
        if (muscle != nullptr)
            inputs[i] = ClipInput{muscle, &clip->GetBindingConstant()};
    }

    // The unique bindings with their constant state over all clips.
    UniqueBindingSet unique;
    for (const ClipInput& input : inputs)
    {
        if (input.muscle == nullptr)
            continue;
        const uint32_t firstConstant = FirstConstantCurve(*input.muscle);
        uint32_t curve = 0;
        for (const GenericBinding& binding : input.bindings->genericBindings)
        {
            UniqueBinding& entry = unique.FindOrInsert(binding);
            // Only a transform curve in the clip's constant section can stay constant. Streamed
            // and dense curves, and curves of other types, make the entry varying at once. A clip
            // that lacks the binding is not consulted.
            if (curve >= firstConstant && IsTransform(binding))
                MergeConstant(entry, *input.muscle, curve, firstConstant);
            else
                entry.state = kStateVarying;
            curve += GetBindingColumnCount(binding);
        }
    }

    dynamic_array<UniqueBinding>& entries = unique.Entries();
    dynamic_array<uint32_t> order(kMemTempAlloc);
    order.resize_uninitialized(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Sorts entry numbers and leaves the entries in place. The hash slots store positions in the
    // entry array, so moving the entries would break the lookups of the last pass.
    std::sort(order.begin(), order.end(),
        [&](uint32_t a, uint32_t b) { return BindingOrderLess(entries[a], entries[b]); });

    // Value slots, counted per kind.
    uint32_t floats = 0, references = 0, positions = 0, rotations = 0, scales = 0, transforms = 0, constants = 0;
    for (uint32_t i : order)
    {
        UniqueBinding& entry = entries[i];
        const GenericBinding& b = entry.binding;
        // Each value type counts its own slots from 0, in sorted order. A transform with another
        // attribute is still counted in transforms, and so gets a place in the layout, but it gets
        // no slot.
        if (IsTransform(b))
        {
            ++transforms;
            if (entry.state == kStateConstant)
                constants += entry.curveCount;
            const uint32_t attribute = RotationFolded(b.attribute);
            if (attribute == kPosition)
                entry.valueType = kValueTypePosition, entry.valueIndex = int32_t(positions++);
            else if (attribute == kRotation)
                entry.valueType = kValueTypeQuaternion, entry.valueIndex = int32_t(rotations++);
            else if (attribute == kScale)
                entry.valueType = kValueTypeScale, entry.valueIndex = int32_t(scales++);
        }
        else if (b.isPPtrCurve != 0)
            entry.valueType = kValueTypeInt, entry.valueIndex = int32_t(references++);
        else if (!(b.typeID == kClipAnimatorClassID && b.customType == kCustomTypeAnimatorBuiltin))
            entry.valueType = kValueTypeFloat, entry.valueIndex = int32_t(floats++);
    }

    bool failed = false;
    void* setMemory = allocator.Allocate(sizeof(AnimationSetBindings), 8);
    if (setMemory == nullptr)
        return nullptr;
    AnimationSetBindings* set = new (setMemory) AnimationSetBindings();
    GenericBinding* floatBindings = AllocateArray<GenericBinding>(allocator, floats, 4, failed);
    GenericBinding* referenceBindings = AllocateArray<GenericBinding>(allocator, references, 4, failed);
    AnimationSetTransformBinding* transformBindings = AllocateArray<AnimationSetTransformBinding>(allocator, transforms, 4, failed);
    float* constantValues = AllocateArray<float>(allocator, constants, 4, failed);
    // The arrays are attached before the failure check below, so that DestroyAnimationSetBindings
    // can find and release those that were allocated.
    set->floatBindings = floatBindings;
    set->objectReferenceBindings = referenceBindings;
    set->transformBindings = transformBindings;
    set->transformDefaults = constantValues;
    set->curveMaps = CreateAnimationSet(static_cast<uint32_t>(count), allocator);
    const uint32_t valueCount = floats + references + transforms;
    ValueArrayConstant* layout = CreateValueArrayConstant(kValueTypeFloat, valueCount, allocator);
    if (failed || set->curveMaps == nullptr || layout == nullptr)
    {
        // The layout is not attached to the maps yet, so it has to be released separately here.
        // After the check the maps own it, and the later failure path must not free it a second
        // time.
        DestroyValueArrayConstant(layout, allocator);
        DestroyAnimationSetBindings(set, allocator);
        return nullptr;
    }
    set->curveMaps->m_ValueConstant = layout;
    set->valueConstant = layout;
    set->valueCount = valueCount;

    // The lists in binding order; the layout: floats, references, then transforms.
    uint32_t floatAt = 0, referenceAt = 0, transformAt = 0, constantAt = 0;
    for (uint32_t i : order)
    {
        const UniqueBinding& entry = entries[i];
        if (entry.valueType == kValueTypeFloat)
        {
            floatBindings[floatAt] = entry.binding;
            layout->m_ValueArray[floatAt] = ValueConstant{entry.binding.attribute, kValueTypeFloat, uint32_t(entry.valueIndex)};
            ++floatAt;
        }
        else if (entry.valueType == kValueTypeInt)
        {
            // References follow the floats in the layout and transforms follow both. With 2
            // floats, 1 reference and 3 transforms, the reference is entry 2 and the transforms
            // are entries 3 to 5. Having transforms last lets a trimmed set use a shortened copy
            // of this layout.
            referenceBindings[referenceAt] = entry.binding;
            layout->m_ValueArray[floats + referenceAt] =
                ValueConstant{entry.binding.attribute, kValueTypeInt, uint32_t(entry.valueIndex)};
            ++referenceAt;
        }
        if (IsTransform(entry.binding))
        {
            transformBindings[transformAt] = AnimationSetTransformBinding{entry.binding.path, entry.binding.attribute};
            // A transform binding of another attribute has no slot and keeps the "none" entry.
            layout->m_ValueArray[floats + references + transformAt] = entry.valueType == kValueTypeUnset
                ? ValueConstant{entry.binding.path, kValueTypeUnset, 0}
                : ValueConstant{entry.binding.path, entry.valueType, uint32_t(entry.valueIndex)};
            ++transformAt;
            // Constant values are packed without gaps in binding order. A varying transform
            // instead moves firstCheckedTransformBinding to just behind itself, so it ends up at
            // the first constant one: with 3 varying and 2 constant transforms it is 3.
            if (entry.state == kStateConstant)
            {
                std::memcpy(constantValues + constantAt, entry.constant, entry.curveCount * sizeof(float));
                constantAt += entry.curveCount;
            }
            else
                set->firstCheckedTransformBinding = transformAt;
        }
    }
    set->floatBindingCount = floats;
    set->objectReferenceBindingCount = references;
    set->transformBindingCount = transforms;
    set->transformDefaultCount = constants;

    // Per clip: which curve drives each value.
    AnimationSet& maps = *set->curveMaps;
    maps.m_SecondIndex = 4;
    for (size_t i = 0; i < count; ++i)
    {
        const ClipInput& input = inputs[i];
        AnimationSetClip& map = maps.m_Clips[i];
        map.m_ClipIndex = static_cast<int32_t>(i);
        if (input.muscle == nullptr)
            continue;
        // The map keeps a pointer into the clip, as does m_IntTable below. Neither is a copy, so
        // the clip has to outlive the set.
        map.m_Clip = input.muscle;
        for (uint32_t slot = 0; slot < kRootMotionSlotCount; ++slot)
            if (input.muscle->m_IndexArray[slot] >= 0)
                maps.m_Flag = true;
        ClipValueBindings& b = map.m_Bindings;
        // There is one map entry per slot of the kind, and -1 means that this clip has no curve
        // for the slot. Quaternion and Euler maps have the same length because they describe the
        // same rotation slots.
        b.m_PositionBindings = AllocateMap(allocator, positions, -1, failed);
        b.m_QuaternionBindings = AllocateMap(allocator, rotations, -1, failed);
        b.m_EulerBindings = AllocateMap(allocator, rotations, -1, failed);
        b.m_RotationOrders = AllocateMap(allocator, rotations, 0, failed);
        b.m_ScaleBindings = AllocateMap(allocator, scales, -1, failed);
        b.m_FloatBindings = AllocateMap(allocator, floats, -1, failed);
        b.m_IntBindings = AllocateMap(allocator, references, -1, failed);
        b.m_IntTable = input.bindings->pptrCurveMapping.data();
        // Leaves before the loop below can write through a map that was not allocated; the check
        // after the loop releases the set.
        if (failed)
            break;
        uint32_t curve = 0;
        uint32_t last = 0;
        for (const GenericBinding& binding : input.bindings->genericBindings)
        {
            // This is a pure lookup, since the first pass inserted each of these bindings.
            const UniqueBinding& entry = unique.FindOrInsert(binding);
            const int16_t at = static_cast<int16_t>(curve);
            switch (entry.valueType)
            {
                case kValueTypeFloat: b.m_FloatBindings[entry.valueIndex] = at; break;
                case kValueTypeInt: b.m_IntBindings[entry.valueIndex] = at; break;
                case kValueTypePosition: b.m_PositionBindings[entry.valueIndex] = at; break;
                case kValueTypeScale: b.m_ScaleBindings[entry.valueIndex] = at; break;
                case kValueTypeQuaternion:
                    // Tests the clip's own attribute, not the entry's, which is the one from the
                    // first clip seen. A slot shared by both forms is thus mapped in the table
                    // that fits this clip.
                    if (binding.attribute == kEuler)
                    {
                        b.m_EulerBindings[entry.valueIndex] = at;
                        b.m_RotationOrders[entry.valueIndex] = static_cast<int16_t>(int32_t(binding.customType) - 10);
                    }
                    else
                        b.m_QuaternionBindings[entry.valueIndex] = at;
                    break;
                default: break;
            }
            curve += entry.curveCount;
            if (entry.state == kStateVarying)
                last = curve;
        }
        int64_t curveCount = last;
        // Raises the count so that it also covers the highest curve the index table names. If the
        // last varying binding ends at 10 and a slot names curve 14, the count is 15; an unused
        // slot of -1 adds 0 and changes nothing.
        for (uint32_t slot = 0; slot < ClipMuscleConstant::kCurveSlotCount; ++slot)
            curveCount = std::max<int64_t>(curveCount, int64_t(input.muscle->m_IndexArray[slot]) + 1);
        map.m_CurveCount = static_cast<int32_t>(curveCount);
    }
    if (failed)
    {
        DestroyAnimationSetBindings(set, allocator);
        return nullptr;
    }
    maps.m_FirstIndex = -1;
    const uint32_t gravity = GetGraphPlugId(kGraphPlugGravityWeight);
    // Searches just the float entries, which open the layout and carry the attribute as their ID.
    // Transform entries carry a path hash there, which could match by chance. Without a match the
    // index stays -1.
    for (uint32_t v = 0; v < floats; ++v)
        if (layout->m_ValueArray[v].m_ID == gravity)
        {
            maps.m_FirstIndex = int32_t(layout->m_ValueArray[v].m_Index);
            break;
        }
    return set;
}

AnimationSetBindings* BuildAnimationSetBindingsFromReferences(const int32_t* clipIDs, size_t count, BlobAllocator& allocator)
{
    dynamic_array<AnimationClip*> clips(kMemDynamicArray);
    clips.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        // An ID that resolves to an object of another type also gives a null entry; the type check
        // has to come before the cast. Entries are not skipped, so map i still belongs to
        // clipIDs[i].
        Object* object = clipIDs[i] != 0 ? ResolveInstanceID(clipIDs[i]) : nullptr;
        if (object != nullptr && object->IsDerivedFrom(*AnimationClip::GetClassTypeRecord()))
            clips[i] = static_cast<AnimationClip*>(object);
    }
    return BuildAnimationSetBindings(clips.data(), count, allocator);
}

void DestroyAnimationSetBindings(AnimationSetBindings* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    allocator.Deallocate(const_cast<GenericBinding*>(set->floatBindings));
    allocator.Deallocate(const_cast<GenericBinding*>(set->objectReferenceBindings));
    allocator.Deallocate(const_cast<AnimationSetTransformBinding*>(set->transformBindings));
    allocator.Deallocate(const_cast<float*>(set->transformDefaults));
    // The maps own the value layout.
    DestroyAnimationSet(set->curveMaps, allocator);
    // The set was built with placement new, so its destructor is called by hand before the memory
    // goes back. This comes last because the calls above still read its fields.
    set->~AnimationSetBindings();
    allocator.Deallocate(set);
}
