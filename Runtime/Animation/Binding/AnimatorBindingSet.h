#pragma once
// What an Animator writes to its hierarchy: every transform property, float property and object
// reference of its controller's animation set bound once to the objects below the Animator's root,
// laid out in one allocation, with the value layout the evaluation fills, the scene's current
// values as defaults, and the writes that put evaluated values back. Transform bindings of
// humanoid bones are left to the human pose. Targets destroyed in between leave unbound curves.
// Main thread; the evaluation jobs that fill the value arrays have finished before any write.
#include <cstdint>

#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"

class Transform;
struct AnimationSet;
struct AvatarConstant;
struct BoundTransformSet;
struct ValueArray;

/// One animated transform property of an animation set.
struct AnimationSetTransformBinding
{
    uint32_t pathHash;
    /// 1 position, 2 rotation, 3 scale, 4 Euler angles.
    uint32_t kind;
};

/// The bindings of a controller's animation set, for all its clips at once.
struct AnimationSetBindings
{
    uint32_t floatBindingCount = 0;
    const GenericBinding* floatBindings = nullptr;
    uint32_t objectReferenceBindingCount = 0;
    const GenericBinding* objectReferenceBindings = nullptr;
    /// Transform bindings from this one on are checked by trimming.
    uint32_t firstCheckedTransformBinding = 0;
    uint32_t transformBindingCount = 0;
    const AnimationSetTransformBinding* transformBindings = nullptr;
    /// The clips' values of the checked transform bindings, 3 or 4 floats each, from the first
    /// checked one on.
    const float* transformDefaults = nullptr;
    uint32_t transformDefaultCount = 0;
    /// The value layout of the whole set; its trailing entries are those of the transform bindings.
    const ValueArrayConstant* valueConstant = nullptr;
    uint32_t valueCount = 0;
    /// Per clip, the curve that drives each value; it owns the value layout. Null for a set
    /// assembled by hand.
    AnimationSet* curveMaps = nullptr;
};

/// Per avatar skeleton node, where its values sit in the value array (−1 for none).
struct SkeletonValueIndices
{
    int32_t position;
    int32_t rotation;
    int32_t scale;
};

/// The values the evaluation writes into and the scene's values before it.
struct AnimatorValueSet
{
    /// The first n entries of the animation set's layout.
    ValueArrayConstant* constant;
    ValueArray* defaultValues;
    /// One triple per avatar skeleton node; null without a skeleton.
    SkeletonValueIndices* skeletonIndices;
    uint32_t skeletonNodeCount;
    const AnimationSetBindings* source;
};

/// A clip with its blend weight, as scripts and events receive it.
struct AnimatorClipInfo
{
    int32_t instanceID;
    float weight;
};

struct AnimatorBindingSet
{
    uint32_t transformCurveCount;
    BoundCurve* transformCurves;
    uint32_t floatCurveCount;
    BoundCurve* floatCurves;
    uint32_t objectReferenceCurveCount;
    BoundCurve* objectReferenceCurves;
    /// Exposed form: one per exposed transform, 1 when a scale binding drives it or an ancestor.
    uint32_t exposedCount;
    uint8_t* exposedScaleFlags;
    /// The change kinds the set writes: 0, 3, or 11 with a scale curve.
    uint32_t changeMask;
    AnimatorValueSet* valueSet;
    /// Trimming was asked for and every checked transform binding matched its default.
    bool allTrimmed;
    int32_t rootPositionIndex;
    int32_t rootRotationIndex;
    int32_t rootScaleIndex;

    /// The hierarchy form: transforms found below `root` by path; null when the allocator fails.
    static AnimatorBindingSet* Create(const AnimationSetBindings& set, Transform& root, const AvatarConstant* avatar, bool trim,
        BlobAllocator& allocator);
    /// The form for a hierarchy whose bones were removed: only the exposed transforms remain and
    /// the avatar's pose stands in for the others.
    static AnimatorBindingSet* CreateExposed(const AnimationSetBindings& set, Transform& root, const AvatarConstant& avatar,
        const BoundTransformSet& exposed, bool trim, BlobAllocator& allocator);
    /// Removes the destroy callbacks and frees the value set and the block; null does nothing.
    static void Destroy(AnimatorBindingSet* bindings, BlobAllocator& allocator);

    /// Each transform curve takes the next value of its section; bound ones other than the root
    /// are written with `extraSystems`.
    void WriteTransforms(const ValueArray& values, const Transform& root, uint64_t extraSystems) const;
    /// The root's own values (position and rotation unless skipped, then scale), then the root's
    /// pending changes sent, marked as moving with physics when `animationChange` is set.
    void WriteRoot(const ValueArray& values, Transform& root, bool skipPositionAndRotation, bool animationChange) const;
    bool BindsRoot(bool scaleOnly) const;
    /// Float curves from the floats, object references from the ints (instance IDs); each run of
    /// changed curves on one object tells that object once.
    void WriteFloats(const ValueArray& values) const;
    void WriteObjectReferences(const ValueArray& values) const;
    void UnregisterDestroyCallbacks();
};

/// The root's pending transform changes sent, marked as moving with physics when asked.
void SendRootChanges(Transform& root, bool animationChange);

/// The clip's instance ID when it is 0, alive or loadable, else 0; the weight as given.
AnimatorClipInfo MakeAnimatorClipInfo(int32_t clipInstanceID, float weight);
