#pragma once
// The repair that keeps a single Transform on a GameObject whose loaded list holds several: one
// of them takes over the other's place in the tree, its children and (when asked) its local pose.
// GameObject::EnsureSingleTransform decides which one goes. Main thread.

class Transform;

/// Moves `source`'s scene root membership, parent link and children to `target` and rebuilds
/// `target`'s block; with `copyPose`, `target` also takes `source`'s local position, rotation and
/// scale (a RectTransform its anchored position too). `source` is left without links or block,
/// ready to be removed and destroyed. A tree of the two that has no block yet is built with
/// BuildLoadedTransformHierarchy: its transforms may not have been checked since loading.
void MergeTransformInto(Transform& source, Transform& target, bool copyPose);
