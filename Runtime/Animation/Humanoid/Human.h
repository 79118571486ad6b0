#pragma once
// The humanoid description of an avatar: which nodes of its humanoid skeleton carry the 25 body
// bones and each hand's 15 finger bones, the skeleton with its reference pose, attachment handles,
// body colliders, the bones' mass fractions and the twist, stretch and spacing settings. Plain
// blob records; a new one holds the defaults below.
#include <cstddef>
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"

struct Hand
{
    /// Per finger bone (3 × finger + phalange), its node or −1.
    StaticVector<int32_t, kHandBoneCount> m_HandBoneIndex;

    Hand()
    {
        for (int32_t& node : m_HandBoneIndex)
            node = -1;
    }
};

struct Handle
{
    Xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
};

// Stored as "Collider"; the physics module's component class holds the plain name.
struct HumanCollider
{
    Xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
};

struct Human
{
    Xform m_RootX;
    /// The humanoid's own skeleton; its node count tells whether the avatar is humanoid.
    OffsetPtr<Skeleton> m_Skeleton;
    /// The skeleton's reference pose, local.
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    /// Per body bone, its node of m_Skeleton or −1.
    StaticVector<int32_t, kHumanBoneCount> m_HumanBoneIndex;
    /// Per body bone, its share of the body's mass.
    StaticVector<float, kHumanBoneCount> m_HumanBoneMass;
    /// Per body bone, its collider or −1.
    StaticVector<int32_t, kHumanBoneCount> m_ColliderIndex;
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;

    Human();
};

static_assert(sizeof(Hand) == 60 && alignof(Hand) == 4, "a hand is 15 indices");
static_assert(sizeof(Handle) == 64 && offsetof(Handle, m_ParentHumanIndex) == 48 && offsetof(Handle, m_ID) == 52,
    "a handle is 64 bytes");
static_assert(sizeof(HumanCollider) == 80 && offsetof(HumanCollider, m_Type) == 48 && offsetof(HumanCollider, m_MaxLimitZ) == 76,
    "a collider is 80 bytes");
static_assert(sizeof(Human) == 448 && offsetof(Human, m_Skeleton) == 48 && offsetof(Human, m_HandlesCount) == 80 &&
                  offsetof(Human, m_ColliderArray) == 104 && offsetof(Human, m_HumanBoneIndex) == 112 &&
                  offsetof(Human, m_HumanBoneMass) == 212 && offsetof(Human, m_ColliderIndex) == 312 &&
                  offsetof(Human, m_Scale) == 412 && offsetof(Human, m_FeetSpacing) == 440 &&
                  offsetof(Human, m_HasLeftHand) == 444 && offsetof(Human, m_HasTDoF) == 446,
    "a human is 448 bytes");

/// The stored version of Human: version 1 lacked the upper chest, bone 9.
constexpr int32_t kHumanVersion = 2;
