#pragma once
// The bits that OnTransformChanged carries as its int argument. A slot gathers the bits below
// kTransformChangePendingMask in its pending flags until the message is delivered for it.
#include <cstdint>

enum TransformChangeFlags : uint32_t
{
    kTransformPositionChanged = 0x01,
    kTransformRotationChanged = 0x02,
    kTransformScaleChanged = 0x08,
    /// The transform changed only because an ancestor did.
    kTransformChangedThroughAncestor = 0x10,
    kTransformParentChanged = 0x80,
    /// The state read from a file was applied.
    kTransformLoadedStateApplied = 0x100,
    kTransformSiblingOrderChanged = 0x200,
};

/// The bits a slot keeps in its pending flags.
constexpr uint32_t kTransformChangePendingMask = 0x3F;
/// A position write's flags.
constexpr uint32_t kTransformPositionChangeFlags = kTransformPositionChanged;
/// A rotation write moves the descendants too.
constexpr uint32_t kTransformRotationChangeFlags = kTransformRotationChanged;
/// A scale write changes everything below: position, rotation and scale.
constexpr uint32_t kTransformScaleChangeFlags = kTransformPositionChanged | kTransformRotationChanged | kTransformScaleChanged;
/// A re-parenting: the parent and the whole pose.
constexpr uint32_t kTransformReparentChangeFlags = kTransformParentChanged | kTransformScaleChangeFlags;
