#pragma once
// Combining the root motion of several clips: copy, weighted accumulation with its closing
// normalisation and pairwise interpolation, each over the parts a selection names (the root part
// with the with-root flag or, for a humanoid, mask bit 0; each foot with mask bits 56 and 57; the
// horizontal weight for a humanoid); the delta time is never combined. And the conversions between
// an output's velocities and the motion of one step. No allocation, any thread.
#include "Runtime/Animation/ClipEvaluation/RootMotion.h"
#include "Runtime/Animation/Humanoid/HumanPoseOperations.h"

void RootMotionOutputCopy(RootMotionOutput& destination, const RootMotionOutput& source, bool withRoot, bool withHuman,
    const HumanPoseMask& mask);
/// Vectors, translations, speeds and weights 0, rotations (0, 0, 0, 0), scales 1.
void RootMotionOutputBlendBegin(RootMotionOutput& output);
/// w × source added (rotations sign-aligned with what the accumulator holds); speeds take the maximum.
void RootMotionOutputAccumulate(RootMotionOutput& accumulator, const RootMotionOutput& source, bool withRoot,
    bool withHuman, const HumanPoseMask& mask, float w);
/// The rotations completed toward identity by the missing weight and normalised; weights divided
/// by the weight sum.
void RootMotionOutputBlendEnd(RootMotionOutput& accumulator, bool withRoot, bool withHuman, const HumanPoseMask& mask,
    float weightSum);
/// The selected parts moved toward `source` by w (copied at w ≥ 1); speeds take the maximum.
void RootMotionOutputBlend(RootMotionOutput& destination, const RootMotionOutput& source, bool withRoot, bool withHuman,
    const HumanPoseMask& mask, float w);
/// RootMotionOutputClear keeping the root and motion transforms and both weights.
void RootMotionOutputClearKeepRoot(RootMotionOutput& output);

BlobFloat4 DeltaTranslation(const RootMotionOutput& output);
/// The rotation by delta time × angular velocity.
BlobFloat4 DeltaRotation(const RootMotionOutput& output);
Xform DeltaXform(const RootMotionOutput& output);
/// Velocity from one step's translation (0 for a delta time of 0).
void SetVelocityFromTranslation(RootMotionOutput& output, const Xform& delta);
/// Angular velocity from one step's rotation (0 for a delta time of 0 or no rotation).
void SetAngularVelocityFromRotation(RootMotionOutput& output, const BlobFloat4& rotation);
void SetVelocitiesFromDelta(RootMotionOutput& output, const Xform& delta);
inline const Xform& XformSelect(bool flag, const Xform& a, const Xform& b)
{
    return flag ? a : b;
}
