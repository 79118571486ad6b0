#pragma once
// Test support: a skeleton and avatar built by hand from node paths, and transform trees spelled as
// (name, parent) rows on the object model; every object made goes with the test.
#include <cstdint>
#include <string>
#include <vector>

#include <zlib.h>

#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Transform/Transform.h"

/// zlib's CRC-32 of a text: the independent reference of every path hash.
inline uint32_t ReferenceCrc(const std::string& text)
{
    return static_cast<uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

/// One skeleton node: its path below the skeleton root ("" for the root) and its parent.
struct SkeletonNodeRow
{
    std::string path;
    int32_t parent;
};

class AnimationHierarchyTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Transform::InitializeClass();
        table.Build();
    }
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        Transform::CleanupClass();
        TearDownObjectModelForTest();
    }

    /// A GameObject named `name` with a reset Transform at the root.
    Transform& MakeTransform(const char* name)
    {
        GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_Objects.push_back(gameObject);
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(CreateObjectOfType(Transform::GetClassTypeRecord()));
        m_Objects.push_back(transform);
        transform->Reset();
        gameObject->AppendComponent(*transform);
        return *transform;
    }

    /// A skeleton whose IDs are zlib's CRC-32 of the paths.
    Skeleton* MakeSkeleton(const std::vector<SkeletonNodeRow>& rows)
    {
        Skeleton* skeleton = static_cast<Skeleton*>(m_Blobs.Allocate(sizeof(Skeleton), alignof(Skeleton)));
        *skeleton = Skeleton{};
        skeleton->m_Count = static_cast<uint32_t>(rows.size());
        AllocateBlobElements(skeleton->m_Node, skeleton->m_Count, m_Blobs);
        AllocateBlobElements(skeleton->m_ID, skeleton->m_Count, m_Blobs);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            skeleton->m_Node[i].m_ParentId = rows[i].parent;
            skeleton->m_ID[i] = rows[i].path.empty() ? 0u : ReferenceCrc(rows[i].path);
        }
        return skeleton;
    }

    /// An avatar over that skeleton: name IDs from the last path element, and the humanoid bones'
    /// nodes (empty: not humanoid).
    AvatarConstant* MakeAvatar(const std::vector<SkeletonNodeRow>& rows, const std::vector<int32_t>& humanBones)
    {
        AvatarConstant* avatar =
            static_cast<AvatarConstant*>(m_Blobs.Allocate(sizeof(AvatarConstant), alignof(AvatarConstant)));
        *avatar = AvatarConstant{};
        avatar->m_AvatarSkeleton = MakeSkeleton(rows);
        AllocateBlobArray(avatar->m_SkeletonNameIDArray, static_cast<uint32_t>(rows.size()), m_Blobs);
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const size_t slash = rows[i].path.rfind('/');
            const std::string name = slash == std::string::npos ? rows[i].path : rows[i].path.substr(slash + 1);
            avatar->m_SkeletonNameIDArray[i] = name.empty() ? 0u : ReferenceCrc(name);
        }
        AllocateBlobArray(avatar->m_HumanSkeletonIndexArray, static_cast<uint32_t>(humanBones.size()), m_Blobs);
        for (size_t i = 0; i < humanBones.size(); ++i)
            avatar->m_HumanSkeletonIndexArray[i] = humanBones[i];
        return avatar;
    }

    /// Transforms named by the rows' first element, each placed under the row its second element
    /// names (−1: a root), in row order.
    std::vector<Transform*> MakeTree(const std::vector<std::pair<const char*, int32_t>>& rows)
    {
        std::vector<Transform*> made;
        for (const auto& row : rows)
        {
            made.push_back(&MakeTransform(row.first));
            if (row.second >= 0)
            {
                EXPECT_TRUE(made.back()->SetParent(made[row.second], 0));
            }
        }
        return made;
    }

    std::vector<Object*> m_Objects;
    ChainedBlobAllocator m_Blobs{kMemAnimation};
};
