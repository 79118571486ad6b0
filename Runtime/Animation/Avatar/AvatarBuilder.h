#pragma once
// The avatar builder: collects a GameObject hierarchy into named transforms, checks it against a
// description (the bone mapping before any transform is read, then the root, the root-motion
// transform, the human hierarchy and the skeleton's parents) and builds the avatar's constant
// from it. The first failed check ends the build with its message, and the avatar keeps what it
// had. Main thread.
#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Avatar;
class GameObject;
class Transform;

using NamedTransformList = dynamic_array<NamedTransform>;
/// Names a transform must carry to be collected; empty collects every transform.
using TransformNameFilter = dynamic_array<core::string>;

namespace AvatarBuilder
{
/// Empty on success, else "AvatarBuilder 'NAME': MESSAGE" for the first failed check.
core::string BuildAvatar(Avatar& avatar, GameObject& root, const HumanDescription& description, const AvatarBuilderOptions& options);

/// The checks of BuildAvatar from the root check on, without the mapping check or the prefix;
/// fills both lists and answers whether every check passed (`error` holds the message if not).
bool CollectAndValidate(GameObject& root, NamedTransformList& skeleton, NamedTransformList& human,
    const HumanDescription& description, int32_t avatarType, bool useDescriptionSkeleton, core::string& error);

/// Appends `transform` (under `path`) when the filter allows it, then its descendants in child
/// order; a filtered-out transform's descendants are still visited.
void CollectTransforms(Transform& transform, core::string& path, NamedTransformList& list, const TransformNameFilter& filter);
/// CollectTransforms from the transform's path below its root.
void CollectAllTransforms(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter);
/// The transform's ancestors from the topmost down, then the transform, with root-relative paths.
void CollectAncestorChain(Transform& transform, NamedTransformList& list, const TransformNameFilter& filter);

/// Drops, from the last entry to the first, every entry that is no human bone and has no child
/// still listed at or after it.
void PruneNonHumanLeaves(NamedTransformList& list, const HumanDescription& description);
bool CheckHumanBoneMapping(const HumanDescription& description, core::string& error);
bool CheckHumanHierarchy(const HumanDescription& description, const NamedTransformList& list, const Transform& root,
    core::string& error);
bool CheckSkeletonParents(const HumanDescription& description, const NamedTransformList& list, core::string& error);

/// The first entry named `name`, null when none.
Transform* FindTransformByName(const char* name, const NamedTransformList& list);
const HumanBoneDescription* FindHumanBoneByHumanName(const HumanDescription& description, const char* name);
const HumanBoneDescription* FindHumanBoneByBoneName(const HumanDescription& description, const char* name);
/// The collected transform that plays extended human bone `bone`, null when it has none.
Transform* FindHumanBoneTransform(int32_t bone, const HumanDescription& description, const NamedTransformList& list);
} // namespace AvatarBuilder
