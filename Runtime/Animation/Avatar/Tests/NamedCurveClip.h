#pragma once
// Test and tool support: a muscle clip built from curves named by their muscle curve slot
// ("MotionT.z", "Spine Front-Back") or by a transform value and its component ("position:Rig/A.x",
// "rotation:Rig/A.w", "scale:Rig/A.y"), each with its keys as (time, value, in slope, out slope).
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"

class BlobAllocator;
struct ClipMuscleConstant;

struct NamedCurve
{
    std::string slot;
    std::vector<float> keys;
};

/// Builds a streamed clip of `curves` into a muscle clip (start and stop from the keys). The
/// transform values come first among its curves, each with all its components in order (x, y, z
/// and w), and `bindings` receives their bindings in that order, as a stored clip holds them; the
/// muscle curves follow. Null with `error` set for a slot name that names no muscle curve slot or
/// transform value, a component given twice or missing, keys that are not four numbers, or
/// transform values without `bindings`. Everything comes from `allocator`, which must free its
/// blocks when it goes.
ClipMuscleConstant* BuildNamedCurveClip(const std::vector<NamedCurve>& curves, bool loop, BlobAllocator& allocator,
    std::string& error, dynamic_array<GenericBinding>* bindings = nullptr);
