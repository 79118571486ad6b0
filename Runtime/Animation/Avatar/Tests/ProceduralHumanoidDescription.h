#pragma once
// Test support: the procedural humanoid's node table laid out as the tests' GameObject rigs are
// (one node inside the neck, none above the hips) and the description a script would give for
// it: every body bone and finger mapped (fingers optional), the skeleton in its rest pose.
#include "Runtime/Animation/Avatar/HumanDescription.h"
#include "Runtime/Animation/Humanoid/Tests/HumanoidRig.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"

inline ProceduralHumanoidOptions RigOptions()
{
    ProceduralHumanoidOptions options;
    options.extraNodes = true;
    options.armature = false;
    return options;
}

/// The description a script would give for the rig: every bone mapped, the skeleton as built.
inline HumanDescription DescribeRig(const HumanoidRigNodes& rig, bool fingers = true)
{
    HumanDescription description;
    for (int32_t bone = 0; bone < kHumanExtendedBoneCount; ++bone)
    {
        HumanBoneDescription human;
        if (bone < kHumanBoneCount)
        {
            human.humanName = HumanBoneName(bone);
            human.boneName = HumanBoneName(bone);
        }
        else if (!fingers)
            continue;
        else
        {
            const bool left = bone < kHumanRightHandBoneBegin;
            const int32_t finger = bone - (left ? kHumanLeftHandBoneBegin : kHumanRightHandBoneBegin);
            human.humanName = HumanFingerBoneName(finger, left);
            human.boneName = FingerBoneName(left ? 0 : 1, finger).c_str();
        }
        description.human.push_back(human);
    }
    for (size_t i = 0; i < rig.names.size(); ++i)
    {
        SkeletonBoneDescription bone;
        bone.name = rig.names[i].c_str();
        bone.parentName = rig.parents[i] < 0 ? "" : rig.names[rig.parents[i]].c_str();
        const BlobFloat3& t = rig.locals[i].t;
        bone.position = Vector3f(t.x, t.y, t.z);
        description.skeleton.push_back(bone);
    }
    return description;
}

