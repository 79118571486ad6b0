#pragma once
// The structural events of the TransformHierarchyChangeDispatch, as flag bits of an event set.
#include <cstdint>

enum TransformHierarchyEvent : uint32_t
{
    /// The transforms moved to another block or slot: stored TransformHandles are stale.
    kHandlesChanged = 0x1,
    /// The children below a transform changed: sent to that transform and all its ancestors.
    kChildrenChanged = 0x2,
    /// A subtree was re-parented: sent over the moved subtree (with kHandlesChanged when it
    /// changed blocks). Named apart from the change kind kParentChanged, which is another bit.
    kHierarchyParentChanged = 0x4,
    /// A subtree is about to be destroyed: sent over it while it is still intact.
    kWillBeDestroyed = 0x8,
};

/// Every event bit.
constexpr uint32_t kAllTransformHierarchyEvents = 0xF;
