#pragma once
// Spreading a limb's roll along it: a bone keeps only a share of its twist (its x muscle value)
// and its child takes the rest, the child's global rotation unchanged. The humanoid twist pass
// runs it on the eight arm and leg bones with the human's four twist shares. Only rotations are
// read and written; the global pose is scratch for the bone's parent, the bone and the child.
// Nothing here allocates; any thread.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include <cstdint>

#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/XformMathForms.h"

struct Human;

/// Scales the twist value of `node` by `fraction` and hands the rest to `child`. Both nodes must
/// have axes.
template<typename M = LaneXformMath>
void SkeletonScaleBoneTwist(const Skeleton& skeleton, SkeletonPose& local, SkeletonPose& global, int32_t node,
    int32_t child, float fraction);
/// The same on body bones (through m_HumanBoneIndex), the fraction's first lane used. Both must
/// be mapped bones with axes.
template<typename M = LaneXformMath>
void HumanScaleBoneTwist(const Human& human, SkeletonPose& local, SkeletonPose& global, int32_t bone, int32_t childBone,
    const BlobFloat4& fraction);
/// The eight limb segments, forearms and lower legs first, with m_ForeArmTwist, m_ArmTwist,
/// m_LegTwist and m_UpperLegTwist.
template<typename M = LaneXformMath>
void HumanApplyTwist(const Human& human, SkeletonPose& local, SkeletonPose& global);
