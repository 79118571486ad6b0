/*
 * Builds a transform hierarchy from the procedural rig before each test, then notes the live bytes
 * of two memory labels and compares them again once the test's avatars are destroyed. A test gets
 * its avatars from NewAvatar, looks up transforms by name, and uses the two free functions to vary
 * a description. Transforms are kept in the rig's order, so a rig node index is also an index into
 * m_Transforms.
 */
#pragma once
// Test support: the procedural humanoid as a GameObject hierarchy (its body bones named as the
// human trait tables name them, both hands' fingers, one node inside the neck) with the
// description of ProceduralHumanoidDescription.h. Avatars made here go with the test, and
// "Animation" and "TempAlloc" must be back where they were.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Hierarchy/Tests/SkeletonFixture.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Animation/Scripting/HumanBoneIds.h"
#include "Runtime/Memory/MemoryLabels.h"

// Returns the first entry with this name for editing in place. An unknown name gives entry 0, so
// the list must not be empty.
inline HumanBoneDescription& HumanEntry(HumanDescription& description, const char* humanName)
{
    for (HumanBoneDescription& bone : description.human)
        if (bone.humanName == humanName)
            return bone;
    return description.human[0];
}

// Drops each entry with this name and keeps the others in order; a name that is not there leaves
// the list as it was.
inline void RemoveSkeletonEntry(HumanDescription& description, const char* name)
{
    dynamic_array<SkeletonBoneDescription> kept(kMemAnimation);
    for (const SkeletonBoneDescription& bone : description.skeleton)
        if (bone.name != name)
            kept.push_back(bone);
    description.skeleton = kept;
}

class BuiltHumanoidTest : public AnimationHierarchyTest
{
protected:
    void SetUp() override
    {
        AnimationHierarchyTest::SetUp();
        m_Rig = ProceduralRigNodes(RigOptions());
        for (size_t i = 0; i < m_Rig.names.size(); ++i)
        {
            Transform& t = MakeTransform(m_Rig.names[i].c_str());
            if (m_Rig.parents[i] >= 0)
            {
                // The parent is looked up among the transforms made so far, so the rig has to list
                // parents before their children.
                ASSERT_TRUE(t.SetParent(m_Transforms[m_Rig.parents[i]], 0));
            }
            const BlobFloat3& p = m_Rig.locals[i].t;
            t.SetLocalPosition(Vector3f(p.x, p.y, p.z));
            m_Transforms.push_back(&t);
        }
        // Taken after the hierarchy is built, so its memory is part of the baseline.
        m_AnimationBytes = GetMemoryLabelLiveBytes(kMemAnimation);
        m_TempBytes = GetMemoryLabelLiveBytes(kMemTempAlloc);
    }
    void TearDown() override
    {
        // The avatars go before the comparison, and the hierarchy only after it because the
        // baseline includes it.
        for (Avatar* avatar : m_Avatars)
            DestroyObjectInstance(avatar);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemAnimation), m_AnimationBytes);
        EXPECT_EQ(GetMemoryLabelLiveBytes(kMemTempAlloc), m_TempBytes);
        AnimationHierarchyTest::TearDown();
    }

    Avatar& NewAvatar()
    {
        m_Avatars.push_back(static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord())));
        return *m_Avatars.back();
    }

public:
    // A name that is not found records a test failure and returns the root, so the caller still
    // gets a usable reference.
    Transform& Named(const char* name)
    {
        for (Transform* t : m_Transforms)
            if (std::string(t->GetName()) == name)
                return *t;
        ADD_FAILURE() << name;
        return *m_Transforms[0];
    }
    GameObject& Root() { return *m_Transforms[0]->GetGameObjectPtr(); }

protected:

    HumanoidRigNodes m_Rig;
    std::vector<Transform*> m_Transforms;
    std::vector<Avatar*> m_Avatars;
    int64_t m_AnimationBytes = 0;
    int64_t m_TempBytes = 0;
};

inline const AvatarBuilderOptions kHumanOptions{kAvatarTypeHuman, true};
