#pragma once
// The check an avatar read from a file passes before evaluation trusts it: every skeleton it holds
// passes ValidateSkeleton, every pose has a transform per node, and every stored index (human
// bones, finger bones, colliders, the index arrays between the skeletons, the root-motion bone)
// lies inside what it indexes. The humanoid part must also be one the solvers can run on: every
// required body bone has a node, the bones that measure the spine (Hips, Spine, Chest,
// UpperChest) are not the root node, and the bone masses are finite and not negative. The first
// fault is reported as "Animation data 'NAME' is invalid: REASON". A fault of the humanoid part
// drops the human (its pointer and the index arrays between the skeletons are emptied) and the
// avatar plays as a generic one; any other fault answers false and the caller treats the avatar
// as empty.
#include "Runtime/Animation/Blobs/Skeleton.h"

bool ValidateAvatarConstant(AvatarConstant& avatar, const char* name);
