#pragma once
// Hierarchy edits and queries that are not members of Transform: the position of a child, the
// search from the scene roots by path, path building for binding names, and the relinking of a
// cloned subtree. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/StringFwd.h"

class Transform;
struct TransformHierarchy;

/// The registered Transform of an instance ID, or null once it is destroyed (0 gives null). Edits
/// hold the transforms they still need by ID across every message that can reach a script: a
/// receiver may destroy any of them.
Transform* FindLiveTransform(int32_t instanceID);

/// The position of `child` in `transform`'s children, or the child count when it is not one.
uint32_t FindChildPosition(const Transform& transform, const Transform* child);

/// The Transform at `path` among the active GameObjects (tagged first, then untagged); a leading
/// "/" accepts only roots for the first segment. Null when nothing matches.
Transform* FindGameObjectByPath(const char* path);

/// Appends "/" and `name` to a non-empty `path`, or makes `path` the name when it is empty.
void AppendPathSegment(core::string& path, const char* name);

/// Gives every Transform of a cloned subtree (slots from `firstSlot`, along the chain) its block,
/// slot, parent (from the slot's parent index) and children: for the Transform in slot d,
/// `sourceTransforms[d]` is the Transform it copies, and each source child's slot s maps to the
/// copy's slot `slotRemap[s]`.
void RelinkClonedHierarchy(TransformHierarchy& block, Transform* const* sourceTransforms, const int32_t* slotRemap,
    int32_t firstSlot);
