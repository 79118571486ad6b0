#pragma once
// The description a humanoid avatar is built from: which model transform plays which human bone
// (with its muscle limits), the model's skeleton in its rest pose, and the humanoid's twist,
// stretch and feet settings. The avatar builder reads it; scripts hand it over as a structure.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/IsByteRelocatable.h"
#include "Runtime/Memory/Containers/String.h"

struct SkeletonBoneDescription
{
    core::string name{};
    core::string parentName{};
    Vector3f position{0.0f, 0.0f, 0.0f};
    Quaternionf rotation{0.0f, 0.0f, 0.0f, 1.0f};
    Vector3f scale{1.0f, 1.0f, 1.0f};
};

/// A human bone's muscle range; an unmodified limit means the humanoid's own default range.
struct HumanLimit
{
    Vector3f min{0.0f, 0.0f, 0.0f};
    Vector3f max{0.0f, 0.0f, 0.0f};
    Vector3f center{0.0f, 0.0f, 0.0f};
    float axisLength = 0.0f;
    bool modified = false;
};

struct HumanBoneDescription
{
    core::string boneName{};
    core::string humanName{};
    HumanLimit limit;
};

// The lists move their records by byte copies: the names allow that.
template<>
struct IsByteRelocatable<SkeletonBoneDescription> : std::true_type
{
};
template<>
struct IsByteRelocatable<HumanBoneDescription> : std::true_type
{
};

struct HumanDescription
{
    dynamic_array<HumanBoneDescription> human{kMemAnimation};
    /// The first entry is the description's root.
    dynamic_array<SkeletonBoneDescription> skeleton{kMemAnimation};
    float armTwist = 0.5f;
    float foreArmTwist = 0.5f;
    float upperLegTwist = 0.5f;
    float legTwist = 0.5f;
    float armStretch = 0.05f;
    float legStretch = 0.05f;
    float feetSpacing = 0.0f;
    /// Generic avatars: the transform that carries root motion (empty for none) and the rotation
    /// of its reference frame.
    core::string rootMotionBoneName{};
    Quaternionf rootMotionBoneRotation{0.0f, 0.0f, 0.0f, 1.0f};
    bool hasTranslationDoF = false;
    /// Whether the build compares each transform's parent with the description's skeleton.
    bool checkSkeletonParents = true;
};

/// 2 builds a generic avatar (with the root-motion check), 3 a humanoid; any other type is
/// built as generic.
constexpr int32_t kAvatarTypeGeneric = 2;
constexpr int32_t kAvatarTypeHuman = 3;

struct AvatarBuilderOptions
{
    int32_t avatarType = kAvatarTypeGeneric;
    /// Only the transforms the description's skeleton names are built into the avatar.
    bool useDescriptionSkeleton = false;
};

class Transform;

/// A transform of the hierarchy being built, with its name and its path below the root ("" for
/// the root itself). Lists of them are in depth-first pre-order, siblings in child order.
struct NamedTransform
{
    core::string name{};
    core::string path{};
    Transform* transform = nullptr;
};

template<>
struct IsByteRelocatable<NamedTransform> : std::true_type
{
};
