#pragma once
// The muscle clip of a clip, made with its defaults, and the humanoid value and mask bit behind
// each of the 161 curve slots. Any thread.
#include <cstdint>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"

class BlobAllocator;

/// A default muscle clip for `clip` (may be null) with one zero {start, stop} pair per curve.
/// Null when the allocator has no room.
ClipMuscleConstant* CreateClipMuscleConstant(Clip* clip, BlobAllocator& allocator);
/// Frees the reference pose, the value deltas and the record; null does nothing.
void DestroyClipMuscleConstant(ClipMuscleConstant* constant, BlobAllocator& allocator);

/// t.x, t.y, t.z, q.x, q.y, q.z, q.w for 0-6; 0 otherwise.
float XformComponent(const Xform& x, int32_t index);
/// x, y, z for 0-2; 0 otherwise.
float Float3Component(const BlobFloat3& v, int32_t index);
/// The value behind a slot: 0-6 of `motion`, 7-13 the root, then goals, muscles, fingers and
/// translation; 0 past the slots.
float HumanPoseValueBySlot(const HumanPose& pose, const Xform& motion, int32_t slot);
/// Whether the mask selects a slot (motion slots always, nothing past the slots).
bool HumanPoseMaskBitBySlot(const HumanPoseMask& mask, int32_t slot);
