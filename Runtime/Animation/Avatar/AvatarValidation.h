#pragma once
// The check an avatar read from a file passes before evaluation trusts it: every skeleton it holds
// passes ValidateSkeleton, every pose has a transform per node, and every stored index (human
// bones, finger bones, colliders, the index arrays between the skeletons, the root-motion bone)
// lies inside what it indexes. On failure the first fault is reported as "Animation data 'NAME'
// is invalid: FIELD[INDEX] = VALUE is out of range" and the caller treats the avatar as empty.
#include "Runtime/Animation/Blobs/Skeleton.h"

bool ValidateAvatarConstant(const AvatarConstant& avatar, const char* name);
