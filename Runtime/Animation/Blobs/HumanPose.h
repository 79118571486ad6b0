#pragma once
// The humanoid pose record of animation blobs: root, look-at, four goals, both hands, the muscle
// degrees of freedom and the translation degrees of freedom, all inline.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/Xform.h"

struct HumanGoal
{
    Xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    BlobFloat3 m_HintT;
    float m_HintWeightT = 0.0f;
};

struct HandPose
{
    static constexpr uint32_t kDoFCount = 20;

    Xform m_GrabX;
    StaticVector<float, kDoFCount> m_DoFArray;
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
};

struct HumanPose
{
    static constexpr uint32_t kGoalCount = 4;
    static constexpr uint32_t kMuscleDoFCount = 55;
    static constexpr uint32_t kTranslationDoFCount = 8;

    Xform m_RootX;
    BlobFloat3 m_LookAtPosition;
    BlobFloat4 m_LookAtWeight;
    StaticVector<HumanGoal, kGoalCount> m_GoalArray;
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    StaticVector<float, kMuscleDoFCount> m_DoFArray;
    StaticVector<BlobFloat3, kTranslationDoFCount> m_TDoFArray;
};

static_assert(sizeof(HumanGoal) == 96 && offsetof(HumanGoal, m_HintT) == 64, "a goal is its transform, weights and hint");
static_assert(sizeof(HandPose) == 144 && offsetof(HandPose, m_Override) == 128, "a hand pose");
static_assert(sizeof(HumanPose) == 1104 && offsetof(HumanPose, m_GoalArray) == 80 && offsetof(HumanPose, m_LeftHandPose) == 464 &&
                  offsetof(HumanPose, m_DoFArray) == 752 && offsetof(HumanPose, m_TDoFArray) == 976,
    "the human pose record's layout");

/// Grab transform identity, the finger values and the four blend values 0.
void HandPoseClear(HandPose& hand);
/// Root, goal and grab transforms to identity; look-at, weights, degrees of freedom and hand
/// values to 0.
void HumanPoseClear(HumanPose& pose);
