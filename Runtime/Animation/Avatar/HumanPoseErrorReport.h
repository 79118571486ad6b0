#pragma once
// A check of a built humanoid avatar: how far the human skeleton's reference pose, which the
// build derived from the description, lies from the pose the transforms had when it was built.
// One line per node whose position error passes 1 mm (scaled by the human's size) and, for the
// nodes between bones, whose rotation error passes 0.05°. Main thread.
#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Memory/Containers/String.h"

struct AvatarConstant;

/// Appends the lines to `text`; true when none was appended (also for an avatar without a human).
/// `transforms` is the list the avatar was built from, indexed by avatar node.
bool ReportHumanPoseError(const AvatarConstant& avatar, const NamedTransformList& transforms, core::string& text);
