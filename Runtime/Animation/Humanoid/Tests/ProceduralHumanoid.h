#pragma once
// Test support: a humanoid rig built from a table of segment lengths in a T-pose (up +y, the
// figure's front +z, its right side +x): the 25 body bones, optionally both hands' 15 finger
// bones, variants without Chest, UpperChest, Neck or the shoulders, and extra non-humanoid nodes
// above the hips and between the upper chest and the neck. An absent bone's children hang from its
// nearest present ancestor at the same place, so every variant has the same figure. Every node
// gets an axes record (the defaults until a set-up fills them). Owns its blocks through a
// counting allocator and checks at the end that all came back.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"

struct ProceduralHumanoidOptions
{
    bool chest = true;
    bool upperChest = true;
    bool neck = true;
    bool shoulders = true;
    bool fingers = true;
    bool extraNodes = false;
    /// Scales of the leg, arm and spine segments.
    float legs = 1.0f;
    float arms = 1.0f;
    float spine = 1.0f;
};

class ProceduralHumanoid
{
public:
    explicit ProceduralHumanoid(const ProceduralHumanoidOptions& options = {}) : m_Options(options)
    {
        struct Segment
        {
            int32_t bone, parentBone;
            float x, y, z;
            int part; // 0 body, 1 legs, 2 arms, 3 spine
        };
        const Segment segments[] = {
            {kHumanHips, -1, 0.0f, 0.95f, 0.0f, 1},
            {kHumanLeftUpperLeg, kHumanHips, -0.09f, -0.06f, 0.0f, 0},
            {kHumanRightUpperLeg, kHumanHips, 0.09f, -0.06f, 0.0f, 0},
            {kHumanLeftLowerLeg, kHumanLeftUpperLeg, 0.0f, -0.42f, 0.01f, 1},
            {kHumanRightLowerLeg, kHumanRightUpperLeg, 0.0f, -0.42f, 0.01f, 1},
            {kHumanLeftFoot, kHumanLeftLowerLeg, 0.0f, -0.40f, -0.02f, 1},
            {kHumanRightFoot, kHumanRightLowerLeg, 0.0f, -0.40f, -0.02f, 1},
            {kHumanSpine, kHumanHips, 0.0f, 0.10f, 0.0f, 3},
            {kHumanChest, kHumanSpine, 0.0f, 0.12f, 0.0f, 3},
            {kHumanUpperChest, kHumanChest, 0.0f, 0.13f, 0.0f, 3},
            {kHumanNeck, kHumanUpperChest, 0.0f, 0.16f, 0.0f, 3},
            {kHumanHead, kHumanNeck, 0.0f, 0.10f, 0.01f, 0},
            {kHumanLeftShoulder, kHumanUpperChest, -0.04f, 0.12f, 0.0f, 0},
            {kHumanRightShoulder, kHumanUpperChest, 0.04f, 0.12f, 0.0f, 0},
            {kHumanLeftUpperArm, kHumanLeftShoulder, -0.13f, 0.0f, 0.0f, 0},
            {kHumanRightUpperArm, kHumanRightShoulder, 0.13f, 0.0f, 0.0f, 0},
            {kHumanLeftLowerArm, kHumanLeftUpperArm, -0.27f, 0.0f, -0.01f, 2},
            {kHumanRightLowerArm, kHumanRightUpperArm, 0.27f, 0.0f, -0.01f, 2},
            {kHumanLeftHand, kHumanLeftLowerArm, -0.25f, 0.0f, 0.01f, 2},
            {kHumanRightHand, kHumanRightLowerArm, 0.25f, 0.0f, 0.01f, 2},
            {kHumanLeftToes, kHumanLeftFoot, 0.0f, -0.05f, 0.12f, 0},
            {kHumanRightToes, kHumanRightFoot, 0.0f, -0.05f, 0.12f, 0},
            {kHumanLeftEye, kHumanHead, -0.03f, 0.06f, 0.08f, 0},
            {kHumanRightEye, kHumanHead, 0.03f, 0.06f, 0.08f, 0},
            {kHumanJaw, kHumanHead, 0.0f, -0.02f, 0.05f, 0},
        };
        const float scales[4] = {1.0f, options.legs, options.arms, options.spine};
        // Nodes in table order (parents first); absent bones keep their offset for their children.
        int32_t nodeOfBone[kHumanBoneCount];
        BlobFloat3 carried[kHumanBoneCount];
        AddNode("Root", -1, BlobFloat3{});
        const int32_t above = options.extraNodes ? AddNode("Armature", 0, BlobFloat3{0.0f, 0.05f, 0.0f, 0.0f}) : 0;
        for (const Segment& s : segments)
        {
            const float k = scales[s.part];
            BlobFloat3 offset{s.x * k, s.y * k - (s.bone == kHumanHips && options.extraNodes ? 0.05f : 0.0f), s.z * k, 0.0f};
            int32_t parentNode = above;
            if (s.parentBone >= 0)
            {
                parentNode = nodeOfBone[s.parentBone];
                const BlobFloat3& c = carried[s.parentBone];
                offset = BlobFloat3{offset.x + c.x, offset.y + c.y, offset.z + c.z, 0.0f};
            }
            if (!Present(s.bone))
            {
                nodeOfBone[s.bone] = parentNode;
                carried[s.bone] = offset;
                m_BoneNode[s.bone] = -1;
                continue;
            }
            if (options.extraNodes && s.bone == kHumanNeck)
            {
                parentNode = AddNode("NeckTwist", parentNode, BlobFloat3{offset.x, offset.y * 0.5f, offset.z, 0.0f});
                offset.y *= 0.5f;
            }
            nodeOfBone[s.bone] = AddNode(HumanBoneName(s.bone), parentNode, offset);
            carried[s.bone] = BlobFloat3{};
            m_BoneNode[s.bone] = nodeOfBone[s.bone];
        }
        if (options.fingers)
            for (int side = 0; side < 2; ++side)
                for (int32_t finger = 0; finger < 5; ++finger)
                {
                    const float sx = side == 0 ? -1.0f : 1.0f;
                    int32_t parent = m_BoneNode[side == 0 ? kHumanLeftHand : kHumanRightHand];
                    for (int32_t phalange = 0; phalange < 3; ++phalange)
                    {
                        const BlobFloat3 offset = phalange == 0
                            ? BlobFloat3{sx * (finger == 0 ? 0.02f : 0.08f), -0.01f, 0.04f - 0.02f * float(finger), 0.0f}
                            : BlobFloat3{sx * (0.035f - 0.005f * float(phalange)), 0.0f, finger == 0 ? 0.01f : 0.0f, 0.0f};
                        const std::string name = std::string(side == 0 ? "Left" : "Right") + HandFingerName(finger) +
                            HandPhalangeName(phalange);
                        parent = AddNode(name, parent, offset);
                        m_FingerNode[side][3 * finger + phalange] = parent;
                    }
                }

        const uint32_t count = uint32_t(m_Parents.size());
        skeleton = CreateSkeleton(count, count, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            skeleton->m_Node.Get()[i] = SkeletonNode{m_Parents[i], int32_t(i)};
            skeleton->m_ID.Get()[i] = 1000u + i;
            local->m_X[i].t = m_Offsets[i];
        }
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);

        human.m_Skeleton.Set(skeleton);
        human.m_SkeletonPose.Set(local);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            human.m_HumanBoneIndex[bone] = m_BoneNode[bone];
        if (options.fingers)
        {
            hands[0] = new (allocator.Allocate(sizeof(Hand), alignof(Hand))) Hand();
            hands[1] = new (allocator.Allocate(sizeof(Hand), alignof(Hand))) Hand();
            for (int side = 0; side < 2; ++side)
                for (int32_t b = 0; b < kHandBoneCount; ++b)
                    hands[side]->m_HandBoneIndex[b] = m_FingerNode[side][b];
            human.m_LeftHand.Set(hands[0]);
            human.m_RightHand.Set(hands[1]);
            human.m_HasLeftHand = human.m_HasRightHand = true;
        }
    }
    ~ProceduralHumanoid()
    {
        for (Hand* hand : hands)
            if (hand != nullptr)
                allocator.Deallocate(hand);
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
        EXPECT_EQ(allocator.GetLiveBlocks(), 0u);
    }
    ProceduralHumanoid(const ProceduralHumanoid&) = delete;
    ProceduralHumanoid& operator=(const ProceduralHumanoid&) = delete;

    bool Present(int32_t bone) const
    {
        switch (bone)
        {
        case kHumanChest: return m_Options.chest;
        case kHumanUpperChest: return m_Options.upperChest;
        case kHumanNeck: return m_Options.neck;
        case kHumanLeftShoulder:
        case kHumanRightShoulder: return m_Options.shoulders;
        default: return true;
        }
    }
    int32_t Node(int32_t bone) const { return m_BoneNode[bone]; }
    int32_t FingerNode(int side, int32_t fingerBone) const { return m_FingerNode[side][fingerBone]; }
    const std::string& Name(int32_t node) const { return m_Names[node]; }
    void RefreshGlobal() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }

    CountingBlobAllocator allocator;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    Hand* hands[2] = {nullptr, nullptr};
    Human human;

private:
    int32_t AddNode(const std::string& name, int32_t parent, const BlobFloat3& offset)
    {
        m_Names.push_back(name);
        m_Parents.push_back(parent);
        m_Offsets.push_back(offset);
        return int32_t(m_Parents.size()) - 1;
    }

    ProceduralHumanoidOptions m_Options;
    std::vector<std::string> m_Names;
    std::vector<int32_t> m_Parents;
    std::vector<BlobFloat3> m_Offsets;
    int32_t m_BoneNode[kHumanBoneCount];
    int32_t m_FingerNode[2][kHandBoneCount] = {};
};
