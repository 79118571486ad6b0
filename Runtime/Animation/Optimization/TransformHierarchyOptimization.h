#pragma once
// Running an Animator without a GameObject per bone, and back. Optimising flattens the bones
// under the avatar root (world poses kept), destroys the bones nobody needs (neither exposed nor
// carrying another component, nor above one that is), leaves props (transforms the skeleton does
// not know) on their bones, and takes the skinned renderers off their bones: their matrices then
// come from the Animator's pose. De-optimising rebuilds every skeleton node below the root from
// the avatar's path table and default pose (reusing a transform of the same name once) and
// gives the renderers their bones again. Each runs only in its own starting state, so a second
// call does nothing. Main thread.
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Avatar;
class GameObject;
class Transform;
struct Skeleton;

/// What the optimisation asks of the Animator on the GameObject it is given.
class TransformHierarchyAnimator
{
public:
    virtual ~TransformHierarchyAnimator() = default;
    virtual bool IsOptimizable() const = 0;
    virtual bool HasTransformHierarchy() const = 0;
    /// The Animator binds again when the flag changes.
    virtual void SetHasTransformHierarchy(bool hasHierarchy) = 0;
    virtual Transform* GetAvatarRoot() = 0;
    virtual const Avatar* GetAvatar() const = 0;
    /// Rebuilds the Animator's bindings over the hierarchy as it is now.
    virtual void RebuildBindings() = 0;
};

using TransformList = dynamic_array<Transform*>;

/// `exposedPaths` may be full paths: only their last names count.
void OptimizeTransformHierarchy(TransformHierarchyAnimator& animator, GameObject& gameObject,
    const dynamic_array<core::string>& exposedPaths);
void DeoptimizeTransformHierarchy(TransformHierarchyAnimator& animator, GameObject& gameObject);

/// The top-most transforms from `transform` down whose path below `root` is no skeleton node.
void CollectNonSkeletonTransforms(const Skeleton& skeleton, const Transform& root, Transform& transform, TransformList& kept);
/// Every descendant of `transform` outside `kept` re-parented under `root`, world pose kept,
/// depth first.
void FlattenTransformsUnderRoot(const TransformList& kept, Transform& root, Transform& transform);
/// Destroys the GameObjects under `gameObject` that are not named in `names`, carry nothing but
/// their Transform and have no such descendant.
void RemoveUnexposedTransforms(GameObject& gameObject, const dynamic_array<core::string>& names);
/// `transform` or its first descendant (depth first) named `name` and not in `used`, else null.
Transform* FindUnusedTransformByName(const TransformList& used, Transform& transform, const char* name);
