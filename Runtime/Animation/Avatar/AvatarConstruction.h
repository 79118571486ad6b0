#pragma once
// Turning a checked list of named transforms and a description into an avatar's constant: the
// avatar skeleton (node i is entry i, its ID the path's CRC-32) with its default pose and its
// skeleton pose (the description's skeleton overriding transforms by name, its first bone the
// root whatever its name), then either the humanoid skeleton of the mapped nodes and the nodes
// between them up to the hips (node 0 the hips' parent) with its human, hands, set-up and limits,
// or a generic avatar's root-motion chain. Everything is built in a temporary block allocator
// and copied into the avatar, with the path table, in one step at the end. It trusts the
// builder's checks (a mapped hips with a parent, required bones present, every finger below its
// hand). Main thread.
#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class Avatar;
struct SkeletonPose;

/// Xform i of `pose` becomes entry i's local position, rotation and scale.
void SkeletonPoseFromTransforms(SkeletonPose& pose, const dynamic_array<NamedTransform>& transforms);

/// Builds the constant and the path table and hands both to `avatar` (which tells its users).
/// `options.avatarType` 3 builds the humanoid, any other value a generic avatar.
void BuildAvatarConstant(Avatar& avatar, const dynamic_array<NamedTransform>& transforms, const HumanDescription& description,
    const AvatarBuilderOptions& options);
