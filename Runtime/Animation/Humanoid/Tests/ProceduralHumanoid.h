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
#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"
#include "Runtime/Animation/Skeleton/SkeletonBuilding.h"
#include "Runtime/Animation/Skeleton/SkeletonPoseOperations.h"

class ProceduralHumanoid
{
public:
    explicit ProceduralHumanoid(const ProceduralHumanoidOptions& options = {}) : m_Options(options)
    {
        const HumanoidRigNodes nodes = ProceduralRigNodes(options);
        m_Names = nodes.names;
        m_Parents = nodes.parents;
        for (const Xform& x : nodes.locals)
            m_Offsets.push_back(x.t);
        MapHumanoidRigNodes(nodes, m_BoneNode, m_FingerNode);
        const uint32_t count = uint32_t(m_Parents.size());
        skeleton = CreateSkeleton(count, count, allocator);
        local = CreateSkeletonPose(*skeleton, allocator);
        global = CreateSkeletonPose(*skeleton, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            skeleton->m_Node.Get()[i] = SkeletonNode{m_Parents[i], int32_t(i)};
            skeleton->m_ID.Get()[i] = RigNodeID(m_Names[i]);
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

    bool Present(int32_t bone) const { return ProceduralBonePresent(m_Options, bone); }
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
    ProceduralHumanoidOptions m_Options;
    std::vector<std::string> m_Names;
    std::vector<int32_t> m_Parents;
    std::vector<BlobFloat3> m_Offsets;
    int32_t m_BoneNode[kHumanBoneCount];
    int32_t m_FingerNode[2][kHandBoneCount];
};
