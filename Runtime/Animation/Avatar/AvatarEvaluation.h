#pragma once
// The steps an animator runs each frame on a humanoid avatar, in this order: the feet pivot
// (keeps the planted foot where it was by correcting the frame's root motion), the root motion
// accumulated into the avatar's root, the muscle pose retargeted onto the humanoid skeleton (with
// the foot goals that hold the feet), the look-at and goal pass, and the write of the avatar's own
// skeleton pose. Every step but the root-motion accumulation does nothing for an avatar without a
// humanoid, or whose records lack the poses the step needs. Each touches only the records passed
// and allocates nothing; any thread, one avatar at a time.
// The operations templated on M run in the four-lane arithmetic unless M names the scalar form
// (ScalarXformMath), which gives the same bits and serves as the reference they are measured by.
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Math/XformMathForms.h"

template<typename M = LaneXformMath>
void AvatarEvaluateFeetPivot(const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
    AvatarWorkspace& workspace, AvatarOutput& output);
template<typename M = LaneXformMath>
void AvatarAccumulateRootMotion(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace& workspace);
/// With `useBase` the pose becomes the base pose and no goal pose is used. Clears the look-at and
/// goal weights afterwards, so only requests made after this step (and the foot goals) reach the IK.
template<typename M = LaneXformMath>
void AvatarRetargetHumanPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace& workspace, bool useBase);
/// Pins the foot's goal on; with stabilized feet the goal may move from the remembered foot only
/// as fast as the avatar moves (not at all while it stands still, or while time stands still).
template<typename M = LaneXformMath>
void AvatarEvaluateFootGoal(bool left, const AvatarConstant& constant, const AvatarInput& input, AvatarMemory& memory,
    AvatarWorkspace& workspace, AvatarOutput& output);
/// Runs the look-at and goal pass when any weight asks for it and always remembers the foot goals.
template<typename M = LaneXformMath>
void AvatarEvaluateIK(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
    AvatarWorkspace& workspace, bool refreshHints);
/// The avatar's own pose (its nodes the humanoid does not drive keep the avatar skeleton pose),
/// node 0 at the avatar root and the humanoid's nodes written under the avatar's chain to them.
template<typename M = LaneXformMath>
void AvatarWriteSkeletonPose(const AvatarConstant& constant, const AvatarInput& input, AvatarOutput& output,
    AvatarMemory& memory, AvatarWorkspace& workspace);
