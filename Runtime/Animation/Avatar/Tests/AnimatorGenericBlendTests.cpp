// A generic Animator's blend of clips bound to its transforms: each value is the weighted sum of
// the clips that drive it, completed towards the transform's rest value by the weight of the
// clips that do not, rotations on one hemisphere; a curve bound to a path the hierarchy lacks
// drives nothing and stops nothing.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Avatar/Tests/AnimCoreFixtures.h"
#include "Runtime/Animation/Avatar/Tests/AnimatorTestAssets.h"
#include "Runtime/Animation/Components/Animator.h"
#include "Runtime/Animation/Components/Tests/AnimatorUpdateTestScene.h"
#include "Runtime/Animation/Controllers/AnimatorController.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"

namespace
{
// Constant curves: every key the same value.
NamedCurve HeldCurve(const std::string& slot, float value)
{
    return {slot, {0, value, 0, 0, 1, value, 0, 0}};
}

void AddPosition(std::vector<NamedCurve>& curves, const std::string& path, const Vector3f& p)
{
    for (int c = 0; c < 3; ++c)
        curves.push_back(HeldCurve("position:" + path + "." + "xyz"[c], p[c]));
}

// `angle` radians about y; `far` writes the rotation on the far hemisphere (every component negated).
void AddTurn(std::vector<NamedCurve>& curves, const std::string& path, float angle, bool far)
{
    const float sign = far ? -1.0f : 1.0f;
    const float q[4] = {0.0f, sign * std::sin(0.5f * angle), 0.0f, sign * std::cos(0.5f * angle)};
    for (int c = 0; c < 4; ++c)
        curves.push_back(HeldCurve("rotation:" + path + "." + "xyzw"[c], q[c]));
}

// "Rig" with the children "A" at the origin and "B" resting at (1, 0, 0).
class AnimatorGenericBlendTest : public AnimatorUpdateTest
{
protected:
    void TearDown() override
    {
        for (auto it = m_Roots.rbegin(); it != m_Roots.rend(); ++it)
            DestroyGameObject(**it);
        m_Roots.clear();
        m_Clips.reset();
        AnimatorUpdateTest::TearDown();
    }

    // `writeDefaults`: the states write the rest value of what their clips leave out; without it a
    // value keeps what the last frame wrote.
    void Play(const std::vector<NamedCurve>& idle, const std::vector<NamedCurve>& walk, bool writeDefaults = true)
    {
        ControllerBuild build = AnimCoreLocoController(false);
        for (StateBuild& state : build.stateMachines[0].states)
            state.state.writeDefaultValues = writeDefaults;
        m_Clips = std::make_unique<NamedCurveController>(build,
            std::vector<NamedCurveClipDescription>{{"Idle", idle, true, {}}, {"Walk", walk, true, {}}});
        ASSERT_NE(m_Clips->Controller(), nullptr) << m_Clips->Error();
        GameObject& rig = AddGameObject("Rig");
        m_A = AddGameObject("A", &rig).GetTransform();
        m_B = AddGameObject("B", &rig).GetTransform();
        m_B->SetLocalPosition(Vector3f(1.0f, 0.0f, 0.0f));
        m_Animator = static_cast<Animator*>(rig.AddComponentByName("Animator", nullptr));
        ASSERT_NE(m_Animator, nullptr);
        m_Animator->SetRuntimeAnimatorController(m_Clips->Controller());
        ASSERT_TRUE(m_Animator->Prepare());
    }
    void Steps(float speed, int count)
    {
        ASSERT_EQ(m_Animator->SetFloat(int32_t(AnimCoreNameId("Speed")), speed), kAnimatorParameterSuccess);
        for (int step = 0; step < count; ++step)
            m_Animator->UpdateManually(kAnimCoreStep);
    }

    std::unique_ptr<NamedCurveController> m_Clips;
    Animator* m_Animator = nullptr;
    Transform* m_A = nullptr;
    Transform* m_B = nullptr;
};

TEST_F(AnimatorGenericBlendTest, ClipsBlendTheValuesTheyDriveTowardsTheRestAndRotationsInOneHemisphere)
{
    // The idle turns B by 0.4 rad about y, the walk by 1.0 rad on the far hemisphere: the half-way
    // blend is 0.7 rad either way.
    std::vector<NamedCurve> idle, walk;
    AddPosition(idle, "A", Vector3f(0.0f, 0.0f, 1.0f));
    AddTurn(idle, "B", 0.4f, false);
    AddPosition(walk, "A", Vector3f(0.0f, 0.0f, 3.0f));
    AddPosition(walk, "B", Vector3f(4.0f, 0.0f, 0.0f));
    AddTurn(walk, "B", 1.0f, true);
    ASSERT_NO_FATAL_FAILURE(Play(idle, walk));
    ASSERT_NO_FATAL_FAILURE(Steps(0.5f, 3));

    EXPECT_NEAR(m_A->GetLocalPosition().z, 2.0f, 1e-5f);
    EXPECT_NEAR(m_A->GetLocalPosition().x, 0.0f, 1e-5f);
    // Only the walk drives B's position: its half of 4, and the idle's half of B's rest x of 1.
    EXPECT_NEAR(m_B->GetLocalPosition().x, 0.5f * 4.0f + 0.5f * 1.0f, 1e-5f);
    const Quaternionf q = m_B->GetLocalRotation();
    const float sign = q.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * q.x, 0.0f, 1e-5f);
    EXPECT_NEAR(sign * q.y, std::sin(0.35f), 1e-5f);
    EXPECT_NEAR(sign * q.z, 0.0f, 1e-5f);
    EXPECT_NEAR(sign * q.w, std::cos(0.35f), 1e-5f);

    // At Speed 0 the walk has no weight: the idle's values alone.
    ASSERT_NO_FATAL_FAILURE(Steps(0.0f, 1));
    EXPECT_NEAR(m_A->GetLocalPosition().z, 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(m_B->GetLocalRotation().y), std::sin(0.2f), 1e-5f);
}

TEST_F(AnimatorGenericBlendTest, WithoutWriteDefaultsTheClipThatLeavesAValueOutBlendsTheLastFramesValue)
{
    std::vector<NamedCurve> idle, walk;
    AddPosition(idle, "A", Vector3f(0.0f, 0.0f, 1.0f));
    AddPosition(walk, "A", Vector3f(0.0f, 0.0f, 3.0f));
    AddPosition(walk, "B", Vector3f(4.0f, 0.0f, 0.0f));
    ASSERT_NO_FATAL_FAILURE(Play(idle, walk, false));
    // Each frame B's x goes half-way from what it was towards the walk's 4: 1, then 2.5, 3.25, 3.625.
    float expected = 1.0f;
    for (int step = 0; step < 3; ++step)
    {
        ASSERT_NO_FATAL_FAILURE(Steps(0.5f, 1));
        expected = 0.5f * 4.0f + 0.5f * expected;
        EXPECT_NEAR(m_B->GetLocalPosition().x, expected, 1e-5f) << "step " << step;
    }
    EXPECT_NEAR(m_A->GetLocalPosition().z, 2.0f, 1e-5f) << "both clips drive A";
}

TEST_F(AnimatorGenericBlendTest, ACurveBoundToAMissingTransformDrivesNothingElse)
{
    // A clip read from a file may name a transform the hierarchy does not have.
    std::vector<NamedCurve> idle, walk;
    AddPosition(idle, "Missing", Vector3f(1.0f, 1.0f, 1.0f));
    AddPosition(idle, "A", Vector3f(0.0f, 0.0f, 5.0f));
    AddPosition(walk, "A", Vector3f(0.0f, 0.0f, 5.0f));
    ASSERT_NO_FATAL_FAILURE(Play(idle, walk));
    ASSERT_NO_FATAL_FAILURE(Steps(0.5f, 2));
    EXPECT_NEAR(m_A->GetLocalPosition().z, 5.0f, 1e-5f);
    EXPECT_NEAR(m_B->GetLocalPosition().x, 1.0f, 1e-5f) << "no clip drives it";
}
} // namespace
