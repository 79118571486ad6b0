#pragma once
// Measuring a human pose from a local skeleton pose of the avatar's skeleton: the pose is
// retargeted bone by bone onto the muscle model, what the model cannot hold (elbow and knee side
// swing, hand and foot roll) is straightened out, the muscle and finger values are read off, the
// root is placed at the body's centre of mass with the body orientation, and the limb goals are
// expressed relative to it. The inverse of HumanPoseToSkeletonPose up to what the muscles drop.
// Every pose but the source is caller-owned scratch; nothing is allocated. Any thread.
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

struct Human;

/// `reference` (8 offsets from HumanReferenceTDoF) or null; the translation values are measured
/// only with a reference and m_HasTDoF.
void SkeletonPoseToHumanPose(const Human& human, const SkeletonPose& sourceLocal, HumanPose& pose, SkeletonPose& sourceGlobal,
    SkeletonPose& workGlobal, SkeletonPose& workLocal, SkeletonPose& spareGlobal, const BlobFloat4* reference);
/// The bone's muscles from its rotation in `workLocal`, its rotation rebuilt from them and turned
/// to point where the source bone points, with the chain up to `stopBone` refreshed.
void HumanRetargetBone(const Human& human, const SkeletonPose& sourceGlobal, HumanPose& pose, SkeletonPose& workGlobal,
    SkeletonPose& workLocal, int32_t bone, int32_t stopBone);
void HumanAimLimbTop(const Human& human, const SkeletonPose& sourceGlobal, SkeletonPose& workGlobal, SkeletonPose& workLocal,
    int32_t endBone, int32_t topBone);
void HumanRestoreBoneRotation(const Human& human, const SkeletonPose& source, SkeletonPose& targetGlobal,
    SkeletonPose& targetLocal, int32_t bone);
void HumanExtractTDoF(const Human& human, const SkeletonPose& sourceGlobal, const BlobFloat4* reference, HumanPose& pose,
    SkeletonPose& workLocal, SkeletonPose& workGlobal);
/// The slot bones' offsets in the human's reference pose; a slot whose bones are not mapped or
/// whose measuring bone has no parent node gives 0.
void HumanReferenceTDoF(const Human& human, SkeletonPose& global, BlobFloat4 (&reference)[8]);
