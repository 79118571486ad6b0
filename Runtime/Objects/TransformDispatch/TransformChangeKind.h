#pragma once
// The kinds of transform change a system of the TransformChangeDispatch registers for. A kind set
// is the OR of these bits; bits above the seventh are ignored by the dispatch.
#include <cstdint>

enum TransformChangeKind : int32_t
{
    /// Local position, rotation or scale written, or re-parented: the transform and its subtree.
    kPositionChanged = 0x01,
    /// Local rotation or scale written, or re-parented: the subtree.
    kRotationChanged = 0x02,
    /// Local scale written, or re-parented: the subtree.
    kScaleChanged = 0x04,
    /// A renderer asks to be refreshed without a transform change: its own transform.
    kRendererRefresh = 0x08,
    /// Re-parented (together with the three pose kinds): the moved subtree.
    kParentChanged = 0x10,
    /// Moved among its siblings: the moved transform's subtree.
    kSiblingOrderChanged = 0x20,
    /// Written by animation that updates in the physics step (together with the pose kinds).
    kAnimatedWithPhysics = 0x40,
};

/// Number of kinds, and so of per-kind system masks.
constexpr int32_t kTransformChangeKindCount = 7;
/// Every kind bit.
constexpr int32_t kAllTransformChangeKinds = (1 << kTransformChangeKindCount) - 1;
