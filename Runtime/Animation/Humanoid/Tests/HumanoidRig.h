#pragma once
// Test and tool support (no test framework): humanoid rigs as node tables, and a humanoid built
// and set up over one as the avatar builder does it. A table is one entry per node, parents
// first: name, parent, local T-pose transform. The procedural table is a figure built from
// segment lengths (up +y, front +z, its right side +x): the 25 body bones, optionally both hands'
// 15 finger bones, variants without Chest, UpperChest, Neck or the shoulders, and extra
// non-humanoid nodes above the hips and between the upper chest and the neck. An absent bone's
// children hang from its nearest present ancestor at the same place, so every variant has the
// same figure. A built rig maps body and finger bones by their names; other nodes stay outside
// the humanoid.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Humanoid/Human.h"
#include "Runtime/Animation/Humanoid/HumanSetup.h"
#include "Runtime/Animation/Humanoid/HumanoidTables.h"
#include "Runtime/Animation/Math/XformMath.h"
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
    /// With the extra nodes, the one above the hips too (else only the one inside the neck).
    bool armature = true;
    /// Scales of the leg, arm and spine segments, and of the others (hips and shoulder widths,
    /// neck, head, feet, fingers).
    float legs = 1.0f;
    float arms = 1.0f;
    float spine = 1.0f;
    float body = 1.0f;
};

struct HumanoidRigNodes
{
    std::vector<std::string> names;
    std::vector<int32_t> parents;
    std::vector<Xform> locals;

    int32_t Add(const std::string& name, int32_t parent, const BlobFloat3& offset)
    {
        names.push_back(name);
        parents.push_back(parent);
        Xform x;
        x.t = offset;
        locals.push_back(x);
        return int32_t(parents.size()) - 1;
    }
};

inline bool ProceduralBonePresent(const ProceduralHumanoidOptions& options, int32_t bone)
{
    switch (bone)
    {
    case kHumanChest: return options.chest;
    case kHumanUpperChest: return options.upperChest;
    case kHumanNeck: return options.neck;
    case kHumanLeftShoulder:
    case kHumanRightShoulder: return options.shoulders;
    default: return true;
    }
}

inline std::string FingerBoneName(int side, int32_t fingerBone)
{
    return std::string(side == 0 ? "Left" : "Right") + HandFingerName(fingerBone / 3) + HandPhalangeName(fingerBone % 3);
}

inline HumanoidRigNodes ProceduralRigNodes(const ProceduralHumanoidOptions& options = {})
{
    struct Segment
    {
        int32_t bone, parentBone;
        float x, y, z;
        int part; // 0 body, 1 legs, 2 arms, 3 spine
    };
    static const Segment segments[] = {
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
    const float scales[4] = {options.body, options.legs, options.arms, options.spine};
    HumanoidRigNodes nodes;
    // Nodes in table order (parents first); absent bones keep their offset for their children.
    int32_t nodeOfBone[kHumanBoneCount];
    BlobFloat3 carried[kHumanBoneCount];
    nodes.Add("Root", -1, BlobFloat3{});
    const bool armature = options.extraNodes && options.armature;
    const int32_t above = armature ? nodes.Add("Armature", 0, BlobFloat3{0.0f, 0.05f, 0.0f, 0.0f}) : 0;
    for (const Segment& s : segments)
    {
        const float k = scales[s.part];
        BlobFloat3 offset{s.x * k, s.y * k - (s.bone == kHumanHips && armature ? 0.05f : 0.0f), s.z * k, 0.0f};
        int32_t parentNode = above;
        if (s.parentBone >= 0)
        {
            parentNode = nodeOfBone[s.parentBone];
            const BlobFloat3& c = carried[s.parentBone];
            offset = BlobFloat3{offset.x + c.x, offset.y + c.y, offset.z + c.z, 0.0f};
        }
        if (!ProceduralBonePresent(options, s.bone))
        {
            nodeOfBone[s.bone] = parentNode;
            carried[s.bone] = offset;
            continue;
        }
        if (options.extraNodes && s.bone == kHumanNeck)
        {
            parentNode = nodes.Add("NeckTwist", parentNode, BlobFloat3{offset.x, offset.y * 0.5f, offset.z, 0.0f});
            offset.y *= 0.5f;
        }
        nodeOfBone[s.bone] = nodes.Add(HumanBoneName(s.bone), parentNode, offset);
        carried[s.bone] = BlobFloat3{};
    }
    if (options.fingers)
        for (int side = 0; side < 2; ++side)
            for (int32_t finger = 0; finger < 5; ++finger)
            {
                const float sx = side == 0 ? -1.0f : 1.0f;
                int32_t parent = nodeOfBone[side == 0 ? kHumanLeftHand : kHumanRightHand];
                for (int32_t phalange = 0; phalange < 3; ++phalange)
                {
                    const BlobFloat3 offset = phalange == 0
                        ? BlobFloat3{sx * (finger == 0 ? 0.02f : 0.08f), -0.01f, 0.04f - 0.02f * float(finger), 0.0f}
                        : BlobFloat3{sx * (0.035f - 0.005f * float(phalange)), 0.0f, finger == 0 ? 0.01f : 0.0f, 0.0f};
                    const float k = options.body;
                    parent = nodes.Add(FingerBoneName(side, 3 * finger + phalange), parent,
                        BlobFloat3{offset.x * k, offset.y * k, offset.z * k, 0.0f});
                }
            }
    return nodes;
}

/// A node's identifier from its name (32-bit FNV-1a), the same in every table that names it.
inline uint32_t RigNodeID(const std::string& name)
{
    uint32_t h = 2166136261u;
    for (unsigned char c : name)
        h = (h ^ c) * 16777619u;
    return h;
}

/// The skeleton of a table (IDs from the names, an axes record per node with `axes`) and its
/// local T-pose; null skeleton when the allocator has no room.
inline Skeleton* CreateRigSkeleton(const HumanoidRigNodes& nodes, bool axes, BlobAllocator& allocator, SkeletonPose*& local)
{
    const uint32_t count = uint32_t(nodes.parents.size());
    Skeleton* skeleton = CreateSkeleton(count, axes ? count : 0, allocator);
    local = skeleton != nullptr ? CreateSkeletonPose(*skeleton, allocator) : nullptr;
    if (local == nullptr)
        return skeleton;
    for (uint32_t i = 0; i < count; ++i)
    {
        skeleton->m_Node.Get()[i] = SkeletonNode{nodes.parents[i], axes ? int32_t(i) : -1};
        skeleton->m_ID.Get()[i] = RigNodeID(nodes.names[i]);
        local->m_X[i] = nodes.locals[i];
    }
    return skeleton;
}

/// The node of each body bone (−1 when none has its name) and of each finger bone.
inline void MapHumanoidRigNodes(const HumanoidRigNodes& nodes, int32_t (&boneNode)[kHumanBoneCount],
    int32_t (&fingerNode)[2][kHandBoneCount])
{
    for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
        boneNode[bone] = -1;
    for (int side = 0; side < 2; ++side)
        for (int32_t b = 0; b < kHandBoneCount; ++b)
            fingerNode[side][b] = -1;
    for (size_t i = 0; i < nodes.names.size(); ++i)
    {
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            if (nodes.names[i] == HumanBoneName(bone))
                boneNode[bone] = int32_t(i);
        for (int side = 0; side < 2; ++side)
            for (int32_t b = 0; b < kHandBoneCount; ++b)
                if (nodes.names[i] == FingerBoneName(side, b))
                    fingerNode[side][b] = int32_t(i);
    }
}

/// The table as the humanoid's own skeleton holds it: the root and the body and finger bones, each
/// under its nearest kept ancestor with the transforms of the nodes left out composed into its own.
inline HumanoidRigNodes HumanoidNodesOnly(const HumanoidRigNodes& nodes)
{
    int32_t boneNode[kHumanBoneCount];
    int32_t fingerNode[2][kHandBoneCount];
    MapHumanoidRigNodes(nodes, boneNode, fingerNode);
    std::vector<int32_t> kept(nodes.names.size(), -1);
    std::vector<bool> keep(nodes.names.size(), false);
    if (!keep.empty())
        keep[0] = true;
    for (int32_t node : boneNode)
        if (node >= 0)
            keep[size_t(node)] = true;
    for (const auto& hand : fingerNode)
        for (int32_t node : hand)
            if (node >= 0)
                keep[size_t(node)] = true;
    HumanoidRigNodes out;
    for (size_t i = 0; i < nodes.names.size(); ++i)
    {
        if (!keep[i])
            continue;
        Xform local = nodes.locals[i];
        int32_t a = nodes.parents[i];
        for (; a >= 0 && !keep[size_t(a)]; a = nodes.parents[size_t(a)])
            local = XformMultiply(nodes.locals[size_t(a)], local);
        kept[i] = int32_t(out.names.size());
        out.names.push_back(nodes.names[i]);
        out.parents.push_back(a >= 0 ? kept[size_t(a)] : -1);
        out.locals.push_back(local);
    }
    return out;
}

/// A humanoid over a node table, set up as the avatar builder sets one up: the skeleton (node IDs
/// from the names, an axes record per node), its T-pose local and global, the reference pose the
/// set-up writes, a hand per side that has a finger bone, masses redistributed and axes set up. Owns its blocks in the allocator it was built with until Destroy.
class HumanoidRig
{
public:
    /// False with `error` set when a required bone has no node or the table is malformed.
    bool Build(const HumanoidRigNodes& nodes, BlobAllocator& allocator, std::string& error)
    {
        const uint32_t count = uint32_t(nodes.parents.size());
        if (count == 0)
        {
            error = "the rig has no node";
            return false;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (nodes.parents[i] >= int32_t(i) || (i > 0 && nodes.parents[i] < 0) || (i == 0 && nodes.parents[0] != -1))
            {
                error = "node '" + nodes.names[i] + "' does not hang below an earlier node";
                return false;
            }
        MapHumanoidRigNodes(nodes, m_BoneNode, m_FingerNode);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            if (HumanBoneRequired(bone) && m_BoneNode[bone] < 0)
            {
                error = std::string("the rig has no '") + HumanBoneName(bone) + "'";
                return false;
            }
        m_Allocator = &allocator;
        skeleton = CreateRigSkeleton(nodes, true, allocator, local);
        global = CreateSkeletonPose(*skeleton, allocator);
        reference = CreateSkeletonPose(*skeleton, allocator);
        SkeletonPoseComputeGlobal(*skeleton, *local, *global);
        HumanConstruct(human);
        human.m_Skeleton.Set(skeleton);
        human.m_SkeletonPose.Set(reference);
        for (int32_t bone = 0; bone < kHumanBoneCount; ++bone)
            human.m_HumanBoneIndex[bone] = m_BoneNode[bone];
        for (int side = 0; side < 2; ++side)
        {
            bool any = false;
            for (int32_t b = 0; b < kHandBoneCount; ++b)
                any = any || m_FingerNode[side][b] >= 0;
            if (!any)
                continue;
            hands[side] = new (allocator.Allocate(sizeof(Hand), alignof(Hand))) Hand();
            for (int32_t b = 0; b < kHandBoneCount; ++b)
                hands[side]->m_HandBoneIndex[b] = m_FingerNode[side][b];
        }
        human.m_LeftHand.Set(hands[0]);
        human.m_RightHand.Set(hands[1]);
        human.m_HasLeftHand = hands[0] != nullptr;
        human.m_HasRightHand = hands[1] != nullptr;
        HumanRedistributeMass(human);
        HumanSetupAxes(human, *global);
        for (int side = 0; side < 2; ++side)
            if (hands[side] != nullptr)
                HandSetupAxes(*hands[side], *global, *skeleton, side == 0);
        return true;
    }
    void Destroy()
    {
        if (m_Allocator == nullptr)
            return;
        for (Hand*& hand : hands)
        {
            if (hand != nullptr)
                m_Allocator->Deallocate(hand);
            hand = nullptr;
        }
        DestroySkeletonPose(reference, *m_Allocator);
        DestroySkeletonPose(global, *m_Allocator);
        DestroySkeletonPose(local, *m_Allocator);
        DestroySkeleton(skeleton, *m_Allocator);
        skeleton = nullptr;
        local = global = reference = nullptr;
        m_Allocator = nullptr;
    }

    int32_t Node(int32_t bone) const { return m_BoneNode[bone]; }

    Skeleton* skeleton = nullptr;
    /// The T-pose, local and global.
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;
    /// The human's reference pose, written by the set-up.
    SkeletonPose* reference = nullptr;
    Hand* hands[2] = {nullptr, nullptr};
    Human human;

private:
    BlobAllocator* m_Allocator = nullptr;
    int32_t m_BoneNode[kHumanBoneCount];
    int32_t m_FingerNode[2][kHandBoneCount];
};
