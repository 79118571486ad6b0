#pragma once
// A humanoid clip's sampled curves as a muscle pose (through the muscle clip's 161 slots: root,
// goals, muscles, fingers, translation; absent slots neutral), the per-evaluation step that adds
// the loop pose, mirrors and moves the goals into motion space, and the preparation of the muscle
// clip's start and stop values, root and foot transforms, delta pose and average speeds. Indices
// are trusted (the muscle clip passed its validation). Any thread, one constant at a time.
#include <cstdint>

#include "Runtime/Animation/ClipEvaluation/RootMotion.h"

class BlobAllocator;

/// The pose values the slots name, from sampled values; look-at, weights, hints and grab values stay.
void ClipValuesToHumanPose(const ClipMuscleConstant& constant, const float* values, HumanPose& pose);
/// The same from the start values of the muscle clip's value deltas.
void ClipStartValuesToHumanPose(const ClipMuscleConstant& constant, HumanPose& pose);
/// The pose at the current time after EvaluateRootMotion (with `human`) filled `rootMotion`.
void EvaluateClipHumanPose(const ClipMuscleConstant& constant, const ClipEvaluationInput& input, const float* values,
    const RootMotionOutput& rootMotion, HumanPose& pose);

/// Samples the clip at its start and stop: the value deltas, the start and stop roots and, with
/// `withHuman`, the delta pose and the feet at the start. False when the allocator has no room.
bool BuildClipMuscleStartStop(ClipMuscleConstant& constant, bool withHuman, BlobAllocator& allocator);
/// The pose at `timeA` relative to the one at `timeB`, their roots and the first one's feet.
bool ComputeClipDeltaPose(const ClipMuscleConstant& constant, HumanPose& deltaPose, Xform& rootA, Xform& rootB,
    Xform& leftFootA, Xform& rightFootA, float timeA, float timeB, BlobAllocator& allocator);
/// The average motion velocity and yaw rate over `steps` intervals (steps + 1 samples).
bool ComputeClipAverageSpeed(ClipMuscleConstant& constant, uint32_t steps, BlobAllocator& allocator);
