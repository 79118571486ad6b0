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
    dynamic_array<SkeletonBoneDescription> skeleton{kMemAnimation};
    float armTwist = 0.0f;
    float foreArmTwist = 0.0f;
    float upperLegTwist = 0.0f;
    float legTwist = 0.0f;
    float armStretch = 0.0f;
    float legStretch = 0.0f;
    float feetSpacing = 0.0f;
    bool hasTranslationDoF = false;
};
