#pragma once
// Test and tool support: a muscle clip built from curves named by their muscle curve slot
// ("MotionT.z", "Spine Front-Back") or by a value of a layout ("position:3.x"), each with its keys
// as (time, value, in slope, out slope).
#include <cstdint>
#include <string>
#include <vector>

class BlobAllocator;
struct ClipMuscleConstant;

/// One curve: a muscle curve slot name, or a value of a layout and its component
/// ("position:3.x", "rotation:3.w", "scale:0.y", "float:1"), and its keys as (time, value, in
/// slope, out slope).
struct NamedCurve
{
    std::string slot;
    std::vector<float> keys;
};

/// A value of a layout that a clip's curves drive: its kind (kValueTypePosition, Quaternion,
/// Scale or Float), its index among the values of that kind and the clip curve of each component
/// (−1: the component keeps the layout's default).
struct NamedCurveValue
{
    uint32_t kind = 0;
    uint32_t index = 0;
    int32_t curves[4] = {-1, -1, -1, -1};
};

/// Builds a streamed clip of `curves` into a muscle clip (start and stop from the keys); null with
/// `error` set for a slot name that names no muscle curve slot or value, or keys that are not four
/// numbers. The value curves' bindings go to `bindings` (an error when they are named and it is
/// null). Everything comes from `allocator`, which must free its blocks when it goes.
ClipMuscleConstant* BuildNamedCurveClip(const std::vector<NamedCurve>& curves, bool loop, BlobAllocator& allocator,
    std::string& error, std::vector<NamedCurveValue>* bindings = nullptr);
