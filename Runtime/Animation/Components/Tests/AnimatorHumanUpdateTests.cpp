// The frame update of human Animators over the procedural humanoid: where the body's mass centre
// comes from when the layers move it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/AvatarBuilder.h"
#include "Runtime/Animation/Avatar/Tests/BuiltHumanoidTest.h"
#include "Runtime/Animation/Avatar/Tests/ProceduralHumanoidDescription.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Avatar.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Avatar/AvatarRecords.h"
#include "Runtime/Animation/Blobs/HumanPose.h"
#include "Runtime/Animation/Humanoid/Tests/ProceduralHumanoid.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
class AnimatorHumanUpdateTest : public AnimatorUpdateTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        for (Avatar* avatar : m_Avatars)
            DestroyObjectInstance(avatar);
        AnimatorUpdateTest::TearDown();
    }

    // The procedural humanoid as GameObjects at `position`, with an Animator on its root playing
    // `controller` through its own avatar.
    Animator& Humanoid(const Vector3f& position, RuntimeAnimatorController* controller)
    {
        m_Rig = ProceduralRigNodes(RigOptions());
        std::vector<GameObject*> made;
        for (size_t i = 0; i < m_Rig.names.size(); ++i)
        {
            GameObject* parent = m_Rig.parents[i] >= 0 ? made[size_t(m_Rig.parents[i])] : nullptr;
            GameObject& node = AddGameObject(m_Rig.names[i].c_str(), parent);
            const BlobFloat3& p = m_Rig.locals[i].t;
            node.GetTransform()->SetLocalPosition(Vector3f(p.x, p.y, p.z));
            made.push_back(&node);
        }
        Avatar* avatar = static_cast<Avatar*>(CreateObjectOfType(Avatar::GetClassTypeRecord()));
        m_Avatars.push_back(avatar);
        EXPECT_EQ(std::string(AvatarBuilder::BuildAvatar(*avatar, *made[0], DescribeRig(m_Rig), kHumanOptions).c_str()), "");
        EXPECT_TRUE(avatar->IsHuman());
        made[0]->GetTransform()->SetPosition(position);
        Animator& animator = *static_cast<Animator*>(made[0]->AddComponentByName("Animator", nullptr));
        animator.SetAvatar(avatar);
        animator.SetRuntimeAnimatorController(controller);
        EXPECT_TRUE(animator.Prepare());
        EXPECT_TRUE(animator.IsHuman());
        return animator;
    }

    // The world position of a node of the rig below `root`.
    static Vector3f NodePosition(GameObject& root, const char* node)
    {
        Transform* found = FindDescendant(*root.GetTransform(), node);
        EXPECT_NE(found, nullptr) << node;
        return found != nullptr ? found->GetPosition() : Vector3f();
    }

    static Transform* FindDescendant(Transform& transform, const char* name)
    {
        if (std::string(transform.GetGameObjectPtr()->GetName()) == name)
            return &transform;
        for (Transform* child : transform.GetChildren())
            if (Transform* found = FindDescendant(*child, name))
                return found;
        return nullptr;
    }

    HumanoidRigNodes m_Rig;
    std::vector<Avatar*> m_Avatars;
};

// When the layers move the mass centre no base pose is evaluated apart, so the avatar job must
// place the hips by the pose itself: a base pose left in the record from earlier changes nothing.
TEST_F(AnimatorHumanUpdateTest, WhenTheLayersMoveTheMassCentreNoStaleBasePosePlacesTheHips)
{
    Animator& clean = Humanoid(Vector3f(0, 0, 0), Controller());
    Animator& stale = Humanoid(Vector3f(5, 0, 0), Controller());
    for (Animator* animator : {&clean, &stale})
    {
        animator->SetLayersAffectMassCenter(true);
        ASSERT_TRUE(animator->GetLayersAffectMassCenter());
    }
    HumanPose* base = stale.GetEvaluation().m_PoseMemory->humanPoseBase.Get();
    ASSERT_NE(base, nullptr);
    for (float& muscle : base->m_DoFArray)
        muscle = 0.8f;
    clean.UpdateManually(0.1f);
    stale.UpdateManually(0.1f);
    const Vector3f a = NodePosition(*clean.GetGameObjectPtr(), "Hips");
    const Vector3f b = NodePosition(*stale.GetGameObjectPtr(), "Hips") - Vector3f(5, 0, 0);
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
}
} // namespace
