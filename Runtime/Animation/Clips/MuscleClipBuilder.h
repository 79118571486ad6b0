#pragma once
// Turns a set of curves into the evaluation data of a clip: its muscle clip (streamed, dense and
// constant channels, and the table from humanoid slots to channels), the bindings of those
// channels and the objects its object-reference curves switch between. Each curve goes to the
// cheapest part that reproduces it: constant when it never changes, dense (one sample per frame)
// when its keys are no closer than a frame and sampling costs no more than its keys, streamed
// otherwise. Loaded clips carry this data already; tools and tests build it. One thread per builder.
#include <cstdint>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Clips/AnimationClipBindingConstant.h"
#include "Runtime/Animation/Clips/CurveRecords.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class BlobAllocator;

enum MuscleClipCurveGroupIndex
{
    kMuscleClipStreamed = 0,
    kMuscleClipDense = 1,
    kMuscleClipConstant = 2,
    kMuscleClipGroupCount = 3
};

/// The curves of one part, by kind, and their bindings in the order they were added.
struct MuscleClipCurveGroup
{
    dynamic_array<Vector3Curve> positions{kMemDynamicArray};
    dynamic_array<QuaternionCurve> rotations{kMemDynamicArray};
    dynamic_array<Vector3Curve> eulers{kMemDynamicArray};
    dynamic_array<Vector3Curve> scales{kMemDynamicArray};
    dynamic_array<FloatCurve> floats{kMemDynamicArray};
    /// Streamed group only.
    dynamic_array<PPtrCurve> references{kMemDynamicArray};
    dynamic_array<GenericBinding> bindings{kMemDynamicArray};
    uint32_t channelCount = 0;
    uint32_t keyCount = 0;
};

struct MuscleClipBuilder
{
    /// Per humanoid slot, the channel of the float curve bound to it; −1 for none.
    int32_t indexArray[ClipMuscleConstant::kCurveSlotCount];
    MuscleClipCurveGroup groups[kMuscleClipGroupCount];
    float startTime;
    float stopTime;
    float sampleRate = 30.0f;
    bool hasContent = false;

    /// Every slot −1, start +infinity, stop −infinity.
    MuscleClipBuilder();
};

/// Where a curve goes: -1 when it is not added (no keys, or a non-finite first or last time).
int AddPositionCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly);
int AddRotationCurve(const AnimationCurveQuaternion& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly);
int AddScaleCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly);
/// The binding's customType is 10 plus the curve's rotation order.
int AddEulerCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly);
/// A binding on the Transform class is refused with "Cannot bind generic curve on Transform
/// component, only position, rotation and scale curve are supported.".
int AddFloatCurve(const AnimationCurveFloat& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool streamedOnly);
/// Always streamed; refused silently without keys or on the Transform class.
int AddObjectReferenceCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding, MuscleClipBuilder& builder);

/// Fills each group's channel and key counts and the humanoid slot table; true when there is
/// content. `channelCount` (may be null) receives the total.
bool CountMuscleClipChannels(MuscleClipBuilder& builder, uint32_t* channelCount = nullptr);
/// The muscle clip from `allocator` (counts taken first); `bindings` gets the streamed, dense and
/// constant bindings in that order and `references` the object-reference values. Null when the
/// allocator has no room or the start and stop times give no frame range.
ClipMuscleConstant* BuildMuscleClip(MuscleClipBuilder& builder, dynamic_array<GenericBinding>& bindings,
    dynamic_array<int32_t>& references, BlobAllocator& allocator);
